import { screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { http, HttpResponse } from "msw";
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { Session } from "../../lib/api/types";
import { deviceRecord } from "../../lib/device/deviceRecord";
import { pinAttemptsKey } from "../../lib/pin/pinAttempts";
import { returnPathKey } from "../../lib/session/returnPath";
import { sessionKey } from "../../lib/session/sessionStore";
import { api, useFakeBackEnd } from "../../lib/test/backEnd";
import { installFakeShell, type FakeShell } from "../../lib/test/fakeShell";
import { makeSession, tillToken } from "../../lib/test/fixtures";
import { cachePerson } from "../../lib/test/offlinePeople";
import { renderPage, watchNavigation } from "../../lib/test/renderPage";
import { TillLocked } from "./TillLocked";

const server = useFakeBackEnd();
let shell: FakeShell;

const staff = [
  { id: "u-ada", name: "Ada Obi", initials: "AO", roleLabel: "Cashier", lastActiveAt: new Date().toISOString() },
  { id: "u-bayo", name: "Bayo Ade", initials: "BA", roleLabel: "Pharmacist" },
  { id: "u-chidi", name: "Chidi Eze", initials: "CE", roleLabel: "Cashier" },
];

const lockedAs = (session: Session | null, locked = true) =>
  session && localStorage.setItem(sessionKey, JSON.stringify({ session, locked }));
const goOffline = () => vi.spyOn(navigator, "onLine", "get").mockReturnValue(false);
const staffAnswer = (answer: () => Response) => server.use(http.get(api("/branches/br-ikeja/till-staff"), answer));
const pad = () => within(screen.getByRole("region", { name: "PIN entry" }));
const storedSession = () => JSON.parse(localStorage.getItem(sessionKey)!) as { session: Session; locked: boolean };

beforeEach(async () => {
  shell = installFakeShell();
  await deviceRecord.set({ token: tillToken, branchId: "br-ikeja", branchName: "Ikeja GRA Branch", tillName: "Till 2" });
});

async function openLockScreen() {
  const navigation = watchNavigation();
  renderPage(<TillLocked />);
  await screen.findByRole("radiogroup", { name: "Who is signing in" });
  return navigation;
}

describe("where the lock screen sends a page", () => {
  it.each<[string, Session | null, () => unknown, string]>([
    ["nobody signed in", null, () => undefined, "/sign-in"],
    ["a session without a branch", makeSession({ branchId: null }), () => undefined, "/branch"],
    ["a PC that is not a till", makeSession(), () => localStorage.removeItem("quorvia.device"), "/dashboard"],
    ["a till at a branch the person does not work at", makeSession(), () => deviceRecord.set({ token: tillToken, branchId: "br-abuja", branchName: "", tillName: "" }), "/dashboard"],
  ])("%s", async (_name, session, arrange, target) => {
    lockedAs(session);
    await arrange();
    const navigation = watchNavigation();
    renderPage(<TillLocked />);
    await vi.waitFor(() => expect(navigation.replace).toHaveBeenCalledWith(target));
    if (target === "/dashboard") expect(storedSession().locked).toBe(false);
  });
});

describe("the lock screen offline", () => {
  beforeEach(() => {
    goOffline();
    lockedAs(makeSession());
    staffAnswer(() => HttpResponse.error());
    shell.stores.cache.set("staff:br-ikeja", staff);
  });

  it("shows the till, the cached staff with the locked person chosen, and when they were last active", async () => {
    await openLockScreen();
    expect(screen.getByRole("heading", { name: "Till Locked" })).toBeTruthy();
    expect(screen.getByText(/^Ikeja GRA Branch · Till 2 · \d\d:\d\d$/)).toBeTruthy();
    const ada = screen.getByRole("radio", { name: /Ada Obi/ });
    expect(ada).toHaveProperty("checked", true);
    expect(ada.closest("label")!.textContent).toMatch(/Cashier · last at \d\d:\d\d$/);
    expect(screen.getByRole("radio", { name: /Bayo Ade/ }).closest("label")!.textContent).toMatch(/Pharmacist$/);
  });

  it("a wrong PIN is answered and cleared, with the same person still chosen", async () => {
    await cachePerson(shell, { userId: "u-ada", name: "Ada Obi", pin: "2468" });
    await openLockScreen();
    await userEvent.keyboard("1111");
    expect((await screen.findByRole("alert")).textContent).toBe("Incorrect PIN.");
    expect(screen.getByText("0 of 4 digits entered")).toBeTruthy();
    expect(screen.getByRole("radio", { name: /Ada Obi/ })).toHaveProperty("checked", true);
    expect(storedSession().locked).toBe(true);
  });

  it("five wrong PINs in a row make that person wait; others can still unlock", async () => {
    await cachePerson(shell, { userId: "u-ada", name: "Ada Obi", pin: "2468" });
    await cachePerson(shell, { userId: "u-bayo", name: "Bayo Ade", pin: "1357" });
    const navigation = await openLockScreen();
    for (let failures = 1; failures <= 5; failures++) {
      await userEvent.keyboard("1111");
      await waitFor(() => expect(screen.getByText("0 of 4 digits entered")).toBeTruthy());
      expect(shell.stores.local.get(pinAttemptsKey("u-ada"))).toMatchObject({ failures });
    }
    expect(screen.getByRole("alert").textContent).toMatch(/^Too many wrong PINs\. Try again in (30|29) seconds\.$/);
    expect(pad().getByRole("button", { name: "2" })).toHaveProperty("disabled", true);

    await userEvent.click(screen.getByRole("radio", { name: /Bayo Ade/ }));
    expect(screen.queryByRole("alert")).toBeNull();
    await userEvent.keyboard("1357");
    await vi.waitFor(() => expect(navigation.replace).toHaveBeenCalledWith("/pos"));
  });

  it("the right PIN of another person signs them in and opens their home page", async () => {
    await cachePerson(shell, { userId: "u-bayo", name: "Bayo Ade", pin: "1357" });
    const navigation = await openLockScreen();
    await userEvent.click(screen.getByRole("radio", { name: /Bayo Ade/ }));
    for (const digit of "1357") await userEvent.click(pad().getByRole("button", { name: digit }));
    await vi.waitFor(() => expect(navigation.replace).toHaveBeenCalledWith("/pos"));
    // The locked session was kept signed in, so the new one is kept the same way.
    expect(storedSession()).toMatchObject({ locked: false, session: { user: { id: "u-bayo" }, needsStepUp: true } });
    expect(JSON.parse(sessionStorage.getItem("quorvia.notice")!)).toEqual({ title: "Signed in as Bayo Ade" });
  });

  it("the same person goes back to the page they left", async () => {
    await cachePerson(shell, { userId: "u-ada", name: "Ada Obi", pin: "2468" });
    localStorage.setItem(returnPathKey, JSON.stringify({ path: "/pos/pay", userId: "u-ada", branchId: "br-ikeja", at: Date.now() }));
    const navigation = await openLockScreen();
    await userEvent.keyboard("2468");
    await vi.waitFor(() => expect(navigation.replace).toHaveBeenCalledWith("/pos/pay"));
  });

  it("someone without an offline credential on this till is told why", async () => {
    await cachePerson(shell, { userId: "u-chidi", name: "Chidi Eze", pin: "1111", tillId: "till-07" });
    await openLockScreen();
    await userEvent.click(screen.getByRole("radio", { name: /Chidi Eze/ }));
    await userEvent.keyboard("1111");
    expect((await screen.findByRole("alert")).textContent).toBe(
      "Chidi Eze hasn’t signed in on this tablet while online in the last 7 days, so can’t sign in offline.",
    );
  });

  it("Fingerprint never signs anyone in", async () => {
    await cachePerson(shell, { userId: "u-ada", name: "Ada Obi", pin: "2468" });
    const navigation = await openLockScreen();
    await userEvent.keyboard("246");
    await userEvent.click(pad().getByRole("button", { name: "Use fingerprint" }));
    expect(screen.getByRole("alert").textContent).toBe("Fingerprint not set up on this till. Enter your PIN.");
    expect(navigation.replace).not.toHaveBeenCalled();
    expect(storedSession().locked).toBe(true);
  });

  it("without a saved staff list it shows nobody, not an error", async () => {
    shell.stores.cache.delete("staff:br-ikeja");
    await openLockScreen();
    expect(screen.queryAllByRole("radio")).toHaveLength(0);
    expect(screen.queryByRole("alert")).toBeNull();
  });
});

describe("the lock screen online", () => {
  beforeEach(() => {
    lockedAs(makeSession());
    staffAnswer(() => HttpResponse.json(staff));
  });

  it("asks the back end to switch the till to the person and takes its session", async () => {
    let sent: unknown;
    server.use(
      http.post(api("/session/switch-user"), async ({ request }) => {
        sent = { body: await request.json(), device: request.headers.get("X-Device-Token") };
        return HttpResponse.json({ ...makeSession({ userId: "u-bayo", role: "branch_manager" }), needsStepUp: false });
      }),
    );
    const navigation = await openLockScreen();
    await userEvent.click(screen.getByRole("radio", { name: /Bayo Ade/ }));
    await userEvent.keyboard("0420");
    await vi.waitFor(() => expect(navigation.replace).toHaveBeenCalledWith("/dashboard"));
    expect(sent).toEqual({ body: { userId: "u-bayo", pin: "0420" }, device: tillToken });
    expect(storedSession()).toMatchObject({ locked: false, session: { user: { id: "u-bayo" } } });
  });

  describe("with the back end out of reach while the browser still reads online", () => {
    beforeEach(() => {
      staffAnswer(() => HttpResponse.error());
      shell.stores.cache.set("staff:br-ikeja", staff);
      server.use(http.post(api("/session/switch-user"), () => HttpResponse.error()));
    });

    it("unlocks with the PIN checked on this PC", async () => {
      await cachePerson(shell, { userId: "u-bayo", name: "Bayo Ade", pin: "1357" });
      const navigation = await openLockScreen();
      await userEvent.click(screen.getByRole("radio", { name: /Bayo Ade/ }));
      await userEvent.keyboard("1357");
      await vi.waitFor(() => expect(navigation.replace).toHaveBeenCalledWith("/pos"));
      expect(storedSession()).toMatchObject({ locked: false, session: { user: { id: "u-bayo" }, needsStepUp: true } });
    });

    it.each([
      ["a wrong PIN", { userId: "u-ada", name: "Ada Obi", pin: "2468" }, {}, "Incorrect PIN."],
      ["a fifth wrong PIN in a row", { userId: "u-ada", name: "Ada Obi", pin: "2468" }, { failures: 4 }, "Too many wrong PINs. Try again in 30 seconds."],
      ["someone without a credential for this till", { userId: "u-ada", name: "Ada Obi", tillId: "till-07" }, {}, "Ada Obi hasn’t signed in on this tablet while online in the last 7 days, so can’t sign in offline."],
    ])("answers %s as offline", async (_name, person, earlier, text) => {
      await cachePerson(shell, person);
      if ("failures" in earlier) shell.stores.local.set(pinAttemptsKey("u-ada"), { ...earlier, lastFailedAt: Date.now() - 60_000 });
      await openLockScreen();
      await userEvent.keyboard("1111");
      expect((await screen.findByRole("alert")).textContent).toBe(text);
      expect(storedSession()).toMatchObject({ locked: true, session: { user: { id: "u-ada" } } });
    });
  });

  it("shows the back end's message for a refused PIN and clears the digits", async () => {
    server.use(http.post(api("/session/switch-user"), () => HttpResponse.json({ code: "invalid_pin", message: "Incorrect PIN. 2 attempts remaining." }, { status: 401 })));
    await openLockScreen();
    await userEvent.keyboard("1111");
    expect((await screen.findByRole("alert")).textContent).toBe("Incorrect PIN. 2 attempts remaining.");
    expect(screen.getByText("0 of 4 digits entered")).toBeTruthy();
    expect(storedSession().locked).toBe(true);
  });

  it("a failed staff load shows the load-error panel, and Try Again loads again", async () => {
    let calls = 0;
    staffAnswer(() => (++calls === 1 ? HttpResponse.json({ code: "server_error", message: "The staff list couldn't be loaded." }, { status: 500 }) : HttpResponse.json(staff)));
    renderPage(<TillLocked />);
    expect((await screen.findByRole("alert")).textContent).toContain("The staff list couldn't be loaded.");
    await userEvent.click(screen.getByRole("button", { name: "Try Again" }));
    expect(await screen.findByRole("radiogroup", { name: "Who is signing in" })).toBeTruthy();
  });

  it("Sign In with Password signs out and loads the sign-in page", async () => {
    const signedOut = vi.fn(() => new HttpResponse(null, { status: 204 }));
    server.use(http.post(api("/auth/sign-out"), signedOut));
    const navigation = await openLockScreen();
    await userEvent.click(screen.getByRole("button", { name: "Sign In with Password" }));
    await vi.waitFor(() => expect(navigation.push).toHaveBeenCalledWith("/sign-in"));
    expect(signedOut).toHaveBeenCalledTimes(1);
    expect(localStorage.getItem(sessionKey)).toBeNull();
  });
});
