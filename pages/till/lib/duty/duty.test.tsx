import { screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { http, HttpResponse } from "msw";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { ApiError } from "../api/ApiError";
import type { Session } from "../api/types";
import { offlineRouter } from "../connectivity/offlineRouter";
import { api, useFakeBackEnd } from "../test/backEnd";
import { installFakeShell } from "../test/fakeShell";
import { makeSession, notATill, tillDevice } from "../test/fixtures";
import { renderPage } from "../test/renderPage";
import { sessionKey, sessionStore } from "../session/sessionStore";
import { DutyBarLine } from "./DutyBarLine";
import { DutyBanner } from "./DutyBanner";
import { DutyNotice } from "./DutyNotice";
import { DutyProvider } from "./DutyProvider";
import { canSignOnDuty, counterLock, dutyShows, licenceExpired, monthAndYear } from "./dutyRules";

const server = useFakeBackEnd();

const todayPlus = (days: number) => new Date(Date.now() + days * 86_400_000).toISOString().slice(0, 10);

function session(overrides: { role?: string; onDuty?: boolean; named?: string; kind?: string; licenceDays?: number | null; viewingOnly?: boolean; platform?: boolean; noBranch?: boolean } = {}): Session {
  const base = makeSession({ role: overrides.role ?? "cashier", branchId: overrides.noBranch ? null : "br-ikeja" });
  const licence = overrides.licenceDays === undefined || overrides.licenceDays === null ? undefined : { number: "PCN/PH/2016/07731", validTo: todayPlus(overrides.licenceDays) };
  return {
    ...base,
    user: { ...base.user, ...(licence ? { pcnLicence: licence } : {}) },
    branch: base.branch ? { ...base.branch, kind: overrides.kind ?? "pharmacy", pharmacistOnDuty: overrides.named ?? "" } : null,
    onDuty: overrides.onDuty ?? false,
    ...(overrides.viewingOnly ? { viewingOnly: true } : {}),
    ...(overrides.platform ? { platform: { staff: true } } : {}),
  };
}

function signedIn(value: Session) {
  sessionStorage.setItem(sessionKey, JSON.stringify({ session: value, locked: false }));
}

beforeEach(() => {
  installFakeShell();
});

describe("the selling rule", () => {
  it.each([
    ["pom", session(), "no_pharmacist"],
    ["pom", session({ role: "pharmacist", onDuty: true }), null],
    ["pom", session({ named: "Pharm. Kemi Balogun" }), null],
    ["cd", session({ role: "pharmacist", onDuty: true }), "needs_prescription"],
    ["otc", session(), null],
    ["pom", null, "no_pharmacist"],
  ])("%s with %j is %s", (schedule, value, lock) => {
    expect(counterLock(schedule, value)).toBe(lock);
  });
});

describe("when the notices show and who may sign on", () => {
  it.each([
    ["a cashier at a pharmacy with nobody on duty", session(), true],
    ["someone else is on duty", session({ named: "Pharm. Kemi Balogun" }), false],
    ["a warehouse", session({ kind: "warehouse" }), false],
    ["no branch", session({ noBranch: true }), false],
    ["platform staff", session({ platform: true }), false],
  ])("%s: %s", (_, value, shows) => {
    expect(dutyShows(value)).toBe(shows);
  });

  it.each([
    ["cashier", false, false],
    ["pharmacist", false, true],
    ["superintendent", false, true],
    ["hospital_pharmacist", false, true],
    ["pharmacist", true, false],
  ])("a %s (viewing only: %s) may sign on: %s", (role, viewingOnly, may) => {
    expect(canSignOnDuty(session({ role, viewingOnly }))).toBe(may);
  });

  it.each([
    ["2025-03-01", "2025-03-01T12:00:00Z", false],
    ["2025-02-28", "2025-03-01T12:00:00Z", true],
    // 23:30 UTC on the 28th is already the 1st in Lagos
    ["2025-02-28", "2025-02-28T23:30:00Z", true],
  ])("a licence valid to %s has expired at %s: %s", (validTo, now, expired) => {
    expect(licenceExpired({ number: "x", validTo }, new Date(now))).toBe(expired);
  });

  it.each([
    ["2027-09-30", "Sep 2027"],
    ["2026-01-01", "Jan 2026"],
  ])("%s shows as %s", (date, text) => {
    expect(monthAndYear(date)).toBe(text);
  });
});

describe("the sign-on dialog", () => {
  async function openDialog(value: Session) {
    signedIn(value);
    renderPage(
      <DutyProvider>
        <DutyBanner />
      </DutyProvider>,
    );
    const user = userEvent.setup();
    await user.click(screen.getByRole("button", { name: "Sign On as Pharmacist" }));
    return { user, dialog: screen.getByRole("dialog", { name: "Sign On as Pharmacist on Duty" }) };
  }

  it.each([
    ["expired yesterday", -1, "Expired", "Licence expired: signing on is blocked. Renew it with the PCN, then ask your superintendent to update it here."],
    ["not on record", null, "Not on record", "Only a pharmacist with a PCN licence on record can sign on."],
  ])("a licence %s keeps Sign On disabled even when ticked", async (_, days, shown, foot) => {
    const { user, dialog } = await openDialog(session({ role: "pharmacist", licenceDays: days }));
    expect(dialog.textContent).toContain(shown);
    expect(dialog.textContent).toContain(foot);
    await user.click(screen.getByRole("checkbox", { name: /physically present/ }));
    expect(screen.getByRole("button", { name: "Sign On" })).toHaveProperty("disabled", true);
  });

  it("signs on with a valid licence, replaces the session and says so", async () => {
    const onDutyNow = { ...session({ role: "pharmacist", licenceDays: 420 }), onDuty: true };
    onDutyNow.branch = { ...onDutyNow.branch!, pharmacistOnDuty: "Ada Obi" };
    server.use(http.post(api("/session/on-duty"), () => HttpResponse.json(onDutyNow)));
    const { user, dialog } = await openDialog(session({ role: "pharmacist", licenceDays: 420 }));
    expect(dialog.textContent).toContain(`Valid to ${monthAndYear(todayPlus(420))}`);
    const signOn = screen.getByRole("button", { name: "Sign On" });
    expect(signOn).toHaveProperty("disabled", true);
    await user.click(screen.getByRole("checkbox", { name: /physically present/ }));
    await user.click(signOn);

    expect((await screen.findByRole("status")).textContent).toBe("On dutydispensing unlocked");
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(sessionStore.get().session?.onDuty).toBe(true);
    // the banner is gone now that someone is named on duty
    expect(screen.queryByRole("button", { name: "Sign On as Pharmacist" })).toBeNull();
  });

  it.each([
    ["offline", HttpResponse.error(), "No internet connection"],
    ["refused", HttpResponse.json({ code: "licence_expired", message: "Your PCN licence has expired." }, { status: 409 }), "Your PCN licence has expired."],
  ])("when signing on fails (%s) the failure is the notice's title and nothing unlocks", async (_, answer, text) => {
    server.use(http.post(api("/session/on-duty"), () => answer));
    const { user } = await openDialog(session({ role: "pharmacist", licenceDays: 30 }));
    await user.click(screen.getByRole("checkbox", { name: /physically present/ }));
    await user.click(screen.getByRole("button", { name: "Sign On" }));
    expect((await screen.findByRole("alert")).textContent).toBe(text);
    expect(sessionStore.get().session?.onDuty).toBe(false);
    expect(screen.getByRole("dialog")).toBeTruthy();
  });
});

describe("the till bar's duty line", () => {
  it.each([
    ["a cashier on a till of this branch", "cashier", tillDevice("br-ikeja"), ["Switch"]],
    ["a cashier on a PC that is not a till", "cashier", notATill, []],
    ["a pharmacist", "pharmacist", tillDevice("br-ikeja"), ["Sign On as Pharmacist"]],
  ])("%s gets %j in the duty panel", async (_, role, device, buttons) => {
    signedIn(session({ role, licenceDays: 30 }));
    renderPage(
      <DutyProvider>
        <DutyBarLine device={device} />
      </DutyProvider>,
    );
    const region = screen.getByRole("region", { name: "Duty" });
    expect(region.textContent).toContain("No pharmacist on duty. Prescription items and controlled drugs are locked; over-the-counter sales continue.");
    await userEvent.setup().click(screen.getByRole("button", { name: "Duty status" }));
    const names = screen.getAllByRole("button").map((b) => b.textContent).filter((t) => t !== "Duty Status");
    expect(names).toEqual(buttons);
  });

  it.each([
    ["online, a pharmacist signs on after switching", true, "A pharmacist signs on at this till: Switch user, then Sign On as Pharmacist."],
    [
      "offline, where nobody can sign on, a pharmacist unlocks with their PIN",
      false,
      "Signing on needs the connection. A pharmacist who was on duty when they last signed in here can still unlock prescription items: Switch user, then they enter their PIN.",
    ],
  ])("for a cashier %s", async (_, online, advice) => {
    vi.spyOn(navigator, "onLine", "get").mockReturnValue(online);
    signedIn(session());
    renderPage(
      <DutyProvider>
        <DutyBarLine device={tillDevice("br-ikeja")} />
      </DutyProvider>,
    );
    await userEvent.setup().click(screen.getByRole("button", { name: "Duty status" }));
    expect(screen.getByText(advice)).toBeTruthy();
    expect(screen.getByRole("button", { name: "Switch" })).toBeTruthy();
  });

  it("Switch locks the till and opens the lock screen", async () => {
    const replace = vi.spyOn(offlineRouter, "replace").mockImplementation(() => undefined);
    signedIn(session());
    renderPage(
      <DutyProvider>
        <DutyBarLine device={tillDevice("br-ikeja")} />
      </DutyProvider>,
    );
    const user = userEvent.setup();
    await user.click(screen.getByRole("button", { name: "Duty status" }));
    await user.click(screen.getByRole("button", { name: "Switch" }));
    expect(sessionStore.get().locked).toBe(true);
    expect(replace).toHaveBeenCalledWith("/locked");
  });

  it("is not there while a pharmacist is named on duty", () => {
    signedIn(session({ named: "Pharm. Kemi Balogun" }));
    renderPage(
      <DutyProvider>
        <DutyBarLine device={tillDevice("br-ikeja")} />
      </DutyProvider>,
    );
    expect(screen.queryByRole("region", { name: "Duty" })).toBeNull();
  });
});

describe("the duty notice of a form", () => {
  const notOnDuty = new ApiError("not_on_duty", "Not on duty");
  it.each([
    ["a not_on_duty refusal, cashier", session(), undefined, notOnDuty, "warning", "No pharmacist is on duty at this branch. Ask a pharmacist to sign on."],
    ["a not_on_duty refusal, pharmacist", session({ role: "pharmacist" }), undefined, notOnDuty, "warning", "No pharmacist is on duty at this branch. Sign on here; entered details are kept. Sign On Now"],
    ["a duty text, nobody on duty", session(), "Amoxicillin needs a pharmacist on duty.", undefined, "warning", "Amoxicillin needs a pharmacist on duty. Ask a pharmacist to sign on."],
    ["a duty text while someone is on duty", session({ named: "Pharm. Kemi" }), "Amoxicillin needs a pharmacist on duty.", undefined, null, null],
    ["another failure", session(), undefined, new ApiError("card_declined", "The card was declined."), "danger", "The card was declined."],
    ["a failure without a message", session(), undefined, new ApiError("x", ""), "danger", "Action failed. Try again."],
  ])("%s", (_, value, dutyText, failure, kind, text) => {
    signedIn(value);
    renderPage(
      <DutyProvider>
        <DutyNotice dutyText={dutyText} failure={failure} />
      </DutyProvider>,
    );
    const alert = screen.queryByRole("alert");
    expect(alert?.textContent ?? null).toBe(text);
    if (kind) expect(alert?.className).toContain(kind);
  });
});
