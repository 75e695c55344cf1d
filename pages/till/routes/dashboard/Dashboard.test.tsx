import { act, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { http, HttpResponse } from "msw";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { BusinessOverview, MyBranch, Session } from "../../lib/api/types";
import { formatClock } from "../../lib/format/time";
import * as priming from "../../lib/offline/primeOfflineCache";
import { sessionKey, sessionStore } from "../../lib/session/sessionStore";
import { api, useFakeBackEnd } from "../../lib/test/backEnd";
import { deviceRecord } from "../../lib/device/deviceRecord";
import { installFakeShell } from "../../lib/test/fakeShell";
import { makeSession, tillToken } from "../../lib/test/fixtures";
import { renderPage, watchNavigation } from "../../lib/test/renderPage";
import { changeText, pendingText } from "./BranchOverview";
import { Dashboard } from "./Dashboard";
import { actionLine } from "./GettingStarted";
import { overviewScopeKey } from "./overviewScope";

const server = useFakeBackEnd();
const owner = ["view_all_branches", "sell"];

function myBranch(id: string, live = true): MyBranch {
  return { id, name: `${id} Branch`, roleLabel: "Superintendent", kind: "pharmacy", isOpen: true, openSince: "08:00", opensAt: null, pharmacistOnDuty: "", live };
}

function overview(overrides: Partial<BusinessOverview> = {}): BusinessOverview {
  return {
    period: "today",
    businessName: "Greenleaf Pharmacy Ltd",
    window: { previousFrom: "2025-05-26" },
    sales: { kobo: 12_500_000, changePct: 12 },
    prescriptions: { dispensed: 4, waiting: 2, oldestWaitingMinutes: 75 },
    margin: null,
    tills: { cashKobo: 3_000_000, open: 1 },
    health: [{ key: "pharmacist", status: "danger", route: "/pharmacists", detail: "Nobody signed on", word: "None" }],
    needsALook: [],
    branches: [],
    onboarding: null,
    ...overrides,
  };
}

function signIn(session: Session) {
  localStorage.setItem(sessionKey, JSON.stringify({ session, locked: false }));
}

function serveNotifications() {
  server.use(
    http.get(api("/notifications/summary"), () => HttpResponse.json({ todo: 0, urgent: 0, updates: 0 })),
    http.get(api("/notifications"), () => HttpResponse.json({ items: [], total: 0 })),
  );
}

function serveOverview(answer: (period: string) => BusinessOverview = (period) => overview({ period: period as BusinessOverview["period"] })) {
  const asked: URLSearchParams[] = [];
  server.use(
    http.get(api("/overview"), ({ request }) => {
      const query = new URL(request.url).searchParams;
      asked.push(query);
      return HttpResponse.json(answer(query.get("period") ?? ""));
    }),
  );
  return asked;
}

const serveBranches = (branches: MyBranch[]) => server.use(http.get(api("/me/branches"), () => HttpResponse.json(branches)));
const openAt = (address: string) => window.history.replaceState(null, "", address);

beforeEach(() => {
  installFakeShell();
  vi.spyOn(priming, "primeOfflineCache").mockResolvedValue();
  vi.spyOn(navigator, "onLine", "get").mockReturnValue(true);
  openAt("/dashboard");
  serveNotifications();
});
afterEach(() => vi.restoreAllMocks());

describe("which dashboard", () => {
  it("a branch manager without all branches gets the staff dashboard with the expiring batches", async () => {
    signIn(makeSession({ role: "branch_manager", permissions: ["sell"] }));
    server.use(http.get(api("/branches/br-ikeja/expiring"), () => HttpResponse.json({ within30: 12 })));
    renderPage(<Dashboard />);
    expect(await screen.findByText("12 batches")).toBeTruthy();
    expect(screen.getByText(/^Ikeja GRA Branch · /)).toBeTruthy();
    expect(screen.getByText("No pharmacist on duty")).toBeTruthy();
    expect(screen.getByRole("heading", { name: "Prescriptions Pending" })).toBeTruthy();
  });

  it("a superintendent whose business has no live branch sees Getting started", async () => {
    signIn(makeSession({ role: "superintendent", permissions: owner, branchId: null }));
    serveBranches([myBranch("rr", false)]);
    server.use(http.get(api("/onboarding/me"), () => HttpResponse.json({ name: "Greenleaf Pharmacy Ltd", done: 3, total: 9, items: [] })));
    renderPage(<Dashboard />);
    expect(await screen.findByRole("heading", { name: "Getting started" })).toBeTruthy();
    expect(await screen.findByText("3 of 9 done")).toBeTruthy();
    expect(screen.getByText("Onboarding contact not yet assigned.")).toBeTruthy();
  });

  it("with one live branch and no session branch, that branch is opened and its overview shown", async () => {
    signIn(makeSession({ role: "superintendent", permissions: owner, branchId: null }));
    serveBranches([myBranch("br-ikeja")]);
    let chosen: unknown;
    server.use(
      http.post(api("/session/branch"), async ({ request }) => {
        chosen = await request.json();
        return HttpResponse.json(makeSession({ role: "superintendent", permissions: owner }));
      }),
    );
    const asked = serveOverview();
    renderPage(<Dashboard />);
    expect(await screen.findByText("₦125,000")).toBeTruthy();
    expect(chosen).toEqual({ branchId: "br-ikeja" });
    expect(asked[0]?.get("branchId")).toBe("br-ikeja");
    expect(localStorage.getItem(overviewScopeKey)).toBe("branch");
  });

  it("several live branches and no session branch: the head office page", async () => {
    signIn(makeSession({ role: "superintendent", permissions: owner, branchId: null }));
    serveBranches([myBranch("a"), myBranch("b")]);
    const navigation = watchNavigation();
    renderPage(<Dashboard />);
    await vi.waitFor(() => expect(navigation.replace).toHaveBeenCalledWith("/head-office"));
  });

  it.each([
    { answer: "ok", notice: null },
    { answer: "refused", notice: "Couldn’t open that branch You don’t work at that branch." },
  ])("?branch= for another branch, $answer", async ({ answer, notice }) => {
    signIn(makeSession({ role: "superintendent", permissions: owner }));
    serveBranches([myBranch("br-ikeja"), myBranch("br-lekki")]);
    serveOverview();
    server.use(
      http.post(api("/session/branch"), () =>
        answer === "ok"
          ? HttpResponse.json({ ...makeSession({ role: "superintendent", permissions: owner }), branch: { ...makeSession().branch!, id: "br-lekki", name: "Lekki Branch" } })
          : HttpResponse.json({ code: "not_at_this_branch", message: "You don’t work at that branch." }, { status: 403 }),
      ),
    );
    openAt("/dashboard?branch=br-lekki");
    renderPage(<Dashboard />);
    expect(window.location.search).toBe("");
    if (notice) {
      expect((await screen.findByText("Couldn’t open that branch")).parentElement?.textContent).toBe(notice);
      expect(sessionStore.get().session?.branch?.id).toBe("br-ikeja");
    } else {
      expect(await screen.findByRole("heading", { name: "Lekki Branch status" })).toBeTruthy();
      expect(localStorage.getItem(overviewScopeKey)).toBe("branch");
    }
  });
});

describe("branch overview figures", () => {
  it.each([
    { period: "today", label: "Today", text: "No sales yet today" },
    { period: "week", label: "This week", text: "No sales yet this week" },
    { period: "month", label: "This month", text: "No sales yet this month" },
  ])("no sales in $period: $text and no change", async ({ label, text }) => {
    signIn(makeSession({ role: "superintendent", permissions: owner }));
    serveBranches([myBranch("br-ikeja")]);
    serveOverview((period) => overview({ period: period as BusinessOverview["period"], sales: { kobo: 0, changePct: 0 } }));
    renderPage(<Dashboard />);
    await userEvent.click(await screen.findByRole("radio", { name: label }));
    expect(await screen.findByText(text)).toBeTruthy();
    expect(screen.queryByText(/^(▲|▼|Same) /)).toBeNull();
  });

  it.each([
    { period: "today" as const, pct: 12, text: "▲ 12% on last Monday" },
    { period: "today" as const, pct: -5, text: "▼ 5% on last Monday" },
    { period: "week" as const, pct: 0, text: "Same on last week" },
    { period: "month" as const, pct: 3, text: "▲ 3% on May" },
    { period: "today" as const, pct: null, text: null },
  ])("$period change $pct reads $text", ({ period, pct, text }) => {
    expect(changeText(overview({ period, sales: { kobo: 100, changePct: pct } }))).toBe(text);
  });

  it.each([
    { waiting: 0, oldest: 0, text: "None pending" },
    { waiting: 2, oldest: 42, text: "2 pending · oldest 42 min" },
    { waiting: 3, oldest: 135, text: "3 pending · oldest 2 h 15 min" },
  ])("$waiting waiting: $text", ({ waiting, oldest, text }) => {
    expect(pendingText({ dispensed: 1, waiting, oldestWaitingMinutes: oldest })).toBe(text);
  });

  it("a branch without a pharmacist comes first in To do", async () => {
    signIn(makeSession({ role: "superintendent", permissions: owner }));
    serveBranches([myBranch("br-ikeja")]);
    serveOverview(() =>
      overview({
        needsALook: [{ kind: "no_pharmacist", branch: { id: "br-ikeja", name: "Ikeja GRA Branch" }, since: null }],
        branches: [{ id: "rr", name: "Ring Road Branch", now: "not_live" }],
        onboarding: { done: 5, total: 9 },
      }),
    );
    renderPage(<Dashboard />);
    const todo = (await screen.findByRole("heading", { name: "To do" })).closest("section")!;
    const titles = await within(todo).findAllByRole("listitem");
    expect(titles.map((item) => item.querySelector("strong")?.textContent)).toEqual([
      "No pharmacist on duty at Ikeja GRA Branch",
      "Ring Road Branch isn’t live yet: 5 of 9 done",
    ]);
  });
});

describe("offline", () => {
  it("without earlier figures: the headings and the offline panels", async () => {
    vi.spyOn(navigator, "onLine", "get").mockReturnValue(false);
    signIn(makeSession({ role: "superintendent", permissions: owner }));
    server.use(
      http.get(api("/me/branches"), () => HttpResponse.error()),
      http.get(api("/overview"), () => HttpResponse.error()),
      http.get(api("/notifications"), () => HttpResponse.error()),
    );
    renderPage(<Dashboard />);
    expect(await screen.findByRole("heading", { name: "Ikeja GRA Branch status" })).toBeTruthy();
    expect(screen.getByRole("heading", { name: /^Good (Morning|Afternoon|Evening), Ada$/ })).toBeTruthy();
    await vi.waitFor(() => expect(screen.getAllByRole("heading", { name: "Offline" }).length).toBeGreaterThanOrEqual(3));
  });

  it("a staff dashboard offline shows the offline panel in place of the figure", async () => {
    vi.spyOn(navigator, "onLine", "get").mockReturnValue(false);
    signIn(makeSession({ role: "branch_manager", permissions: ["sell"] }));
    server.use(
      http.get(api("/branches/br-ikeja/expiring"), () => HttpResponse.error()),
      http.get(api("/notifications"), () => HttpResponse.error()),
    );
    renderPage(<Dashboard />);
    const card = screen.getByRole("heading", { name: "Expiring in 30 Days" }).closest("section")!;
    expect(await within(card).findByRole("heading", { name: "Offline" })).toBeTruthy();
  });

  it("figures loaded online stay when the connection drops, with the time they were loaded", async () => {
    const online = vi.spyOn(navigator, "onLine", "get").mockReturnValue(true);
    signIn(makeSession({ role: "superintendent", permissions: owner }));
    serveBranches([myBranch("br-ikeja")]);
    serveOverview();
    renderPage(<Dashboard />);
    expect(await screen.findByText("₦125,000")).toBeTruthy();
    const loadedAt = formatClock(Date.now());
    online.mockReturnValue(false);
    act(() => void window.dispatchEvent(new Event("offline")));
    expect(await screen.findByText(`Offline. Figures as of ${loadedAt}.`)).toBeTruthy();
    expect(screen.getByText("₦125,000")).toBeTruthy();
  });
});

describe("getting started", () => {
  it.each([
    { count: 0, lead: "No action required." },
    { count: 1, lead: "One step requires your action." },
    { count: 8, lead: "Eight steps require your action." },
    { count: 9, lead: "9 steps require your action." },
  ])("$count steps: $lead", ({ count, lead }) => {
    expect(actionLine(count).startsWith(`${lead} `)).toBe(true);
  });
});

describe("the way from the dashboard to the counter", () => {
  it.each([
    ["a manager on a PC that is not a till yet", ["sell", "manage_tills"], false, ["Point of Sale", "Till Settings"], true],
    ["a manager at a registered till", ["sell", "manage_tills"], true, ["Point of Sale", "Till Settings"], false],
    ["staff who only sell", ["sell"], false, ["Point of Sale"], false],
  ])("%s", async (_who, permissions, registered, buttons, notATill) => {
    if (registered) await deviceRecord.set({ token: tillToken, branchId: "br-ikeja", branchName: "Ikeja GRA Branch", tillName: "Till 2" });
    const navigation = watchNavigation();
    signIn(makeSession({ role: "branch_manager", permissions }));
    server.use(http.get(api("/branches/br-ikeja/expiring"), () => HttpResponse.json({ within30: 1 })));
    renderPage(<Dashboard />);
    const links = await screen.findByRole("navigation", { name: "Till" });
    expect(within(links).getAllByRole("button").map((button) => button.textContent)).toEqual(buttons);
    expect(within(links).queryByText("This PC isn’t a till yet.") !== null).toBe(notATill);
    const user = userEvent.setup();
    await user.click(within(links).getByRole("button", { name: buttons.at(-1)! }));
    expect(navigation.push).toHaveBeenCalledWith(buttons.at(-1) === "Till Settings" ? "/settings/tills" : "/pos");
    expect(await screen.findByText("1 batch")).toBeTruthy();
  });

  it("a branch overview offers them too", async () => {
    signIn(makeSession({ role: "superintendent", permissions: [...owner, "manage_tills"] }));
    serveBranches([myBranch("br-ikeja")]);
    serveOverview();
    renderPage(<Dashboard />);
    const links = await screen.findByRole("navigation", { name: "Till" });
    expect(within(links).getByRole("button", { name: "Point of Sale" })).toBeTruthy();
    expect(within(links).getByRole("button", { name: "Till Settings" })).toBeTruthy();
  });

  it("without a chosen branch the expiring card says why it is empty and leads to the branch choice", async () => {
    const navigation = watchNavigation();
    const asked = vi.fn();
    server.use(http.get(api("/branches/:id/expiring"), () => (asked(), HttpResponse.json({ within30: 3 }))));
    signIn(makeSession({ role: "branch_manager", permissions: ["sell", "manage_tills"], branchId: null }));
    renderPage(<Dashboard />);
    const card = screen.getByRole("heading", { name: "Expiring in 30 Days" }).closest("section")!;
    expect(within(card).getByText("Choose the branch you work at to see its figures.")).toBeTruthy();
    await userEvent.setup().click(within(card).getByRole("button", { name: "Choose Branch" }));
    expect(navigation.push).toHaveBeenCalledWith("/branch");
    expect(asked).not.toHaveBeenCalled();
  });

  it.each([
    ["a pharmacist, who can sign on", "pharmacist", true],
    ["a manager, who cannot", "branch_manager", false],
  ])("the duty banner is the shared one: %s", async (_who, role, signOn) => {
    signIn(makeSession({ role, permissions: ["sell"] }));
    server.use(http.get(api("/branches/br-ikeja/expiring"), () => HttpResponse.json({ within30: 0 })));
    renderPage(<Dashboard />);
    const banner = await screen.findByRole("region", { name: "No pharmacist on duty" });
    expect(within(banner).getByText(/Prescription dispensing and controlled-drug movements are locked at this branch/)).toBeTruthy();
    expect(within(banner).queryByRole("button", { name: "Sign On as Pharmacist" }) !== null).toBe(signOn);
  });
});
