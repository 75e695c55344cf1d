import { screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { http, HttpResponse } from "msw";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { MyBranch } from "../../lib/api/types";
import { deviceRecord } from "../../lib/device/deviceRecord";
import { sessionKey, sessionStore } from "../../lib/session/sessionStore";
import { api, useFakeBackEnd } from "../../lib/test/backEnd";
import { installFakeShell } from "../../lib/test/fakeShell";
import { makeSession, tillToken } from "../../lib/test/fixtures";
import { renderPage, watchNavigation } from "../../lib/test/renderPage";
import { BranchChoice } from "./BranchChoice";
import { firstName, greeting } from "../../lib/format/greeting";

const server = useFakeBackEnd();

function branch(id: string, overrides: Partial<MyBranch> = {}): MyBranch {
  return {
    id,
    name: `${id} Branch`,
    roleLabel: "Branch Manager",
    kind: "pharmacy",
    isOpen: true,
    openSince: "08:00",
    opensAt: null,
    pharmacistOnDuty: "Kemi Balogun",
    live: true,
    ...overrides,
  };
}

function signIn(options: Parameters<typeof makeSession>[0] = {}) {
  localStorage.setItem(sessionKey, JSON.stringify({ session: makeSession(options), locked: false }));
}

const serveBranches = (branches: MyBranch[]) => server.use(http.get(api("/me/branches"), () => HttpResponse.json(branches)));
const radio = (name: string) => screen.getByRole("radio", { name }) as HTMLInputElement;

beforeEach(() => {
  installFakeShell();
  vi.spyOn(navigator, "onLine", "get").mockReturnValue(true);
});
afterEach(() => vi.restoreAllMocks());

describe("greeting", () => {
  it.each([
    { hour: 0, text: "Good Morning" },
    { hour: 11, text: "Good Morning" },
    { hour: 12, text: "Good Afternoon" },
    { hour: 16, text: "Good Afternoon" },
    { hour: 17, text: "Good Evening" },
  ])("$hour:00 is $text", ({ hour, text }) => {
    expect(greeting(new Date(2025, 5, 2, hour, 30))).toBe(text);
  });

  it.each([
    { name: "Pharm. Adebayo Ogunleye", first: "Adebayo" },
    { name: "DR Ngozi Eze", first: "Ngozi" },
    { name: "dr. pharm Kemi Balogun", first: "Kemi" },
    { name: "Ifeoma Nwachukwu", first: "Ifeoma" },
  ])("$name is greeted as $first", ({ name, first }) => {
    expect(firstName(name)).toBe(first);
  });
});

describe("choosing", () => {
  it.each([
    { case: "one branch", branches: [branch("lekki")], session: null, device: "", preselected: "lekki Branch", subtitle: "You work at 1 branch." },
    {
      case: "several, session at one",
      branches: [branch("ikeja"), branch("br-ikeja"), branch("lekki")],
      session: "br-ikeja",
      device: "lekki",
      preselected: "br-ikeja Branch",
      subtitle: "You work at 3 branches. Select today’s branch.",
    },
    {
      case: "several, no session branch, this PC a till at one",
      branches: [branch("ikeja"), branch("lekki")],
      session: null,
      device: "lekki",
      preselected: "lekki Branch",
      subtitle: "You work at 2 branches. Select today’s branch.",
    },
    {
      case: "several, none known, the first open one",
      branches: [branch("wuse", { isOpen: false, openSince: null, opensAt: "08:00" }), branch("ikeja")],
      session: null,
      device: "",
      preselected: "ikeja Branch",
      subtitle: "You work at 2 branches. Select today’s branch.",
    },
    {
      case: "several, all closed",
      branches: [branch("wuse", { isOpen: false, openSince: null, opensAt: "08:00" }), branch("ikeja", { isOpen: false, openSince: null })],
      session: null,
      device: "",
      preselected: null,
      subtitle: "You work at 2 branches. Select today’s branch.",
    },
  ])("$case", async ({ branches, session, device, preselected, subtitle }) => {
    if (device) await deviceRecord.set({ token: tillToken, branchId: device, branchName: "", tillName: "Till 1" });
    signIn({ branchId: session, role: "branch_manager" });
    serveBranches(branches);
    renderPage(<BranchChoice />);
    expect(await screen.findByText(subtitle)).toBeTruthy();
    const checked = screen.getAllByRole("radio").filter((input) => (input as HTMLInputElement).checked);
    expect(checked.map((input) => input.getAttribute("aria-label"))).toEqual(preselected ? [preselected] : []);
    const button = screen.getByRole("button", { name: preselected ? `Continue to ${preselected}` : "Select a Branch" }) as HTMLButtonElement;
    expect(button.disabled).toBe(!preselected);
  });

  it("marks this PC’s branch and describes each branch’s day", async () => {
    await deviceRecord.set({ token: tillToken, branchId: "ikeja", branchName: "", tillName: "Till 2" });
    signIn({ branchId: null });
    serveBranches([
      branch("ikeja", { pharmacistOnDuty: "" }),
      branch("wuse", { isOpen: false, openSince: null, opensAt: "09:00" }),
      branch("rr", { isOpen: false, openSince: null, opensAt: null }),
      branch("hq", { kind: "platform" }),
    ]);
    renderPage(<BranchChoice />);
    await screen.findByRole("radiogroup", { name: "Branch" });
    const option = (name: string) => radio(name).closest("label")!;
    expect(option("ikeja Branch").textContent).toContain("Branch Manager · this tablet’s branch · open since 08:00");
    expect(within(option("ikeja Branch")).getByText("No pharmacist on duty")).toBeTruthy();
    expect(option("wuse Branch").textContent).toContain("Branch Manager · opens 09:00");
    expect(within(option("wuse Branch")).getByText("Closed")).toBeTruthy();
    expect(option("rr Branch").textContent).toContain("Branch Manager · closed now");
    expect(option("hq Branch").textContent).not.toContain("on duty");
  });

  it("moves the session, then opens the home page of the new session", async () => {
    signIn({ branchId: null, role: "branch_manager" });
    serveBranches([branch("ikeja"), branch("lekki")]);
    let sent: unknown;
    server.use(
      http.post(api("/session/branch"), async ({ request }) => {
        sent = await request.json();
        return HttpResponse.json(makeSession({ branchId: "lekki", role: "branch_manager" }));
      }),
    );
    const navigation = watchNavigation();
    renderPage(<BranchChoice />);
    await userEvent.click(await screen.findByRole("radio", { name: "lekki Branch" }));
    await userEvent.click(screen.getByRole("button", { name: "Continue to lekki Branch" }));
    await vi.waitFor(() => expect(navigation.replace).toHaveBeenCalledWith("/dashboard"));
    expect(sent).toEqual({ branchId: "lekki" });
    expect(sessionStore.get().session?.branch?.id).toBe("lekki");
  });

  it("a refused choice keeps the page, shows why, and can be sent again", async () => {
    signIn({ branchId: null });
    serveBranches([branch("ikeja")]);
    server.use(
      http.post(api("/session/branch"), () =>
        HttpResponse.json({ code: "not_at_this_branch", message: "You don’t work at that branch." }, { status: 403 }),
      ),
    );
    const navigation = watchNavigation();
    renderPage(<BranchChoice />);
    await userEvent.click(await screen.findByRole("button", { name: "Continue to ikeja Branch" }));
    expect(await screen.findByRole("alert")).toHaveProperty("textContent", "You don’t work at that branch.");
    expect((screen.getByRole("button", { name: "Continue to ikeja Branch" }) as HTMLButtonElement).disabled).toBe(false);
    expect(navigation.replace).not.toHaveBeenCalled();
  });

  it.each([
    { permissions: ["view_all_branches"], count: 2, shown: true },
    { permissions: ["view_all_branches"], count: 1, shown: false },
    { permissions: ["sell"], count: 2, shown: false },
  ])("View All Branches with $permissions at $count branches: $shown", async ({ permissions, count, shown }) => {
    signIn({ permissions });
    serveBranches([branch("a"), branch("b")].slice(0, count));
    renderPage(<BranchChoice />);
    await screen.findByRole("radiogroup", { name: "Branch" });
    expect(screen.queryByRole("link", { name: "View All Branches" }) !== null).toBe(shown);
  });
});

describe("no branch at all", () => {
  it("a superintendent goes to the business settings", async () => {
    signIn({ role: "superintendent", branchId: null });
    serveBranches([]);
    const navigation = watchNavigation();
    renderPage(<BranchChoice />);
    await vi.waitFor(() => expect(navigation.replace).toHaveBeenCalledWith("/settings/business"));
  });

  it("anyone else is told to ask, and can only sign out", async () => {
    signIn({ role: "pharmacist", branchId: null });
    serveBranches([]);
    server.use(http.post(api("/auth/sign-out"), () => new HttpResponse(null, { status: 204 })));
    const navigation = watchNavigation();
    renderPage(<BranchChoice />);
    expect(await screen.findByText("Not yet assigned to a branch. Ask your superintendent to add you, then sign in again.")).toBeTruthy();
    expect(screen.getAllByRole("button").map((button) => button.textContent)).toEqual(["Sign Out"]);
    await userEvent.click(screen.getByRole("button", { name: "Sign Out" }));
    await vi.waitFor(() => expect(navigation.replace).toHaveBeenCalledWith("/sign-in"));
  });
});

describe("without the list", () => {
  it("offline: not loaded, the offline panel, and no way to continue", async () => {
    vi.spyOn(navigator, "onLine", "get").mockReturnValue(false);
    signIn({ branchId: null });
    server.use(http.get(api("/me/branches"), () => HttpResponse.error()));
    renderPage(<BranchChoice />);
    expect(await screen.findByText("Branches not loaded.")).toBeTruthy();
    expect(within(screen.getByRole("alert")).getByRole("heading", { name: "Offline" })).toBeTruthy();
    expect(screen.queryByRole("button", { name: /Continue|Select a Branch/ })).toBeNull();
    expect(screen.getByRole("button", { name: "Try Again" })).toBeTruthy();
  });

  it("nobody signed in goes to sign-in", async () => {
    const navigation = watchNavigation();
    renderPage(<BranchChoice />);
    await vi.waitFor(() => expect(navigation.replace).toHaveBeenCalledWith("/sign-in"));
  });
});
