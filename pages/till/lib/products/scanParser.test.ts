import { describe, expect, it } from "vitest";
import { gtinForSearch, parseGs1Date, parseScan } from "./scanParser";

const now = new Date("2025-06-02T10:00:00Z");
const GS = "\u001d";

describe("parseScan", () => {
  it.each([
    ["EAN-13", "6151100012345", "barcode", "06151100012345"],
    ["EAN-8", "12345670", "barcode", "00000000012345670".slice(-14)],
    ["UPC-A", "036000291452", "barcode", "00036000291452"],
    ["GTIN-14", "06151100012345", "barcode", "06151100012345"],
    ["symbology identifier before an EAN-13", "]E06151100012345", "barcode", "06151100012345"],
    ["]C1 before an EAN-13, with white space", "  ]C16151100012345 ", "barcode", "06151100012345"],
    ["9 digits without a GTIN identifier", "615110001", "unknown", null],
    ["11 digits without a GTIN identifier", "61511000123", "unknown", null],
    ["a product name", "paracetamol", "unknown", null],
    ["empty", "   ", "unknown", null],
    ["01 cut short: not a GTIN", "0112345678", "unknown", null],
    ["element string without a GTIN", "10AB12", "unknown", null],
  ])("%s", (_, text, form, gtin) => {
    const result = parseScan(text, now);
    expect(result).toMatchObject({ form, gtin, raw: text });
  });

  it.each([
    ["bracketed", "(01)06151100012345(17)271231(10)AB12", { gtin: "06151100012345", expiry: "2027-12-31", batch: "AB12", serial: null }],
    ["bracketed, values trimmed, unknown AI skipped", "(01)06151100012345 (99)x(21) S-9 ", { gtin: "06151100012345", expiry: null, batch: null, serial: "S-9" }],
    ["raw with group separators", `01061511000123451727123110AB12${GS}21SER1`, { gtin: "06151100012345", expiry: "2027-12-31", batch: "AB12", serial: "SER1" }],
    ["raw with ^ for the separator", "010615110001234510LOT7^17270600", { gtin: "06151100012345", expiry: "2027-06-30", batch: "LOT7", serial: null }],
    ["]d2 in front of a raw element string", "]d20106151100012345", { gtin: "06151100012345", expiry: null, batch: null, serial: null }],
    ["month 13 gives no expiry", "(01)06151100012345(17)271315", { gtin: "06151100012345", expiry: null }],
  ])("GS1 %s", (_, text, expected) => {
    expect(parseScan(text, now)).toMatchObject({ form: "gs1", ...expected });
  });

  it("reads a bracketed text without a GTIN as GS1 with no GTIN, so Enter does not look a barcode up", () => {
    expect(parseScan("(10)AB12", now)).toMatchObject({ form: "gs1", gtin: null, batch: "AB12" });
  });
});

describe("parseGs1Date", () => {
  it.each([
    ["271231", "2027-12-31"],
    ["240200", "2024-02-29"],
    ["250200", "2025-02-28"],
    ["250231", null],
    ["251300", null],
    ["250001", null],
    ["75010 ", null],
    ["740101", "2074-01-01"],
    ["750101", "1975-01-01"],
    ["760101", "1976-01-01"],
  ])("%s → %s", (text, expected) => {
    expect(parseGs1Date(text, now)).toBe(expected);
  });
});

describe("gtinForSearch", () => {
  it.each([
    ["06151100012345", "6151100012345"],
    ["00000012345670", "12345670"],
    ["00000000012345", "00012345"],
  ])("%s → %s", (gtin, expected) => expect(gtinForSearch(gtin)).toBe(expected));
});
