import { describe, expect, it } from "vitest";
import { formatNaira, parseNaira } from "./money";

describe("formatNaira", () => {
  it.each([
    [135000, "₦1,350"],
    [0, "₦0"],
    [16875, "₦169"],
    [100000000, "₦1,000,000"],
  ])("%i kobo shows as %s", (kobo, text) => {
    expect(formatNaira(kobo)).toBe(text);
  });
});

describe("parseNaira", () => {
  it.each([
    ["", 0],
    ["  ", 0],
    ["₦1,350", 135000],
    ["1350.5", 135050],
    ["0.125", 13],
    [".5", 50],
    ["abc", null],
    ["-5", null],
    ["1e3", null],
    ["Infinity", null],
    ["1.2.3", null],
  ])("%j reads as %j", (text, kobo) => {
    expect(parseNaira(text)).toBe(kobo);
  });
});
