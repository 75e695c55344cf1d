import { screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { http, HttpResponse } from "msw";
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { Product } from "../api/types";
import { sessionStore } from "../session/sessionStore";
import { api, useFakeBackEnd } from "../test/backEnd";
import { installFakeShell } from "../test/fakeShell";
import { makeSession } from "../test/fixtures";
import { renderPage } from "../test/renderPage";
import { forgetPriceIndexes } from "./offlineProducts";
import { ProductSearchBox, type ProductSearchBoxProps } from "./ProductSearchBox";
import { priceList, product, strip } from "./testProducts";
import type { FoundProduct } from "./types";

const server = useFakeBackEnd();

beforeEach(() => {
  forgetPriceIndexes();
  const shell = installFakeShell();
  shell.stores.cache.set("prices:br-ikeja", priceList);
  sessionStore.signIn(makeSession(), false);
});

const found = (id: string, fields: Partial<FoundProduct> = {}): FoundProduct => {
  const { stock: _stock, ...rest } = product(id, fields as Partial<Product>);
  return { availableUnits: 24, ...rest, ...fields };
};

function answerSearch(answer: (search: string) => Response) {
  const asked: string[] = [];
  server.use(
    http.get(api("/products"), ({ request }) => {
      const search = new URL(request.url).searchParams.get("search") ?? "";
      asked.push(search);
      return answer(search);
    }),
  );
  return asked;
}

function renderBox(props: Partial<ProductSearchBoxProps> = {}) {
  const onPick = vi.fn();
  renderPage(<ProductSearchBox onPick={onPick} {...props} />);
  return { onPick, box: screen.getByRole("combobox", { name: "Product search" }), user: userEvent.setup() };
}

const offline = () => HttpResponse.error();

describe("name search", () => {
  it("lists the back end's results, moves the highlight without wrapping, and picks with Enter", async () => {
    answerSearch(() => HttpResponse.json([found("p-1", { genericName: "Amoxicillin" }), found("p-2", { genericName: "Ampicillin" })]));
    const { onPick, box, user } = renderBox();
    await user.type(box, "am");
    const options = await screen.findAllByRole("option");
    expect(options).toHaveLength(2);
    expect(options[0]?.getAttribute("aria-selected")).toBe("true");
    await user.keyboard("{ArrowDown}{ArrowDown}{ArrowDown}");
    expect(screen.getAllByRole("option")[1]?.getAttribute("aria-selected")).toBe("true");
    await user.keyboard("{ArrowUp}{ArrowUp}{ArrowUp}{ArrowDown}{Enter}");
    expect(onPick).toHaveBeenCalledWith(expect.objectContaining({ id: "p-2" }), "search");
    expect((box as HTMLInputElement).value).toBe("");
    expect(screen.queryByRole("listbox")).toBeNull();
  });

  it("searches the cached price list of the session's branch when the back end cannot be reached", async () => {
    answerSearch(offline);
    const { onPick, user } = renderBox();
    await user.type(screen.getByRole("combobox"), "emzor");
    await user.click(await screen.findByRole("option", { name: /Paracetamol 500mg tablet/ }));
    expect(onPick).toHaveBeenCalledWith(expect.objectContaining({ id: "p-para", availableUnits: 156 }), "search");
  });

  it.each([
    ["no match", () => HttpResponse.json([]), "No product matches “zzz”. Check the spelling, or scan the barcode."],
    ["a failure other than offline", () => HttpResponse.json({ code: "no_branch", message: "x" }, { status: 409 }), null],
  ])("%s", async (_, answer, message) => {
    const asked = answerSearch(answer);
    const { user, box } = renderBox();
    await user.type(box, "zzz");
    await waitFor(() => expect(asked).toContain("zzz"));
    if (message) expect(await screen.findByText(message)).toBeTruthy();
    else await waitFor(() => expect(screen.queryByRole("listbox")).toBeNull());
    expect(screen.queryByRole("option")).toBeNull();
  });

  it("does not search below two characters, and closes on Escape", async () => {
    const asked = answerSearch(() => HttpResponse.json([found("p-1")]));
    const { user, box } = renderBox();
    await user.type(box, "p");
    expect(asked).toEqual([]);
    await user.type(box, "a");
    expect(await screen.findByRole("option")).toBeTruthy();
    await user.keyboard("{Escape}");
    expect(screen.queryByRole("listbox")).toBeNull();
  });
});

describe("Enter on a scan", () => {
  it.each([
    ["one product: picked as a scan", [found("p-1")], { pick: "p-1" }],
    ["no product, with a quick add: handed over", [], { unknown: "06151100012345" }],
    ["two products", [found("p-1"), found("p-2")], { message: true }],
  ])("online, %s", async (_, answer, expected) => {
    const asked = answerSearch(() => HttpResponse.json(answer));
    const onUnknownBarcode = vi.fn();
    const { onPick, box, user } = renderBox({ onUnknownBarcode: "unknown" in expected ? onUnknownBarcode : undefined });
    await user.type(box, "]C16151100012345{Enter}");
    // The barcode read goes with the pick: it may name one of the product's packs.
    if ("pick" in expected) await waitFor(() => expect(onPick).toHaveBeenCalledWith(expect.objectContaining({ id: expected.pick }), "scan", "06151100012345"));
    if ("unknown" in expected) await waitFor(() => expect(onUnknownBarcode).toHaveBeenCalledWith(expected.unknown));
    if ("message" in expected) {
      expect((await screen.findByRole("alert")).textContent).toContain("No product has the barcode 06151100012345. Search by name, or add the product.");
      expect(onPick).not.toHaveBeenCalled();
    } else expect((box as HTMLInputElement).value).toBe("");
    // The full scan went to the back end only as a barcode lookup, never as a name search.
    expect(asked.at(-1)).toBe("6151100012345");
    expect(asked).not.toContain("]C16151100012345");
  });

  it.each([
    ["a GS1 element string is looked up by its GTIN", "(01)06151100012345(17)271231(10)AB12", "p-para", "scan", "06151100012345"],
    ["a barcode as printed is looked up", "6151100012345", "p-para", "scan", "06151100012345"],
    // 11 digits are no scan: the name search finds it in the cached list as a barcode, and Enter picks that row.
    ["11 digits are searched, then picked from the list", "61511000999", "p-coartem", "search", undefined],
  ])("offline, %s", async (_, text, id, source, gtin) => {
    answerSearch(offline);
    const { onPick, box, user } = renderBox();
    await user.type(box, text);
    if (source === "search") await screen.findByRole("option");
    await user.keyboard("{Enter}");
    await waitFor(() => expect(onPick).toHaveBeenCalledWith(expect.objectContaining({ id }), source, ...(gtin ? [gtin] : [])));
  });

  it("offline, a barcode two products share shows the message until the text changes", async () => {
    answerSearch(offline);
    const { onPick, box, user } = renderBox();
    await user.type(box, "6151100077777{Enter}");
    expect((await screen.findByRole("alert")).textContent).toContain("No product has the barcode 06151100077777.");
    expect(onPick).not.toHaveBeenCalled();
    await user.type(box, "{Backspace}");
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it.each([
    ["sh-ab12-3", "SH-AB12-3"],
    ["to-1042", "TO-1042"],
  ])("a reference %s goes to onReference as %s", async (text, expected) => {
    answerSearch(() => HttpResponse.json([]));
    const onReference = vi.fn();
    const { box, user, onPick } = renderBox({ onReference });
    await user.type(box, `${text}{Enter}`);
    expect(onReference).toHaveBeenCalledWith(expected);
    expect(onPick).not.toHaveBeenCalled();
    expect((box as HTMLInputElement).value).toBe("");
  });
});

describe("result rows", () => {
  it.each([
    [
      "in stock, till layout",
      found("p-1", {
        brand: "Emzor",
        availableUnits: 30,
        packs: [{ id: "tab", name: "Tablet", units: 1, canSell: false }, strip("p-1-strip")],
      }),
      { tillLayout: true },
      ["Paracetamol 500mg tablet", "Emzor · OTC", "₦250 / strip of 12", "2 strips of 12 6 tablets here"],
    ],
    [
      "out of stock here, till layout",
      found("p-1", { availableUnits: 0, elsewhere: { bucketLabel: "1–10", branchName: "Lekki Phase 1 Branch" } }),
      { tillLayout: true },
      ["None here", "1–10 at Lekki Phase 1", "Find in network"],
    ],
    ["a locked POM", found("p-1", { schedule: "pom" }), { tillLayout: true, pomLocked: true }, ["No pharmacist on duty", "POM"]],
    [
      "a controlled drug that needs a prescription",
      found("p-1", { schedule: "cd" }),
      { tillLayout: true, cdNeedsPrescription: true },
      ["Prescription required", "Dispensed from the queue"],
    ],
    ["a discontinued product", found("p-1", { status: "discontinued", availableUnits: 0 }), {}, ["OTC · Discontinued", "None here"]],
  ])("%s", async (_, row, props, texts) => {
    answerSearch(() => HttpResponse.json([row]));
    const { box, user } = renderBox(props);
    await user.type(box, "pa");
    const option = await screen.findByRole("option");
    for (const text of texts) expect(within(option).getByText(text, { exact: false })).toBeTruthy();
  });

  it("the shortcut key focuses the box", async () => {
    answerSearch(() => HttpResponse.json([]));
    const { box, user } = renderBox({ shortcut: "F2" });
    expect(document.activeElement).not.toBe(box);
    await user.keyboard("{F2}");
    expect(document.activeElement).toBe(box);
  });
});
