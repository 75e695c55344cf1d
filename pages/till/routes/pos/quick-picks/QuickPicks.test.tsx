import { screen, waitFor, within } from "@testing-library/react";
import { http, HttpResponse } from "msw";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { QuickPick, Session } from "../../../lib/api/types";
import { basketTiming } from "../../../lib/cart";
import { api, useFakeBackEnd } from "../../../lib/test/backEnd";
import type { FakeShell } from "../../../lib/test/fakeShell";
import { makeSession } from "../../../lib/test/fixtures";
import { goOffline, goOnline, paracetamolLine, prepareTill, showSale, storedCart, withCart } from "../../../lib/test/saleScreen";
import { PointOfSale } from "../PointOfSale";

const server = useFakeBackEnd();
let shell: FakeShell;

const pick = (fields: Partial<QuickPick> & Pick<QuickPick, "productId" | "name">): QuickPick => ({
  packId: `${fields.productId}-pk`,
  form: "tablet",
  schedule: "otc",
  department: "medicines",
  priceKobo: 30_000,
  packName: "Strip of 12",
  packUnits: 12,
  availableUnits: 120,
  ...fields,
});

const picks: QuickPick[] = [
  pick({ productId: "q-para", name: "Paracetamol 500mg" }),
  pick({ productId: "q-milo", name: "Milo 400g", form: "tin", department: "groceries", priceKobo: 320_000, packName: "Tin", packUnits: 1 }),
  pick({ productId: "q-coartem", name: "Coartem 20/120mg", schedule: "pom", priceKobo: 290_000, packName: "Strip of 24", packUnits: 24 }),
  pick({ productId: "q-dettol", name: "Dettol 250ml", form: "bottle", department: "household", packName: "Bottle", packUnits: 1, availableUnits: 0 }),
];

/** The business calls its groceries "Food and drink" and paints them blue. */
const settings = {
  departments: [
    { key: "medicines", label: "Medicines", colour: "green", enabled: true },
    { key: "groceries", label: "Food and drink", colour: "blue", enabled: true },
    { key: "household", label: "Household", colour: "blue", enabled: true },
  ],
};

function online(asked: string[] = []) {
  goOnline(
    server,
    http.get(api("/quick-add"), () => {
      asked.push("/quick-add");
      return HttpResponse.json(picks);
    }),
    http.get(api("/organisation/sales-settings"), () => HttpResponse.json(settings)),
  );
}

const tile = (name: RegExp) => screen.getByRole("button", { name });
const onDuty = (): Session => ({ ...makeSession(), onDuty: true });

beforeEach(async () => {
  shell = await prepareTill();
  basketTiming.reset();
});
afterEach(() => vi.restoreAllMocks());

describe("quick picks in the empty cart", () => {
  it("shows the tiles with their departments, Rx, price and pack, and a lock while nobody is on duty", async () => {
    online();
    await showSale(<PointOfSale />);
    const section = await screen.findByRole("region", { name: "Quick picks" });
    expect(within(section).getByText("Scan or search to start")).toBeTruthy();
    const legend = within(section).getByRole("list", { name: "Departments" });
    expect(within(legend).getAllByRole("listitem").map((item) => item.textContent)).toEqual(["medicines", "food and drink", "household"]);
    expect(tile(/Paracetamol 500mg/).textContent).toBe("Paracetamol 500mg₦300 · Strip of 12");
    expect(tile(/Coartem/).textContent).toBe("Coartem 20/120mg₦2,900 · Strip of 24Rx, locked");
    // The settings' colour wins over the table's: groceries drawn in blue.
    expect(tile(/Milo/).getAttribute("style")).toContain("--department-ink: #2f6fde");
  });

  it("shows no lock while a pharmacist is on duty", async () => {
    online();
    await showSale(<PointOfSale />, onDuty());
    expect((await screen.findByRole("button", { name: /Coartem/ })).textContent).toBe("Coartem 20/120mg₦2,900 · Strip of 24Rx");
  });

  it.each([
    ["an over-the-counter pick is added as {name} {form}", makeSession(), /Paracetamol/, { line: "Paracetamol 500mg tablet" }],
    ["a prescription-only pick while nobody is on duty is refused", makeSession(), /Coartem/, { notice: "Coartem 20/120mg needs a pharmacist on duty" }],
    ["a prescription-only pick with a pharmacist on duty is added", onDuty(), /Coartem/, { line: "Coartem 20/120mg tablet" }],
    ["a pick with less than one pack here is not in stock", makeSession(), /Dettol/, { notInStock: "Dettol 250ml not in stock here" }],
  ])("%s", async (_case, session, name, expected) => {
    online();
    // Where else it is does not matter here.
    server.use(http.get(api("/network/where-else"), () => HttpResponse.error()));
    const added = vi.spyOn(basketTiming, "added");
    const { user, box } = await showSale(<PointOfSale />, session);
    await user.click(await screen.findByRole("button", { name }));
    if ("line" in expected) {
      expect(await screen.findByRole("listitem", { name: expected.line })).toBeTruthy();
      expect(added).toHaveBeenCalledWith("quick");
      await waitFor(() => expect(document.activeElement).toBe(box));
    } else if ("notice" in expected) {
      expect(await screen.findByText(expected.notice)).toBeTruthy();
      expect(screen.getByText("prescription-only medicines are locked until a pharmacist signs on", { exact: false })).toBeTruthy();
      expect(storedCart().lines).toEqual([]);
      expect(added).not.toHaveBeenCalled();
    } else if ("notInStock" in expected) {
      expect(await screen.findByRole("dialog", { name: expected.notInStock })).toBeTruthy();
      expect(storedCart().lines).toMatchObject([{ productId: "q-dettol", unavailable: true, name: "Dettol 250ml bottle" }]);
    }
  });
});

describe("the quick picks pop-over", () => {
  it("opens from the search box once the sale has something, adds a pick and closes", async () => {
    online();
    withCart({ lines: [paracetamolLine] });
    const { user, box } = await showSale(<PointOfSale />);
    expect(screen.queryByRole("region", { name: "Quick picks" })).toBeNull();
    await user.click(await screen.findByRole("button", { name: "Quick picks" }));
    const popover = screen.getByRole("dialog", { name: "Quick picks" });
    expect(document.activeElement).toBe(within(popover).getByRole("button", { name: /Paracetamol/ }));
    await user.click(within(popover).getByRole("button", { name: /Milo/ }));
    expect(screen.queryByRole("dialog", { name: "Quick picks" })).toBeNull();
    expect(await screen.findByRole("listitem", { name: "Milo 400g tin" })).toBeTruthy();
    await waitFor(() => expect(document.activeElement).toBe(box));
  });

  it("closes on Escape with the focus back in the search box", async () => {
    online();
    withCart({ lines: [paracetamolLine] });
    const { user, box } = await showSale(<PointOfSale />);
    await user.click(await screen.findByRole("button", { name: "Quick picks" }));
    await user.keyboard("{Escape}");
    expect(screen.queryByRole("dialog", { name: "Quick picks" })).toBeNull();
    await waitFor(() => expect(document.activeElement).toBe(box));
  });
});

describe("offline", () => {
  it.each([
    ["an empty cart", null],
    ["a sale with something", paracetamolLine],
  ])("%s shows no quick picks and asks for none", async (_case, line) => {
    goOffline(server, shell);
    const asked: string[] = [];
    server.use(
      http.get(api("/quick-add"), () => {
        asked.push("/quick-add");
        return HttpResponse.error();
      }),
    );
    if (line) withCart({ lines: [line] });
    await showSale(<PointOfSale />);
    if (!line) expect(screen.getByText("Scan or search to start")).toBeTruthy();
    expect(screen.queryByText("Quick picks")).toBeNull();
    expect(screen.queryByRole("button", { name: "Quick picks" })).toBeNull();
    expect(asked).toEqual([]);
  });
});
