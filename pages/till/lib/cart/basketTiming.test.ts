import { fireEvent } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { basketTiming, basketTimingKey, uninstallBasketTiming } from "./basketTiming";

const start = new Date("2025-03-01T09:00:00.000Z");
const tap = () => fireEvent.pointerDown(document.body);
const key = (repeat = false) => fireEvent.keyDown(document.body, { key: "1", repeat });

beforeEach(() => {
  vi.useFakeTimers({ now: start });
  basketTiming.install();
});

afterEach(() => {
  uninstallBasketTiming();
  vi.useRealTimers();
});

describe("basket timing", () => {
  it("has no record and counts nothing before the first item", () => {
    tap();
    key();
    expect(basketTiming.snapshot()).toBeUndefined();
    expect(basketTiming.startedAt()).toBeUndefined();
  });

  it("counts taps, resets the taps after the last item, and counts each way of adding", () => {
    basketTiming.added("scan");
    tap();
    tap();
    basketTiming.added("search");
    tap();
    basketTiming.added("quick");
    basketTiming.added("scan");
    tap();
    vi.setSystemTime(new Date("2025-03-01T09:02:30.000Z"));
    expect(basketTiming.snapshot()).toEqual({
      firstItemAt: "2025-03-01T09:00:00.000Z",
      paidAt: "2025-03-01T09:02:30.000Z",
      taps: 4,
      keys: 0,
      tapsAfterLastItem: 1,
      scans: 2,
      searches: 1,
      quickAdds: 1,
    });
  });

  it.each([
    ["keys typed apart count each", [0, 100, 200], false, 3],
    ["a scanner's burst counts as one key", [0, 10, 20, 30, 40], false, 1],
    ["a key exactly 30 ms after the last is still the burst", [0, 30], false, 1],
    ["auto-repeat counts nothing", [0, 100, 200], true, 0],
  ])("%s", (_, times, repeat, keys) => {
    basketTiming.added("search");
    let last = 0;
    for (const t of times) {
      vi.advanceTimersByTime(t - last + 1000 * Number(t === times[0]));
      last = t;
      key(repeat);
    }
    expect(basketTiming.snapshot()?.keys).toBe(keys);
  });

  it("installs its listeners once however often it is called, and starts again after a reset", () => {
    basketTiming.install();
    basketTiming.added("scan");
    tap();
    expect(basketTiming.snapshot()?.taps).toBe(1);
    basketTiming.reset();
    expect(basketTiming.snapshot()).toBeUndefined();
    vi.setSystemTime(new Date("2025-03-01T10:00:00.000Z"));
    basketTiming.added("quick");
    expect(basketTiming.startedAt()).toBe("2025-03-01T10:00:00.000Z");
  });

  it("sees taps that the page stops from spreading", () => {
    const button = document.createElement("button");
    button.addEventListener("pointerdown", (event) => event.stopPropagation());
    document.body.append(button);
    basketTiming.added("scan");
    fireEvent.pointerDown(button);
    expect(basketTiming.snapshot()?.taps).toBe(1);
    button.remove();
  });

  describe("from the sale screen to the payment page", () => {
    /** Leaving one page for another: a new document with the same session storage. */
    function nextPage() {
      uninstallBasketTiming();
      basketTiming.install();
    }

    it("keeps the record, and the payment page goes on counting into it", () => {
      basketTiming.added("scan");
      tap();
      basketTiming.added("search");
      key();
      nextPage();
      tap();
      vi.setSystemTime(new Date("2025-03-01T09:01:00.000Z"));
      expect(basketTiming.startedAt()).toBe("2025-03-01T09:00:00.000Z");
      expect(basketTiming.snapshot()).toEqual({
        firstItemAt: "2025-03-01T09:00:00.000Z",
        paidAt: "2025-03-01T09:01:00.000Z",
        taps: 2,
        keys: 1,
        tapsAfterLastItem: 1,
        scans: 1,
        searches: 1,
        quickAdds: 0,
      });
    });

    it("a paid or cleared basket does not reach the next page", () => {
      basketTiming.added("scan");
      basketTiming.reset();
      nextPage();
      expect(basketTiming.snapshot()).toBeUndefined();
      expect(sessionStorage.getItem(basketTimingKey)).toBeNull();
    });

    it.each([
      ["not JSON", "{"],
      ["a counter that is not a number", JSON.stringify({ firstItemAt: 1, taps: "2", keys: 0, tapsAfterLastItem: 0, scans: 0, searches: 0, quickAdds: 0 })],
      ["no start", JSON.stringify({ taps: 2, keys: 0, tapsAfterLastItem: 0, scans: 0, searches: 0, quickAdds: 0 })],
    ])("a damaged stored record (%s) is no record, and the next item starts a new one", (_name, stored) => {
      sessionStorage.setItem(basketTimingKey, stored);
      nextPage();
      expect(basketTiming.snapshot()).toBeUndefined();
      basketTiming.added("quick");
      expect(basketTiming.snapshot()).toMatchObject({ firstItemAt: "2025-03-01T09:00:00.000Z", quickAdds: 1, taps: 0 });
    });
  });
});
