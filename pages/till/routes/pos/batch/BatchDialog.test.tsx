import { screen, waitFor, within } from "@testing-library/react";
import { http, HttpResponse } from "msw";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { BatchInStock } from "../../../lib/api/types";
import { api, useFakeBackEnd } from "../../../lib/test/backEnd";
import type { FakeShell } from "../../../lib/test/fakeShell";
import { goOffline, goOnline, paracetamolLine, prepareTill, showSale, storedCart, withCart } from "../../../lib/test/saleScreen";
import { PointOfSale } from "../PointOfSale";
import { canUseBatch, damagedReason, expiryText, longerExpiryReason, offeredBatches, otherReason, reasonFromStored, reasonText } from "./batchRules";

const server = useFakeBackEnd();
let shell: FakeShell;

const batch = (batchId: string, expiresOn: string, qty: number, fields: Partial<BatchInStock> = {}): BatchInStock => ({
  batchId,
  batchNumber: batchId.toUpperCase(),
  expiresOn,
  locationId: "l-front",
  locationName: "Front shop",
  qty,
  state: "available",
  ...fields,
});

// Strips of 12: B0 has less than a strip, X1 is expired, B1 is the earliest, B2 and B3 later.
const stock = [
  batch("b0", "2025-08-31", 11),
  batch("x1", "2025-01-31", 48, { state: "expired" }),
  batch("b1", "2026-01-31", 36),
  batch("b2", "2027-09-30", 120, { locationId: "l-store", locationName: "Store room" }),
  batch("b3", "2999-12-31", 24),
];

beforeEach(async () => {
  shell = await prepareTill();
});
afterEach(() => vi.restoreAllMocks());

describe("batch rules", () => {
  it("offers the available batches that hold a whole pack, in the order given", () => {
    expect(offeredBatches(stock, 12).map((b) => b.batchId)).toEqual(["b1", "b2", "b3"]);
    expect(offeredBatches(stock, 1).map((b) => b.batchId)).toEqual(["b0", "b1", "b2", "b3"]);
  });

  it.each([
    ["the suggested batch, even with a reason", "b1", "Customer asked for a longer expiry", false],
    ["a later batch without a reason", "b2", "", false],
    ["a later batch with a reason of 2 characters", "b2", " ab ", false],
    ["a later batch with a reason of 3 characters", "b2", "abc", true],
    ["nothing selected", undefined, "Customer asked for a longer expiry", false],
  ])("using %s: %s", (_case, selected, reason, usable) => {
    expect(canUseBatch(selected, "b1", reason)).toBe(usable);
  });

  it.each([
    [longerExpiryReason, "", longerExpiryReason],
    [damagedReason, "typed but not used", damagedReason],
    [otherReason, "  Pharmacist asked  ", "Pharmacist asked"],
    [null, "typed", ""],
  ] as const)("the logged reason for %s", (choice, typed, logged) => {
    expect(reasonText(choice, typed)).toBe(logged);
    if (logged) expect(reasonText(reasonFromStored(logged).choice, reasonFromStored(logged).typed)).toBe(logged);
  });

  it("shows a date, or No expiry", () => {
    expect(expiryText("2027-09-30")).toMatch(/^30 Sept? 2027$/);
    expect(expiryText("2999-12-31")).toBe("No expiry");
  });
});

describe("choosing a batch on a line", () => {
  function serveStock() {
    const asked: string[] = [];
    goOnline(
      server,
      http.get(api("/products/:id/stock"), ({ params, request }) => {
        asked.push(`${String(params.id)}?${new URL(request.url).searchParams}`);
        return HttpResponse.json(stock);
      }),
    );
    return asked;
  }

  it("lists the batches, asks why not the earliest, and keeps the chosen batch and reason on the line", async () => {
    const asked = serveStock();
    withCart({ lines: [{ ...paracetamolLine, qty: 2 }] });
    const { user, box } = await showSale(<PointOfSale />);
    const line = await screen.findByRole("listitem", { name: "Paracetamol 500mg tablet" });
    expect(await within(line).findByText("Earliest expiry")).toBeTruthy();
    await user.click(within(line).getByRole("button", { name: "Change Batch of Paracetamol 500mg tablet" }));

    const dialog = await screen.findByRole("dialog", { name: "Choose a Batch · Paracetamol 500mg tablet" });
    const rows = await within(dialog).findAllByRole("row");
    expect(rows.map((row) => row.textContent)).toEqual([
      "BatchExpiresLocationOn Hand",
      `B1Earliest expiry${expiryText("2026-01-31")}Front shop3`,
      `B2${expiryText("2027-09-30")}Store room10`,
      "B3No expiryFront shop2",
    ]);
    expect(asked).toEqual(["p-para?branchId=br-ikeja"]);
    // The selection starts on the suggested batch: nothing to use yet, and no question.
    expect((within(dialog).getByRole("radio", { name: "Batch B1" }) as HTMLInputElement).checked).toBe(true);
    const use = () => within(dialog).getByRole("button", { name: /^(Use Batch|Select a Later Batch)/ }) as HTMLButtonElement;
    expect(use().textContent).toBe("Select a Later Batch");
    expect(use().disabled).toBe(true);
    expect(within(dialog).queryByText("Why not B1?")).toBeNull();

    await user.click(within(dialog).getByRole("radio", { name: "Batch B2" }));
    expect(within(dialog).getByText("Why not B1?")).toBeTruthy();
    expect(use().textContent).toBe("Use Batch B2");
    expect(use().disabled).toBe(true);
    await user.click(within(dialog).getByRole("radio", { name: damagedReason }));
    expect(within(dialog).getByText("Inform the pharmacist so it can be checked.")).toBeTruthy();
    await user.click(within(dialog).getByRole("radio", { name: otherReason }));
    await user.type(within(dialog).getByRole("textbox", { name: "Reason" }), "ab");
    expect(use().disabled).toBe(true);
    await user.type(within(dialog).getByRole("textbox", { name: "Reason" }), "c{Enter}");

    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(within(line).getByText("Chosen · abc")).toBeTruthy();
    expect(within(line).getByText(/batch B2, exp 09\/2027/)).toBeTruthy();
    expect(storedCart().lines[0]!.batch).toEqual({ batchId: "b2", batchNumber: "B2", expiresOn: "2027-09-30", locationId: "l-store", reason: "abc" });
    await waitFor(() => expect(document.activeElement).toBe(box));

    // Reopened, the dialog starts on the chosen batch and its reason; Keep goes back to the earliest.
    await user.click(within(line).getByRole("button", { name: "Change Batch of Paracetamol 500mg tablet" }));
    const again = await screen.findByRole("dialog", { name: "Choose a Batch · Paracetamol 500mg tablet" });
    expect((await within(again).findByRole("radio", { name: "Batch B2" }) as HTMLInputElement).checked).toBe(true);
    expect((within(again).getByRole("textbox", { name: "Reason" }) as HTMLInputElement).value).toBe("abc");
    await user.click(within(again).getByRole("button", { name: "Keep B1" }));
    expect(storedCart().lines[0]!.batch).toBeUndefined();
    expect(await within(line).findByText("Earliest expiry")).toBeTruthy();
  });

  it("offline shows the load-error panel instead of the batches", async () => {
    goOffline(server, shell);
    withCart({ lines: [paracetamolLine] });
    const { user } = await showSale(<PointOfSale />);
    const line = await screen.findByRole("listitem", { name: "Paracetamol 500mg tablet" });
    await user.click(within(line).getByRole("button", { name: "Change Batch of Paracetamol 500mg tablet" }));
    const dialog = await screen.findByRole("dialog", { name: "Choose a Batch · Paracetamol 500mg tablet" });
    expect(within(dialog).getByRole("heading", { name: "Offline" })).toBeTruthy();
    expect(within(dialog).queryByRole("table")).toBeNull();
    await user.keyboard("{Escape}");
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});
