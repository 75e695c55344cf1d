import { beforeEach, describe, expect, it } from "vitest";
import { installFakeShell, storeFailure, type FakeShell } from "../test/fakeShell";
import { pinAttempts, pinAttemptsKey, pinWaitText, waitAfter, waitLeft } from "./pinAttempts";

let shell: FakeShell;
beforeEach(() => {
  shell = installFakeShell();
});

describe("the wait after wrong offline PINs", () => {
  it.each([
    [0, 0],
    [4, 0],
    [5, 30_000],
    [6, 60_000],
    [7, 120_000],
    [11, 1_920_000],
    [12, 3_600_000],
    [500, 3_600_000],
  ])("after %i wrong PINs in a row it is %i ms", (failures, wait) => {
    expect(waitAfter(failures)).toBe(wait);
  });

  it.each([
    ["just after the fifth wrong PIN", { failures: 5, lastFailedAt: 1_000_000 }, 1_000_000, 30_000],
    ["part-way through", { failures: 6, lastFailedAt: 1_000_000 }, 1_045_000, 15_000],
    ["once it has passed", { failures: 6, lastFailedAt: 1_000_000 }, 1_060_000, 0],
    ["with tries left", { failures: 4, lastFailedAt: 1_000_000 }, 1_000_000, 0],
    ["with the clock set back an hour", { failures: 5, lastFailedAt: 1_000_000 + 3_600_000 }, 1_000_000, 30_000],
  ])("what is left %s", (_name, attempts, now, left) => {
    expect(waitLeft(attempts, now)).toBe(left);
  });

  it.each([
    [30_000, "Too many wrong PINs. Try again in 30 seconds."],
    [1_200, "Too many wrong PINs. Try again in 2 seconds."],
    [1_000, "Too many wrong PINs. Try again in 1 second."],
    [60_000, "Too many wrong PINs. Try again in 1 minute."],
    [60_001, "Too many wrong PINs. Try again in 2 minutes."],
    [3_600_000, "Too many wrong PINs. Try again in 60 minutes."],
  ])("%i ms left reads %s", (left, text) => {
    expect(pinWaitText(left)).toBe(text);
  });
});

describe("the count of wrong PINs on this PC", () => {
  it("is kept per person in the native store, and the right PIN removes it", async () => {
    await pinAttempts.failed("u-ada", 1_000);
    expect(await pinAttempts.failed("u-ada", 2_000)).toEqual({ failures: 2, lastFailedAt: 2_000 });
    expect(shell.stores.local.get(pinAttemptsKey("u-ada"))).toEqual({ failures: 2, lastFailedAt: 2_000 });
    expect(await pinAttempts.read("u-bayo")).toEqual({ failures: 0, lastFailedAt: 0 });

    await pinAttempts.succeeded("u-ada");
    expect(shell.stores.local.has(pinAttemptsKey("u-ada"))).toBe(false);
  });

  it.each([
    ["text", "five"],
    ["a negative count", { failures: -3, lastFailedAt: 5 }],
    ["a fractional count", { failures: 2.5, lastFailedAt: 5 }],
    ["no time", { failures: 9 }],
    ["null", null],
  ])("reads %s as no wrong PINs", async (_name, stored) => {
    shell.stores.local.set(pinAttemptsKey("u-ada"), stored);
    expect(await pinAttempts.read("u-ada")).toEqual({ failures: 0, lastFailedAt: 0 });
  });

  it("still counts within the page when the native store fails", async () => {
    shell.fail("store_get", storeFailure);
    shell.fail("store_set", storeFailure);
    await pinAttempts.failed("u-ada", 1_000);
    expect((await pinAttempts.failed("u-ada", 2_000)).failures).toBe(2);
  });
});
