import { screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { http, HttpResponse } from "msw";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import * as priming from "../../lib/offline/primeOfflineCache";
import { sessionKey } from "../../lib/session/sessionStore";
import { api, useFakeBackEnd } from "../../lib/test/backEnd";
import { installFakeShell } from "../../lib/test/fakeShell";
import { makeSession } from "../../lib/test/fixtures";
import { renderPage, watchNavigation } from "../../lib/test/renderPage";
import type { PatientRow } from "../../lib/api/types";
import { pagerItems, PatientsList } from "./PatientsList";

const server = useFakeBackEnd();

function patient(n: number): Omit<PatientRow, "balance"> & { balanceKobo: number } {
  return {
    id: `P-${10230 + n}`,
    recordId: `rec-${n}`,
    name: `Patient ${n}`,
    sex: "F",
    age: 30 + n,
    isChild: false,
    phoneMasked: "0803 *** 4411",
    insurance: { kind: "self", provider: null },
    hmo: null,
    allergies: [],
    allergiesNoneKnown: true,
    erased: false,
    erasedAt: null,
    lastVisit: null,
    activePrescriptions: 0,
    repeatDue: false,
    balanceKobo: 0,
  };
}

const counts = { all: 1717, balance: 3, repeat: 2, hmo: 5, no_hmo: 12 };

/** A back end with `total` patients, paged as the real one pages; records each query. */
function serve(total: number, rows = Array.from({ length: total }, (_, i) => patient(i + 1))) {
  const asked: URLSearchParams[] = [];
  server.use(
    http.get(api("/patients"), ({ request }) => {
      const query = new URL(request.url).searchParams;
      asked.push(query);
      const page = Number(query.get("page"));
      const size = Number(query.get("pageSize"));
      return HttpResponse.json({ items: rows.slice((page - 1) * size, page * size), total, counts });
    }),
  );
  return asked;
}

const openAt = (address: string) => window.history.replaceState(null, "", address);
const pressed = () => within(screen.getByRole("group", { name: "Filter patients" })).queryAllByRole("button", { pressed: true });
const bodyRows = () => screen.getAllByRole("row").filter((row) => row.getAttribute("aria-label")?.startsWith("Open "));

beforeEach(() => {
  installFakeShell();
  vi.spyOn(priming, "primeOfflineCache").mockResolvedValue();
  vi.spyOn(navigator, "onLine", "get").mockReturnValue(true);
  localStorage.setItem(sessionKey, JSON.stringify({ session: makeSession(), locked: false }));
});
afterEach(() => {
  vi.restoreAllMocks();
  openAt("/");
});

describe("the address", () => {
  it.each([
    { address: "/patients?tab=insured", sentTab: "insured", sentPage: "1", pressedTab: [] },
    { address: "/patients?tab=other", sentTab: "all", sentPage: "1", pressedTab: ["All"] },
    { address: "/patients?tab=balance", sentTab: "balance", sentPage: "1", pressedTab: ["With Balance (3)"] },
    { address: "/patients?page=0", sentTab: "all", sentPage: "1", pressedTab: ["All"] },
    { address: "/patients?page=two", sentTab: "all", sentPage: "1", pressedTab: ["All"] },
    { address: "/patients?page=2", sentTab: "all", sentPage: "2", pressedTab: ["All"] },
  ])("$address asks for tab $sentTab, page $sentPage", async ({ address, sentTab, sentPage, pressedTab }) => {
    const asked = serve(17);
    openAt(address);
    renderPage(<PatientsList />);
    await screen.findByText("1,717 patients at this branch");
    expect(asked[0]?.get("tab")).toBe(sentTab);
    expect(asked[0]?.get("page")).toBe(sentPage);
    expect(asked[0]?.get("pageSize")).toBe("8");
    expect(pressed().map((button) => button.textContent)).toEqual(pressedTab);
  });

  it("writes the tab and page back without a new history entry; all and page 1 are left out", async () => {
    serve(17);
    openAt("/patients?page=2");
    const before = window.history.length;
    renderPage(<PatientsList />);
    await screen.findByText("Showing: 8 out of 17 results");
    await userEvent.click(screen.getByRole("button", { name: "Repeat Due (2)" }));
    expect(window.location.search).toBe("?tab=repeat");
    await userEvent.click(screen.getByRole("button", { name: "All" }));
    expect(window.location.search).toBe("");
    expect(window.history.length).toBe(before);
  });
});

describe("pages", () => {
  it.each([
    { page: 1, shown: 8, first: "Patient 1" },
    { page: 2, shown: 8, first: "Patient 9" },
    { page: 3, shown: 1, first: "Patient 17" },
  ])("17 patients: page $page shows $shown rows from $first", async ({ page, shown, first }) => {
    serve(17);
    openAt(page === 1 ? "/patients" : `/patients?page=${page}`);
    renderPage(<PatientsList />);
    expect(await screen.findByText(`Showing: ${shown} out of 17 results`)).toBeTruthy();
    expect(bodyRows()).toHaveLength(shown);
    expect(bodyRows()[0]?.getAttribute("aria-label")).toBe(`Open ${first}, P-${10230 + Number(first.split(" ")[1])}`);
    expect((screen.getByRole("button", { name: "Prev" }) as HTMLButtonElement).disabled).toBe(page === 1);
    expect((screen.getByRole("button", { name: "Next" }) as HTMLButtonElement).disabled).toBe(page === 3);
  });

  it.each([
    { current: 1, last: 1, items: [1] },
    { current: 1, last: 3, items: [1, 2, 3] },
    { current: 5, last: 10, items: [1, "gap", 4, 5, 6, "gap", 10] },
    { current: 1, last: 10, items: [1, 2, "gap", 10] },
    { current: 10, last: 10, items: [1, "gap", 9, 10] },
  ])("page $current of $last numbers $items", ({ current, last, items }) => {
    expect(pagerItems(current, last)).toEqual(items);
  });

  it("typing a search on a later page goes back to page 1 and searches", async () => {
    const asked = serve(17);
    openAt("/patients?page=3");
    renderPage(<PatientsList />);
    await screen.findByText("Showing: 1 out of 17 results");
    await userEvent.type(screen.getByRole("searchbox", { name: "Search patients by name, ID or phone" }), "a");
    await vi.waitFor(() => expect(asked.at(-1)?.get("search")).toBe("a"));
    expect(asked.at(-1)?.get("page")).toBe("1");
    expect(window.location.search).toBe("");
  });

  it("Ctrl+F anywhere on the page puts the cursor in the search", async () => {
    serve(3);
    openAt("/patients");
    renderPage(<PatientsList />);
    await screen.findByText("Showing: 3 out of 3 results");
    await userEvent.keyboard("{Control>}f{/Control}");
    expect(document.activeElement).toBe(screen.getByRole("searchbox"));
  });
});

describe("rows", () => {
  it("shows a child with a guardian’s phone, an HMO, allergies and a balance, and opens on Enter", async () => {
    const row = {
      ...patient(1),
      id: "P-10/31",
      name: "Tobi Ade",
      isChild: true,
      age: 7,
      hmo: { name: "Hygeia HMO", plan: "Gold" },
      allergies: ["Penicillin", "Sulfa"],
      allergiesNoneKnown: false,
      activePrescriptions: 2,
      repeatDue: true,
      balanceKobo: 350000,
    };
    serve(1, [row]);
    openAt("/patients");
    const navigation = watchNavigation();
    renderPage(<PatientsList />);
    const line = await screen.findByRole("row", { name: "Open Tobi Ade, P-10/31" });
    expect([...line.querySelectorAll("td")].map((cell) => cell.textContent)).toEqual([
      "Tobi AdeF · 7 · P-10/31 · child",
      "Guardian 0803 *** 4411",
      "Hygeia · Gold",
      "Penicillin, Sulfa",
      "—",
      "2 · repeat due",
      "₦3,500",
    ]);
    line.focus();
    await userEvent.keyboard("{Enter}");
    expect(navigation.push).toHaveBeenCalledWith("/patients/P-10%2F31");
  });

  it.each([
    { allergies: [], allergiesNoneKnown: true, text: "None known" },
    { allergies: [], allergiesNoneKnown: false, text: "Not asked" },
  ])("allergies $text", async ({ allergies, allergiesNoneKnown, text }) => {
    serve(1, [{ ...patient(1), allergies, allergiesNoneKnown }]);
    openAt("/patients");
    renderPage(<PatientsList />);
    const line = await screen.findByRole("row", { name: "Open Patient 1, P-10231" });
    expect(within(line).getByText(text)).toBeTruthy();
  });
});

describe("empty lists", () => {
  it.each([
    { address: "/patients", search: "", title: "No patient has been created.", action: "Add Patient" },
    { address: "/patients?tab=repeat", search: "", title: "No patient is in this list.", action: "Show All Patients" },
    { address: "/patients", search: "zz", title: "No patient matches “zz”", action: "Clear Search" },
  ])("$title", async ({ address, search, title, action }) => {
    serve(0);
    openAt(address);
    renderPage(<PatientsList />);
    if (search) {
      await screen.findByText("No patient has been created.");
      await userEvent.type(screen.getByRole("searchbox"), search);
    }
    expect(await screen.findByRole("heading", { name: title })).toBeTruthy();
    expect(screen.getAllByText(action).length).toBeGreaterThan(0);
    expect(screen.queryByText(/^Showing:/)).toBeNull();
  });
});

describe("failures", () => {
  it("offline: the heading, the failure line and the offline panel, no rows and no pager", async () => {
    vi.spyOn(navigator, "onLine", "get").mockReturnValue(false);
    server.use(http.get(api("/patients"), () => HttpResponse.error()));
    openAt("/patients");
    renderPage(<PatientsList />);
    expect(await screen.findByText("Couldn’t load the patient list")).toBeTruthy();
    expect(screen.getByRole("heading", { name: "Patients" })).toBeTruthy();
    expect(within(screen.getByRole("alert")).getByRole("heading", { name: "Offline" })).toBeTruthy();
    expect(screen.queryByRole("table")).toBeNull();
    expect(screen.queryByRole("navigation", { name: "Pages" })).toBeNull();
  });

  it("another failure shows its message, and Try Again loads the list", async () => {
    let fail = true;
    server.use(
      http.get(api("/patients"), () =>
        fail
          ? HttpResponse.json({ code: "no_branch", message: "Choose the branch you work at today first." }, { status: 409 })
          : HttpResponse.json({ items: [patient(1)], total: 1, counts }),
      ),
    );
    openAt("/patients");
    renderPage(<PatientsList />);
    expect(await screen.findByText("Choose the branch you work at today first.")).toBeTruthy();
    fail = false;
    await userEvent.click(screen.getByRole("button", { name: "Try Again" }));
    expect(await screen.findByText("Showing: 1 out of 1 results")).toBeTruthy();
  });
});
