import { act, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { deviceRecord } from "../../../lib/device/deviceRecord";
import { pinAttempts, pinAttemptsKey } from "../../../lib/pin/pinAttempts";
import { pageNoticeKey } from "../../../lib/session/pageNotice";
import { sessionKey } from "../../../lib/session/sessionStore";
import { installFakeShell, type FakeShell } from "../../../lib/test/fakeShell";
import { tillToken } from "../../../lib/test/fixtures";
import { cachePerson, makeOfflinePerson } from "../../../lib/test/offlinePeople";
import { renderPage, watchNavigation } from "../../../lib/test/renderPage";
import { OfflineSignIn, offlinePeople, signInOffline } from "./OfflineSignIn";

let shell: FakeShell;
const day = 86_400_000;
const iso = (offsetMs: number) => new Date(Date.now() + offsetMs).toISOString();
const dateFromToday = (days: number) => new Date(Date.now() + days * day).toISOString().slice(0, 10);

beforeEach(async () => {
  shell = installFakeShell();
  vi.spyOn(navigator, "onLine", "get").mockReturnValue(false);
  await deviceRecord.set({ token: tillToken, branchId: "br-ikeja", branchName: "Ikeja GRA Branch", tillName: "Till 2" });
});

describe("who can sign in offline", () => {
  it("lists people with a current credential of this till and a cached session with a branch, by name", async () => {
    await cachePerson(shell, { userId: "u-zainab", name: "Zainab Bello" });
    await cachePerson(shell, { userId: "u-ada", name: "Ada Obi" });
    await cachePerson(shell, { userId: "u-other-till", name: "Bayo Ade", tillId: "till-07" });
    await cachePerson(shell, { userId: "u-expired", name: "Chidi Eze", expiresAt: iso(-1000) });
    await cachePerson(shell, { userId: "u-no-branch", name: "Dayo Ige", branchId: null });
    const noSession = await makeOfflinePerson({ userId: "u-no-session", name: "Efe Okon" });
    shell.stores.cache.set("credential:u-no-session", noSession.credential);
    shell.stores.cache.set("prices:br-ikeja", { asOf: iso(0), products: [] });
    shell.stores.cache.set("offline-counter", 12);

    expect((await offlinePeople()).map((person) => person.session.user.id)).toEqual(["u-ada", "u-zainab"]);
  });

  it("offers nobody on a PC whose record was fetched from the shell and names another till", async () => {
    await cachePerson(shell, { userId: "u-ada", name: "Ada Obi", tillId: "till-02" });
    await deviceRecord.set({ token: "qdt1.k7.till-09.sig", branchId: "br-ikeja", branchName: "", tillName: "" });
    expect(await offlinePeople()).toEqual([]);
  });
});

describe("the session an offline sign-in gives", () => {
  it.each([
    ["a licence valid until yesterday ends duty", true, dateFromToday(-1), false],
    ["a licence valid until today keeps duty", true, dateFromToday(0), true],
    ["without a licence claim the cached value stays", true, undefined, true],
    ["a licence claim never puts someone on duty", false, dateFromToday(30), false],
  ])("%s", async (_name, cachedOnDuty, licenceValidTo, onDuty) => {
    const person = await makeOfflinePerson({ userId: "u-ada", name: "Ada Obi", pin: "2468", onDuty: cachedOnDuty, licenceValidTo });
    const session = await signInOffline(person, "2468");
    expect(session).toMatchObject({ user: { id: "u-ada" }, needsStepUp: true, onDuty });
    expect(person.session.needsStepUp).toBe(false);
  });

  it("gives nothing for a wrong PIN", async () => {
    const person = await makeOfflinePerson({ userId: "u-ada", name: "Ada Obi", pin: "2468" });
    expect(await signInOffline(person, "2469")).toBeUndefined();
  });
});

async function openPage() {
  const navigation = watchNavigation();
  const { unmount } = renderPage(<OfflineSignIn />);
  const people = await screen.findByRole("radiogroup", { name: "Who is signing in" });
  return { navigation, people, unmount };
}

const pad = () => within(screen.getByRole("region", { name: "PIN entry" }));

describe("the offline sign-in page", () => {
  it("signs the person in with the right PIN and opens their home page", async () => {
    await cachePerson(shell, { userId: "u-ada", name: "Ada Obi", initials: "AO", pin: "2468" });
    await cachePerson(shell, { userId: "u-bayo", name: "Bayo Ade", pin: "1357" });
    const user = userEvent.setup();
    const { navigation } = await openPage();
    expect(pad().getByText("Tap your name first.")).toBeTruthy();
    expect(pad().getByRole("button", { name: "5" })).toHaveProperty("disabled", true);

    await user.click(screen.getByRole("radio", { name: /Ada/ }));
    expect(pad().getByText("Enter your 4-digit PIN")).toBeTruthy();
    for (const digit of "246") await user.click(pad().getByRole("button", { name: digit }));
    expect(screen.getByText("3 of 4 digits entered")).toBeTruthy();
    await user.click(pad().getByRole("button", { name: "8" }));

    await vi.waitFor(() => expect(navigation.replace).toHaveBeenCalledWith("/pos"));
    expect(JSON.parse(sessionStorage.getItem(sessionKey)!)).toMatchObject({ locked: false, session: { user: { id: "u-ada" }, needsStepUp: true } });
    expect(JSON.parse(sessionStorage.getItem(pageNoticeKey)!)).toEqual({
      title: "Signed in offline as Ada Obi",
      text: "sales sync when the connection is back",
    });
  });

  it("counts wrong PINs, then ignores every key for the rest of the visit, whoever is chosen", async () => {
    await cachePerson(shell, { userId: "u-ada", name: "Ada Obi", pin: "2468" });
    await cachePerson(shell, { userId: "u-bayo", name: "Bayo Ade", pin: "1357" });
    const user = userEvent.setup();
    const { navigation } = await openPage();
    await user.click(screen.getByRole("radio", { name: /Ada/ }));

    const expected = [
      "Incorrect PIN. 4 attempts remaining.",
      "Incorrect PIN. 3 attempts remaining.",
      "Incorrect PIN. 2 attempts remaining.",
      "Incorrect PIN. 1 attempt remaining.",
    ];
    for (const text of expected) {
      await user.keyboard("1111");
      expect((await screen.findByRole("alert")).textContent).toBe(text);
      expect(screen.getByText("0 of 4 digits entered")).toBeTruthy();
    }
    // Choosing someone else clears the message, not the count.
    await user.click(screen.getByRole("radio", { name: /Bayo/ }));
    expect(screen.queryByRole("alert")).toBeNull();
    await user.keyboard("9999");
    expect((await screen.findByRole("alert")).textContent).toBe("Too many attempts. Wait for the connection, then sign in with your password.");

    await user.keyboard("1357");
    await user.click(screen.getByRole("radio", { name: /Ada/ }));
    await user.keyboard("2468");
    expect(screen.getByText("0 of 4 digits entered")).toBeTruthy();
    expect(pad().getByRole("button", { name: "2" })).toHaveProperty("disabled", true);
    expect(screen.getByRole("alert").textContent).toBe("Too many attempts. Wait for the connection, then sign in with your password.");
    expect(sessionStorage.getItem(sessionKey)).toBeNull();
    expect(navigation.replace).not.toHaveBeenCalled();
  });

  it("with one person to offer, chooses them", async () => {
    await cachePerson(shell, { userId: "u-ada", name: "Ada Obi", pin: "2468" });
    const { navigation } = await openPage();
    expect(screen.getByRole("radio", { name: /Ada/ })).toHaveProperty("checked", true);
    expect(pad().getByText("Enter your 4-digit PIN")).toBeTruthy();
    await userEvent.keyboard("2468");
    await vi.waitFor(() => expect(navigation.replace).toHaveBeenCalledWith("/pos"));
  });

  it("edits the digits with Delete, Backspace and Sign In", async () => {
    await cachePerson(shell, { userId: "u-ada", name: "Ada Obi", pin: "2468" });
    const user = userEvent.setup();
    const { navigation } = await openPage();
    await user.click(screen.getByRole("radio", { name: /Ada/ }));
    await user.keyboard("25");
    await user.click(pad().getByRole("button", { name: "Delete digit" }));
    await user.keyboard("4{Backspace}");
    expect(screen.getByText("1 of 4 digits entered")).toBeTruthy();
    expect(pad().getByRole("button", { name: "Sign in" })).toHaveProperty("disabled", true);
    await user.keyboard("468");
    await vi.waitFor(() => expect(navigation.replace).toHaveBeenCalledWith("/pos"));
  });

  it.each([
    ["another till", { tillId: "till-07" }],
    ["an expired credential", { expiresAt: iso(-60_000) }],
  ])("with only a credential of %s it says offline sign-in isn’t available", async (_name, options) => {
    await cachePerson(shell, { userId: "u-ada", name: "Ada Obi", ...options });
    renderPage(<OfflineSignIn />);
    expect((await screen.findByRole("alert")).textContent).toBe(
      "No one has signed in on this tablet in the last 7 days, so offline sign-in isn’t available. Wait for the connection, then sign in with your password.",
    );
    expect(screen.queryByRole("radio")).toBeNull();
  });

  it("shows the place and each person's first name and role", async () => {
    await cachePerson(shell, { userId: "u-ada", name: "Ada Ngozi Obi", initials: "AO", roleLabel: "Pharmacist" });
    const { people } = await openPage();
    expect(screen.getByText("Who Is Signing In? · Ikeja GRA Branch · this tablet")).toBeTruthy();
    expect(within(people).getByRole("radio", { name: "Ada Pharmacist" })).toBeTruthy();
    expect(screen.getByRole("heading", { name: "Sign In Offline" })).toBeTruthy();
  });

  it.each([
    ["a signed-in person goes to their home page", () => sessionStorage.setItem(sessionKey, JSON.stringify({ session: { ...signedIn(), user: { ...signedIn().user, role: "branch_manager" } }, locked: false })), false, "/dashboard"],
    ["online, the password sign-in opens instead", () => undefined, true, "/sign-in"],
  ])("%s", async (_name, arrange, online, target) => {
    arrange();
    vi.spyOn(navigator, "onLine", "get").mockReturnValue(online);
    const navigation = watchNavigation();
    renderPage(<OfflineSignIn />);
    await vi.waitFor(() => expect(navigation.replace).toHaveBeenCalledWith(target));
  });

  it("Back opens the password sign-in", async () => {
    await cachePerson(shell, { userId: "u-ada", name: "Ada Obi" });
    const { navigation } = await openPage();
    await userEvent.click(screen.getByRole("button", { name: "Back" }));
    expect(navigation.replace).toHaveBeenCalledWith("/sign-in");
  });
});

describe("wrong PINs counted for each person on this PC", () => {
  const storedCount = () => shell.stores.local.get(pinAttemptsKey("u-ada"));
  const earlier = (failures: number, agoMs: number) =>
    shell.stores.local.set(pinAttemptsKey("u-ada"), { failures, lastFailedAt: Date.now() - agoMs });

  async function openAsAda() {
    await cachePerson(shell, { userId: "u-ada", name: "Ada Obi", pin: "2468" });
    await cachePerson(shell, { userId: "u-bayo", name: "Bayo Ade", pin: "1357" });
    const opened = await openPage();
    await userEvent.click(screen.getByRole("radio", { name: /Ada/ }));
    return opened;
  }

  it.each([
    ["none before", 0, 0, "Incorrect PIN. 4 attempts remaining."],
    ["three from an earlier visit", 3, 60_000, "Incorrect PIN. 1 attempt remaining."],
    ["four from an earlier visit: the fifth starts a wait", 4, 60_000, "Too many wrong PINs. Try again in 30 seconds."],
    ["five, wait over: the sixth doubles it", 5, 31_000, "Too many wrong PINs. Try again in 1 minute."],
    ["eight, wait over", 8, 3_600_000, "Too many wrong PINs. Try again in 8 minutes."],
  ])("%s", async (_name, failures, agoMs, text) => {
    if (failures > 0) earlier(failures, agoMs);
    await openAsAda();
    await userEvent.keyboard("1111");
    expect((await screen.findByRole("alert")).textContent).toBe(text);
    expect(storedCount()).toMatchObject({ failures: failures + 1 });
  });

  it("a wait outlives the page: after a reload the pad stays closed for that person, not for others", async () => {
    await cachePerson(shell, { userId: "u-ada", name: "Ada Obi", pin: "2468" });
    await cachePerson(shell, { userId: "u-bayo", name: "Bayo Ade", pin: "1357" });
    const first = await openPage();
    await userEvent.click(screen.getByRole("radio", { name: /Ada/ }));
    for (let failures = 1; failures <= 5; failures++) {
      await userEvent.keyboard("1111");
      await vi.waitFor(() => expect(screen.getByText("0 of 4 digits entered")).toBeTruthy());
      expect(storedCount()).toMatchObject({ failures });
    }

    // A reload: a new visit, whose own count of wrong PINs starts at 0 again.
    first.unmount();
    pinAttempts.forgetInPage();
    const { navigation } = await openPage();
    await userEvent.click(screen.getByRole("radio", { name: /Ada/ }));
    expect(screen.getByRole("alert").textContent).toMatch(/^Too many wrong PINs\. Try again in (30|29) seconds\.$/);
    expect(pad().getByRole("button", { name: "2" })).toHaveProperty("disabled", true);
    await userEvent.keyboard("2468");
    expect(screen.getByText("0 of 4 digits entered")).toBeTruthy();

    await userEvent.click(screen.getByRole("radio", { name: /Bayo/ }));
    expect(screen.queryByRole("alert")).toBeNull();
    await userEvent.keyboard("1357");
    await vi.waitFor(() => expect(navigation.replace).toHaveBeenCalledWith("/pos"));
  });

  it("the wait counts down, then the pad opens again and the right PIN clears the count", async () => {
    vi.useFakeTimers({ toFake: ["Date", "setInterval", "clearInterval"] });
    try {
      earlier(5, 0);
      const { navigation } = await openAsAda();
      expect(screen.getByRole("alert").textContent).toBe("Too many wrong PINs. Try again in 30 seconds.");
      // The countdown's timer starts once the page has shown the wait.
      await vi.waitFor(() => expect(vi.getTimerCount()).toBeGreaterThan(0));
      act(() => vi.advanceTimersByTime(12_000));
      expect(screen.getByRole("alert").textContent).toBe("Too many wrong PINs. Try again in 18 seconds.");
      act(() => vi.advanceTimersByTime(18_000));
      expect(screen.queryByRole("alert")).toBeNull();
      expect(pad().getByRole("button", { name: "2" })).toHaveProperty("disabled", false);
      await userEvent.keyboard("2468");
      await vi.waitFor(() => expect(navigation.replace).toHaveBeenCalledWith("/pos"));
      expect(shell.stores.local.has(pinAttemptsKey("u-ada"))).toBe(false);
    } finally {
      vi.useRealTimers();
    }
  });
});

function signedIn() {
  return {
    user: { id: "u-kemi", name: "Kemi Ade", initials: "KA", role: "cashier", roleLabel: "Cashier", branchIds: ["br-ikeja"] },
    branch: { id: "br-ikeja", name: "Ikeja GRA Branch", kind: "retail", live: true, pharmacistOnDuty: null },
    permissions: ["sell"],
    onDuty: false,
    needsStepUp: false,
  };
}
