import { describe, expect, it } from "vitest";
import {
  changeDueKobo,
  discountOfKobo,
  formatNaira,
  formatNairaExact,
  formatReceiptAmount,
  includedTaxKobo,
  nairaInputText,
  parseNaira,
  percentOfKobo,
  roundHalfUp,
  withinDiscountLimits,
} from "./money";

describe("percentOfKobo: exact decimal percentages, half up", () => {
  // Each of these lands a hair below or above the half in binary floating point, where
  // Math.round(kobo * percent / 100) and a rounding with a float guard disagree.
  it.each([
    [5000, 1.13, 57], // 56.5: the case that made the till and the back end one kobo apart
    [1000, 14.35, 144], // 143.5
    [135000, 12.5, 16875],
    [100, 0.5, 1], // 0.5
    [100, 0.49, 0],
    [333, 33.3, 111], // 110.889
    [10050, 2.5, 251], // 251.25
    [99999, 0.005, 5], // 4.99995
    [1, 50, 1], // 0.5
    [3, 50, 2], // 1.5
    [700, 1.15, 8], // 8.05
    [2900, 0.35, 10], // 10.15
    [129, 7.5, 10], // 9.675
    [1, 0.0000001, 0], // written as 1e-7
    [0, 37.5, 0],
    [5000, 100, 5000],
    [123_456_789, 3.33, 4_111_111], // 4111111.07
  ])("%i kobo at %d %% is %i kobo", (kobo, percent, expected) => {
    expect(percentOfKobo(kobo, percent)).toBe(expected);
  });
});

describe("roundHalfUp", () => {
  it.each([
    [2.5, 3],
    [143.5, 144],
    [2.4999999, 2],
    [0, 0],
    [-2.5, -3],
    [1e21, 1e21],
  ])("%d rounds to %d", (value, expected) => {
    expect(roundHalfUp(value)).toBe(expected);
  });
});

describe("discountOfKobo", () => {
  it.each([
    ["none", undefined, 135000, 0],
    ["zero percent", { kind: "percent", value: 0 }, 135000, 0],
    ["negative", { kind: "percent", value: -5 }, 135000, 0],
    ["not a number", { kind: "percent", value: Number.NaN }, 135000, 0],
    ["12.5 % of ₦1,350", { kind: "percent", value: 12.5 }, 135000, 16875],
    ["1.13 % of ₦50", { kind: "percent", value: 1.13 }, 5000, 57],
    ["fixed ₦5,000 on ₦3,000 is capped", { kind: "amount", value: 500000 }, 300000, 300000],
    ["fixed amount with half a kobo", { kind: "amount", value: 100.5 }, 300000, 101],
    ["over 100 % is capped", { kind: "percent", value: 150 }, 1000, 1000],
  ])("%s", (_name, discount, subtotal, expected) => {
    expect(discountOfKobo(discount, subtotal)).toBe(expected);
  });
});

describe("withinDiscountLimits", () => {
  it.each([
    ["no limits", 5000, 5000, {}, true],
    ["exactly the percentage, rounded as the discount is", 57, 5000, { discountPct: 1.13 }, true],
    ["one kobo over the percentage", 58, 5000, { discountPct: 1.13 }, false],
    ["10 % of ₦1,000", 10000, 100000, { discountPct: 10 }, true],
    ["amount limit", 500001, 10000000, { discountKobo: 500000 }, false],
    ["both limits, amount is the tighter", 400000, 10000000, { discountPct: 10, discountKobo: 300000 }, false],
    ["unset limits read as null", 100, 100, { discountPct: null, discountKobo: null }, true],
  ])("%s", (_name, discount, subtotal, limits, expected) => {
    expect(withinDiscountLimits(discount, subtotal, limits)).toBe(expected);
  });
});

describe("includedTaxKobo", () => {
  it.each([
    [10750, 750, 750],
    [100, 750, 7], // 6.98
    [5375, 750, 375],
    [0, 750, 0],
    [999, 0, 0],
  ])("%i kobo including %i bp holds %i kobo of tax", (gross, rate, tax) => {
    expect(includedTaxKobo(gross, rate)).toBe(tax);
  });
});

it("change is what was handed over beyond the amount, never below 0", () => {
  expect([changeDueKobo(60000, 55000), changeDueKobo(1000, 1000), changeDueKobo(500, 1000)]).toEqual([5000, 0, 0]);
});

describe("formatting", () => {
  it.each([
    [135000, "₦1,350", "₦1,350.00", "1,350.00", "1350"],
    [0, "₦0", "₦0.00", "0.00", "0"],
    [16875, "₦169", "₦168.75", "168.75", "168.75"],
    [5, "₦0", "₦0.05", "0.05", "0.05"],
    [100000000, "₦1,000,000", "₦1,000,000.00", "1,000,000.00", "1000000"],
  ])("%i kobo shows as %s, %s, %s and is written %s", (kobo, whole, exact, printed, input) => {
    expect([formatNaira(kobo), formatNairaExact(kobo), formatReceiptAmount(kobo), nairaInputText(kobo)]).toEqual([whole, exact, printed, input]);
    expect(parseNaira(nairaInputText(kobo))).toBe(kobo);
  });

  it("printed amounts carry the sign only when asked", () => {
    expect(formatReceiptAmount(135050, true)).toBe("₦1,350.50");
  });
});

describe("parseNaira", () => {
  it.each([
    ["", 0],
    ["  ", 0],
    ["₦1,350", 135000],
    ["1350.5", 135050],
    ["0.125", 13],
    ["1.005", 101], // 100.49999… in binary: read from the digits instead
    ["1.004", 100],
    ["1.", 100],
    [".5", 50],
    [".", null],
    ["abc", null],
    ["-5", null],
    ["1e3", null],
    ["Infinity", null],
    ["1.2.3", null],
    ["9".repeat(30), null],
  ])("%j reads as %j", (text, kobo) => {
    expect(parseNaira(text)).toBe(kobo);
  });
});
