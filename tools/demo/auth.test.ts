// Sessions as the pages meet them: the short access cookie and its refresh, the reasons a
// refused refresh gives, CORS for the hosted app only, PINs and two-step codes with their limits.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import type { DemoHandle } from "./demo.ts";
import { Client, DEMO_PASSWORD, EMAILS, registerTill, signIn, startTestDemo, tillClient } from "./test-support.ts";

describe("sessions", () => {
  let demo: DemoHandle;

  before(async () => {
    demo = await startTestDemo({ accessTtlSeconds: 60 });
  });
  after(() => demo.close());

  it("lets an expired access cookie be renewed by /auth/refresh, once per expiry", async () => {
    const client = new Client(demo.apiUrl);
    const signedIn = await signIn(client, EMAILS.cashier);
    assert.equal(signedIn.body.status, "signed_in");
    assert.equal(signedIn.body.session.user.role, "cashier");
    assert.equal((await client.get("/session")).status, 200);

    demo.shiftClock(61_000);
    try {
      const expired = await client.get("/session");
      assert.equal(expired.status, 401);
      assert.equal(expired.body.code, "unauthenticated");
      assert.equal(expired.body.details, undefined, "an expired access cookie is not an ended session");
      assert.equal((await client.post("/auth/refresh")).status, 204);
      assert.equal((await client.get("/session")).status, 200);
    } finally {
      demo.shiftClock(-61_000);
    }

    demo.expireAccess();
    assert.equal((await client.get("/session")).status, 401);
    assert.equal((await client.post("/auth/refresh")).status, 204);
    assert.equal((await client.get("/session")).body.user.name, "Chiamaka Okafor");
  });

  it("refuses refresh with the reason the pages show, or without details when nobody signed in", async () => {
    const nobody = await new Client(demo.apiUrl).post("/auth/refresh");
    assert.equal(nobody.status, 401);
    assert.equal(nobody.body.details, undefined);

    const signedOut = new Client(demo.apiUrl);
    await signIn(signedOut, EMAILS.cashier);
    const oldRefresh = signedOut.cookie("quorvia_refresh");
    await signedOut.post("/auth/sign-out", { reason: "user" });
    assert.equal(signedOut.cookie("quorvia_refresh"), undefined, "sign-out clears the cookies");
    // Another tab of the same session still holds the old cookie:
    const otherTab = await new Client(demo.apiUrl).call("POST", "/auth/refresh", undefined, { Cookie: `quorvia_refresh=${oldRefresh}` });
    assert.equal(otherTab.status, 401);
    assert.deepEqual(otherTab.body.details, { reason: "session_ended" });

    const stale = new Client(demo.apiUrl);
    await signIn(stale, EMAILS.cashier);
    await demo.reset({ keepDevices: true });
    const afterReset = await stale.post("/auth/refresh");
    assert.equal(afterReset.status, 401);
    assert.deepEqual(afterReset.body.details, { reason: "session_ended" });
  });

  it("answers CORS with credentials for the hosted app's origin only", async () => {
    const hosted = new Client(demo.apiUrl, demo.appUrl);
    const reply = await signIn(hosted, EMAILS.cashier);
    assert.equal(reply.headers.get("access-control-allow-origin"), demo.appUrl);
    assert.equal(reply.headers.get("access-control-allow-credentials"), "true");

    const cases = [
      { origin: "http://localhost:9999", allowed: false },
      { origin: "bundle://localhost", allowed: false },
      { origin: "null", allowed: false },
      { origin: demo.appUrl, allowed: true },
    ];
    for (const c of cases) {
      const preflight = await fetch(`${demo.apiUrl}/sync`, {
        method: "OPTIONS",
        headers: { Origin: c.origin, "Access-Control-Request-Method": "POST", "Access-Control-Request-Headers": "content-type,x-device-token" },
      });
      assert.equal(preflight.headers.get("access-control-allow-origin"), c.allowed ? c.origin : null, c.origin);
      if (c.allowed) assert.match(preflight.headers.get("access-control-allow-headers") ?? "", /X-Device-Token/);
      const error = await new Client(demo.apiUrl, c.origin).get("/session");
      assert.equal(error.status, 401, "error answers are JSON too");
      assert.equal(error.headers.get("access-control-allow-origin"), c.allowed ? c.origin : null, c.origin);
    }
  });

  it("signs in with a password only when it is right", async () => {
    const cases = [
      { email: EMAILS.cashier, password: "wrong-password", status: 401, code: "invalid_credentials" },
      { email: "nobody@greenleaf.example", password: DEMO_PASSWORD, status: 401, code: "invalid_credentials" },
      { email: EMAILS.cashier.toUpperCase(), password: DEMO_PASSWORD, status: 200, code: undefined },
      { email: EMAILS.cashier, password: "", status: 422, code: "validation_failed" },
    ];
    for (const c of cases) {
      const reply = await new Client(demo.apiUrl).post("/auth/sign-in", { email: c.email, password: c.password });
      assert.equal(reply.status, c.status, c.email);
      assert.equal(reply.body.code, c.code, c.email);
    }
  });
});

describe("PINs and two-step codes", () => {
  let demo: DemoHandle;
  let deviceToken: string;

  before(async () => {
    demo = await startTestDemo();
    deviceToken = await registerTill(demo);
  });
  after(() => demo.close());

  it("switches the till to another person with their PIN, as a session that needs a step-up", async () => {
    const till = await tillClient(demo, deviceToken, EMAILS.cashier);
    const wrong = await till.post("/session/switch-user", { userId: "usr_adebayo", pin: "0000" });
    assert.equal(wrong.status, 422);
    assert.deepEqual([wrong.body.code, wrong.body.details], ["bad_pin", { attemptsLeft: 4 }]);

    const right = await till.post("/session/switch-user", { userId: "usr_adebayo", pin: "4826" });
    assert.equal(right.status, 200);
    assert.equal(right.body.user.name, "Pharm. Adebayo Ogunleye");
    assert.equal(right.body.needsStepUp, true);
    assert.equal(right.body.branch.name, "Ikeja GRA Branch");

    const elsewhere = await till.post("/session/switch-user", { userId: "usr_kemi", pin: "1593" });
    assert.equal(elsewhere.body.code, "not_at_this_branch");
    const noDevice = new Client(demo.apiUrl);
    assert.equal((await noDevice.post("/session/switch-user", { userId: "usr_adebayo", pin: "4826" })).body.code, "device_not_registered");
  });

  it("locks a PIN after five wrong tries and says how many are left before", async () => {
    const till = await tillClient(demo, deviceToken, EMAILS.cashier);
    const left: unknown[] = [];
    for (let i = 0; i < 5; i++) {
      const reply = await till.post("/session/switch-user", { userId: "usr_tunde", pin: "9999" });
      left.push(reply.body.code === "bad_pin" ? reply.body.details.attemptsLeft : reply.body.code);
    }
    assert.deepEqual(left, [4, 3, 2, 1, "locked"]);
    const rightButLocked = await till.post("/session/switch-user", { userId: "usr_tunde", pin: "1357" });
    assert.equal(rightButLocked.status, 423);
    assert.equal(rightButLocked.body.message, "Too many attempts. Try again in 15 minutes.");
  });

  it("confirms a PIN session with the authenticator code, and refuses what needs one until then", async () => {
    const till = await tillClient(demo, deviceToken, EMAILS.cashier);
    await till.post("/session/switch-user", { userId: "usr_ifeoma", pin: "7410" });
    const guarded = await till.post("/tills/register", { branchId: "br_ikeja", tillId: "till_ig1" });
    assert.equal(guarded.body.code, "step_up_required");

    const wrong = await till.post("/session/step-up", { code: "000000" });
    assert.deepEqual([wrong.body.code, wrong.body.details], ["invalid_code", { attemptsLeft: 4 }]);
    const code = demo.twoStepCode(EMAILS.manager)!;
    const right = await till.post("/session/step-up", { code });
    assert.equal(right.status, 200);
    assert.equal(right.body.needsStepUp, false);

    const cashier = await tillClient(demo, deviceToken, EMAILS.cashier);
    assert.equal((await cashier.post("/session/step-up", { code: "123456" })).body.code, "two_step_not_set_up");
  });

  it("lets only a pharmacist with a licence in date sign on as the pharmacist on duty", async () => {
    const cases = [
      { email: EMAILS.cashier, code: "not_a_pharmacist" },
      { email: EMAILS.expiredPharmacist, code: "licence_expired" },
      { email: EMAILS.pharmacist, code: undefined },
    ];
    for (const c of cases) {
      const client = await tillClient(demo, deviceToken, c.email);
      const reply = await client.post("/session/on-duty");
      assert.equal(reply.body.code, c.code, c.email);
      if (!c.code) {
        assert.equal(reply.body.onDuty, true);
        assert.equal(reply.body.branch.pharmacistOnDuty, "Pharm. Adebayo Ogunleye");
      }
    }
    const cashier = await tillClient(demo, deviceToken, EMAILS.cashier);
    const session = await cashier.get("/session");
    assert.equal(session.body.onDuty, false);
    assert.equal(session.body.branch.pharmacistOnDuty, "Pharm. Adebayo Ogunleye");
  });
});
