import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { returnPathKey, saveReturnPath, takeReturnPath } from "./returnPath";

// Each test starts an hour after the last, well apart from any earlier test's take.
let testStart = Date.parse("2025-06-02T09:00:00.000Z");
const later = (ms: number) => vi.setSystemTime(testStart + ms);

beforeEach(() => {
  testStart += 3_600_000;
  vi.useFakeTimers({ now: testStart, toFake: ["Date"] });
});
afterEach(() => vi.useRealTimers());

const storeRaw = (path: string, at = Date.now()) =>
  localStorage.setItem(returnPathKey, JSON.stringify({ path, userId: "u1", branchId: "b1", at }));

describe("saving the return path", () => {
  it.each([
    ["/pos?patient=P-104", true],
    ["/pos/pay", true],
    ["/sign-in", false],
    ["/sign-in/offline", false],
    ["/sign-in?next=/pos", false],
    ["/locked", false],
    ["/branch/choose", false],
    ["/reset?token=x", false],
    ["/sign-inside", true],
  ])("%s is saved: %s", (path, saved) => {
    saveReturnPath(path, "u1", "b1");
    expect(localStorage.getItem(returnPathKey) !== null).toBe(saved);
  });
});

describe("taking the return path", () => {
  it("gives it once, and again to the same person within 10 seconds", () => {
    saveReturnPath("/pos?patient=P-104", "u1", "b1");
    expect(takeReturnPath("u1", "b1")).toBe("/pos?patient=P-104");
    expect(localStorage.getItem(returnPathKey)).toBeNull();
    later(9_000);
    expect(takeReturnPath("u1", "b1")).toBe("/pos?patient=P-104");
    later(11_000);
    expect(takeReturnPath("u1", "b1")).toBeUndefined();
  });

  it("drops a path saved more than 4 hours ago", () => {
    storeRaw("/pos", Date.now() - 14_400_001);
    expect(takeReturnPath("u1", "b1")).toBeUndefined();
    expect(localStorage.getItem(returnPathKey)).toBeNull();
  });

  it.each([
    ["another person", "u2", "b1"],
    ["another branch", "u1", "b2"],
  ])("keeps a path of %s for its own person and branch", (_name, userId, branchId) => {
    storeRaw("/dashboard");
    expect(takeReturnPath(userId, branchId)).toBeUndefined();
    expect(takeReturnPath("u1", "b1")).toBe("/dashboard");
  });

  it.each([["//evil.example/pos"], ["https://evil.example"], ["pos"]])("never gives %s", (path) => {
    storeRaw(path);
    expect(takeReturnPath("u1", "b1")).toBeUndefined();
    expect(localStorage.getItem(returnPathKey)).toBeNull();
  });
});
