import { screen, waitFor, within } from "@testing-library/react";
import { http, HttpResponse } from "msw";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ApiError } from "../../../lib/api/ApiError";
import { api, useFakeBackEnd } from "../../../lib/test/backEnd";
import type { FakeShell } from "../../../lib/test/fakeShell";
import { goOffline, goOnline, prepareTill, showSale, storedCart } from "../../../lib/test/saleScreen";
import { PointOfSale } from "../PointOfSale";
import { pinFailureText } from "../saleTexts";
import { addButtonText, firstUnmetRule, readPrice, taxHint, type QuickAddEntry } from "./quickAddRules";

const server = useFakeBackEnd();
let shell: FakeShell;

describe("the quick-add rules", () => {
  const complete: QuickAddEntry = { name: "Zobo drink 50cl", department: "groceries", priceText: "1,350", managerId: "u-ngozi", pin: "4321" };
  it.each([
    ["a name under 2 characters", { name: " Z " }, "Enter the product name as on the pack."],
    ["the name before anything else", { name: "", department: null, priceText: "" }, "Enter the product name as on the pack."],
    ["no department", { department: null }, "Select a department."],
    ["no price", { priceText: "" }, "Enter the price."],
    ["a price that is no amount", { priceText: "1..3" }, "Enter the price."],
    ["a price of nothing", { priceText: "0" }, "Enter the price."],
    ["no manager", { managerId: null }, "Select the manager approving the price."],
    ["a PIN of 3 digits", { pin: "432" }, "Ask Ngozi to enter their PIN."],
    ["a PIN of 7 digits", { pin: "4321000" }, "Ask Ngozi to enter their PIN."],
    ["everything in place", {}, null],
  ])("%s", (_case, change, rule) => {
    expect(firstUnmetRule({ ...complete, ...change }, "Ngozi")).toBe(rule);
  });

  it.each([
    ["", { priceKobo: null, error: null }, "Add with Manager PIN"],
    ["₦1,350", { priceKobo: 135_000, error: null }, "Add with Manager PIN · ₦1,350"],
    ["12.5", { priceKobo: 1_250, error: null }, "Add with Manager PIN · ₦13"],
    ["1..3", { priceKobo: null, error: "Enter a price, like 1,350" }, "Add with Manager PIN"],
    ["-5", { priceKobo: null, error: "Enter a price, like 1,350" }, "Add with Manager PIN"],
  ])("the price %j", (text, price, button) => {
    expect(readPrice(text)).toEqual(price);
    expect(addButtonText(price.priceKobo)).toBe(button);
  });

  it.each([
    [{ label: "Household", usualTax: "vat_7_5" }, "Tax: VAT 7.5% (Household usual). Change it later on the product."],
    [{ label: "Groceries", usualTax: "exempt" }, "Tax: VAT exempt (Groceries usual). Change it later on the product."],
    [{ label: "Other", usualTax: null }, "Tax: chosen on the product. Change it later on the product."],
  ])("the tax hint of %o", (department, hint) => {
    expect(taxHint(department)).toBe(hint);
  });

  it.each([
    [new ApiError("bad_pin", "Wrong PIN", { attemptsLeft: 2 }), "Incorrect PIN. 2 attempts remaining before lockout."],
    [new ApiError("bad_pin", "Wrong PIN", { attemptsLeft: 1 }), "Incorrect PIN. 1 attempt remaining before lockout."],
    [new ApiError("bad_pin", "Wrong PIN"), "Incorrect PIN."],
    [new ApiError("barcode_exists", "That barcode is already Milo 400g."), "That barcode is already Milo 400g."],
    ["not an error", "Action failed. Try again."],
  ])("a refusal %#", (error, text) => {
    expect(pinFailureText(error)).toBe(text);
  });
});

const settings = {
  departments: [
    { key: "medicines", label: "Medicines", enabled: true, usualTax: "exempt" },
    { key: "groceries", label: "Groceries", enabled: true, usualTax: "exempt" },
    { key: "cosmetics", label: "Cosmetics and personal care", enabled: false, usualTax: "vat_7_5" },
    { key: "baby", label: "Baby and mother", enabled: true, usualTax: "exempt" },
    { key: "household", label: "Home", enabled: true, usualTax: "vat_7_5" },
    { key: "other", label: "Other", enabled: true },
  ],
};

const staff = [
  { id: "u-ada", name: "Ada Obi", initials: "AO", roleLabel: "Cashier" },
  { id: "u-ngozi", name: "Pharm. Ngozi Eze", initials: "NE", roleLabel: "Branch manager" },
];

const unknownBarcode = "4006381333931";

function online(sent: unknown[]) {
  goOnline(
    server,
    http.get(api("/products"), () => HttpResponse.json([])),
    http.get(api("/quick-add"), () => HttpResponse.json([])),
    http.get(api("/organisation/sales-settings"), () => HttpResponse.json(settings)),
    http.get(api("/branches/br-ikeja/till-staff"), () => HttpResponse.json(staff)),
    http.post(api("/sales/quick-add"), async ({ request }) => {
      const body = (await request.json()) as { managerPin: string; name: string; priceKobo: number; department: string };
      sent.push(body);
      if (body.managerPin === "1111") return HttpResponse.json({ code: "bad_pin", message: "Wrong PIN", details: { attemptsLeft: 2 } }, { status: 422 });
      return HttpResponse.json(
        {
          id: "prd-q1",
          genericName: body.name,
          strength: "",
          form: "",
          schedule: "otc",
          department: body.department,
          status: "active",
          detailsToFinish: true,
          packs: [{ id: "prd-q1-pk", name: "Each", units: 1, canSell: true, price: { priceKobo: body.priceKobo } }],
          availableUnits: 0,
          approvedBy: { id: "u-ngozi", name: "Pharm. Ngozi Eze" },
        },
        { status: 201 },
      );
    }),
  );
}

beforeEach(async () => {
  shell = await prepareTill();
});
afterEach(() => vi.restoreAllMocks());

describe("quick add of an unknown barcode", () => {
  it("online: a manager's PIN adds the product to the sale, marked Details to finish", async () => {
    const sent: unknown[] = [];
    online(sent);
    const { user, box } = await showSale(<PointOfSale />);
    await user.type(box, `${unknownBarcode}{Enter}`);
    const dialog = await screen.findByRole("dialog", { name: "Barcode not recognised" });
    expect(within(dialog).getByText("04006381333931 · scanned just now. Add it to continue the sale.")).toBeTruthy();
    const add = () => within(dialog).getByRole("button", { name: /^Add with Manager PIN/ }) as HTMLButtonElement;
    const rule = (text: string) => expect(within(dialog).getByText(text)).toBeTruthy();

    rule("Enter the product name as on the pack.");
    expect(add().disabled).toBe(true);
    await user.type(within(dialog).getByLabelText("Product name, as on the pack"), "Zobo drink 50cl");
    rule("Select a department.");
    // Enabled departments only, never medicines; the settings' labels.
    const departments = within(within(dialog).getByRole("group", { name: "Department" })).getAllByRole("radio");
    expect(departments.map((radio) => radio.closest("label")?.textContent)).toEqual(["Groceries", "Baby and mother", "Home", "Other"]);
    await user.click(within(dialog).getByRole("radio", { name: "Home" }));
    rule("Enter the price.");
    expect(within(dialog).getByText("Tax: VAT 7.5% (Home usual). Change it later on the product.")).toBeTruthy();
    await user.type(within(dialog).getByLabelText("Price"), "1,350");
    expect(add().textContent).toBe("Add with Manager PIN · ₦1,350");
    rule("Select the manager approving the price.");
    const managers = within(dialog).getByLabelText("Manager approving the price");
    expect(within(managers).getAllByRole("option").map((option) => option.textContent)).toEqual(["Select a manager", "Pharm. Ngozi Eze · Branch manager"]);
    await user.selectOptions(managers, "u-ngozi");
    rule("Ask Ngozi to enter their PIN.");

    await user.type(within(dialog).getByLabelText("Ngozi’s PIN"), "1111{Enter}");
    expect((await within(dialog).findByRole("alert")).textContent).toBe("Incorrect PIN. 2 attempts remaining before lockout.");
    expect((within(dialog).getByLabelText("Ngozi’s PIN") as HTMLInputElement).value).toBe("");
    expect(storedCart().lines).toEqual([]);

    await user.type(within(dialog).getByLabelText("Ngozi’s PIN"), "4321");
    await user.click(add());
    expect(await screen.findByText("Zobo drink 50cl added")).toBeTruthy();
    expect(screen.getByText("— approved by Pharm. Ngozi Eze; a to-do is created to complete its details", { exact: false })).toBeTruthy();
    expect(screen.queryByRole("dialog", { name: "Barcode not recognised" })).toBeNull();
    const line = await screen.findByRole("listitem", { name: "Zobo drink 50cl" });
    expect(within(line).getByText("Details to finish")).toBeTruthy();
    expect(storedCart().lines).toMatchObject([{ productId: "prd-q1", packId: "prd-q1-pk", packUnits: 1, unitPriceKobo: 135_000, detailsToFinish: true, department: "household" }]);
    expect(sent.at(-1)).toEqual({
      gtin: "04006381333931",
      name: "Zobo drink 50cl",
      department: "household",
      priceKobo: 135_000,
      managerId: "u-ngozi",
      managerPin: "4321",
    });
    await waitFor(() => expect(document.activeElement).toBe(box));
  });

  it("offline: the form shows disabled with why, and cannot be sent", async () => {
    goOffline(server, shell);
    const { user, box } = await showSale(<PointOfSale />);
    await user.type(box, `${unknownBarcode}{Enter}`);
    const dialog = await screen.findByRole("dialog", { name: "Barcode not recognised" });
    for (const field of ["Product name, as on the pack", "Price", "Manager approving the price"]) {
      expect(within(dialog).getByLabelText(field).matches(":disabled")).toBe(true);
    }
    expect(within(dialog).getAllByRole("radio").every((radio) => radio.matches(":disabled"))).toBe(true);
    expect(within(dialog).getByText("Quick add needs a connection. Sell it once the till is back online, or put it aside.")).toBeTruthy();
    expect((within(dialog).getByRole("button", { name: "Connection Required" }) as HTMLButtonElement).disabled).toBe(true);
    await user.keyboard("{Escape}");
    await waitFor(() => expect(document.activeElement).toBe(box));
  });
});
