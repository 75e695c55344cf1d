// Nothing a client sends may crash the server: every bad request gets a clear error object and
// the server keeps answering.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import type { DemoHandle } from "./demo.ts";
import { Client, EMAILS, registerTill, startTestDemo, tillClient } from "./test-support.ts";

describe("bad input", () => {
  let demo: DemoHandle;
  let till: Client;
  const bugs: unknown[] = [];

  before(async () => {
    demo = await startTestDemo({ onBug: (error) => bugs.push(error) });
    till = await tillClient(demo, await registerTill(demo), EMAILS.manager);
  });
  after(() => demo.close());

  const cases: { name: string; method: string; path: string; body?: string; status: number; code: string }[] = [
    { name: "unparsable JSON", method: "POST", path: "/auth/sign-in", body: "{email:", status: 400, code: "bad_json" },
    { name: "a JSON array for an object", method: "POST", path: "/auth/sign-in", body: "[1,2]", status: 400, code: "bad_request" },
    { name: "a number for the email", method: "POST", path: "/auth/sign-in", body: '{"email":5,"password":"x"}', status: 422, code: "validation_failed" },
    { name: "an unknown address", method: "GET", path: "/no/such/thing", status: 404, code: "not_found" },
    { name: "a method the address doesn't take", method: "DELETE", path: "/session", status: 405, code: "method_not_allowed" },
    { name: "a broken percent-escape", method: "GET", path: "/sales/%E0%A4%A", status: 400, code: "bad_request" },
    { name: "a limit that isn't a number", method: "GET", path: "/products?search=para&limit=lots", status: 422, code: "validation_failed" },
    { name: "a since that isn't a time", method: "GET", path: "/products/price-list?since=yesterday", status: 422, code: "validation_failed" },
    { name: "a text quantity", method: "POST", path: "/sales/pick", body: '{"lines":[{"packId":"p","qty":"2"}]}', status: 422, code: "validation_failed" },
    { name: "a fractional amount", method: "POST", path: "/sales", body: '{"lines":[{"packId":"p","qty":1,"batchId":"b","locationId":"l","unitPriceKobo":1.5}],"payments":[]}', status: 422, code: "validation_failed" },
    { name: "six payments", method: "POST", path: "/sales", body: JSON.stringify({ lines: [{ packId: "p", qty: 1, batchId: "b", locationId: "l", unitPriceKobo: 1 }], payments: Array(6).fill({ method: "cash", amountKobo: 1 }) }), status: 422, code: "validation_failed" },
    { name: "an unknown pack in a pick", method: "POST", path: "/sales/pick", body: '{"lines":[{"packId":"nope","qty":1}]}', status: 422, code: "unknown_pack" },
    { name: "sync ops that aren't a list", method: "POST", path: "/sync", body: '{"deviceId":"till_ig2","ops":{}}', status: 422, code: "validation_failed" },
    { name: "a null body for sync", method: "POST", path: "/sync", body: "null", status: 400, code: "bad_request" },
    { name: "an unknown resolution", method: "POST", path: "/sync/clashes/clash_1/resolve", body: '{"resolution":"ignore"}', status: 422, code: "validation_failed" },
    { name: "a register without a till", method: "POST", path: "/tills/register", body: '{"branchId":"br_ikeja"}', status: 422, code: "validation_failed" },
    { name: "a branch the person doesn't work at", method: "GET", path: "/patients?branchId=br_wuse", status: 403, code: "not_at_this_branch" },
    { name: "a held sale without a cart", method: "POST", path: "/held-sales", body: "{}", status: 422, code: "validation_failed" },
  ];

  it("answers each bad request with a clear error object", async () => {
    for (const c of cases) {
      const reply = await till.call(c.method, c.path, c.body);
      assert.equal(reply.status, c.status, `${c.name}: ${JSON.stringify(reply.body)}`);
      assert.equal(reply.body.code, c.code, c.name);
      assert.equal(typeof reply.body.message, "string", c.name);
      assert.ok(reply.body.message.length > 0, c.name);
    }
    assert.deepEqual(bugs, [], "no request reached a programming fault");
  });

  it("refuses a body over the size limit and goes on serving", async () => {
    const huge = JSON.stringify({ deviceId: "till_ig2", ops: [], pad: "x".repeat(6 * 1024 * 1024) });
    const reply = await till.call("POST", "/sync", huge);
    assert.equal(reply.status, 413);
    assert.equal(reply.body.code, "too_large");
    assert.match(reply.body.message, /larger than 5 MiB/);
    assert.equal((await till.get("/session")).status, 200);
  });

  it("survives random JSON thrown at every write", async () => {
    const paths = ["/auth/sign-in", "/sales", "/counter-sales", "/sales/pick", "/sync", "/approvals", "/held-sales",
      "/session/switch-user", "/session/step-up", "/session/branch", "/tills/register", "/sales/quick-add", "/customer-holds",
      "/network/sale-requests", "/client-errors"];
    const bodies = ["{}", "[]", "null", "0", '"text"', '{"lines":[null]}', '{"ops":[1,"a",null,{}],"deviceId":"till_ig2"}',
      '{"payments":[{"method":"cash","amountKobo":-1}],"lines":[{}]}', '{"cart":{"lines":"x"}}', '{"userId":{},"pin":[]}'];
    for (const path of paths) {
      for (const body of bodies) {
        const reply = await till.call("POST", path, body);
        assert.ok(reply.status < 500, `${path} ${body} → ${reply.status} ${JSON.stringify(reply.body)}`);
      }
    }
    assert.deepEqual(bugs, []);
    assert.equal((await till.get("/session")).status, 200);
  });
});
