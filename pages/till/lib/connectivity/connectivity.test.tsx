import { act, cleanup, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ApiError } from "../api/ApiError";
import { formatClock } from "../format/time";
import { ConnectionIndicator } from "./ConnectionIndicator";
import { LoadErrorPanel } from "./LoadErrorPanel";
import { OfflineBanner } from "./OfflineBanner";
import { offlineSinceKey, startOfflineSince } from "./online";
import { formErrorText } from "./texts";

let online = true;
const setOnline = (value: boolean) => {
  online = value;
  act(() => void window.dispatchEvent(new Event(value ? "online" : "offline")));
};

afterEach(() => {
  online = true;
  vi.useRealTimers();
});

describe("the connection indicator and the offline banner", () => {
  it("show when the page went offline, and clear when it is back", () => {
    vi.spyOn(navigator, "onLine", "get").mockImplementation(() => online);
    vi.useFakeTimers({ now: new Date(2025, 5, 2, 14, 5), toFake: ["Date"] });
    render(
      <>
        <ConnectionIndicator />
        <OfflineBanner />
      </>,
    );
    expect(screen.getByRole("status").textContent).toBe("Online");

    setOnline(false);
    const [indicator, banner] = screen.getAllByRole("status");
    expect(indicator!.textContent).toBe("Offline since 14:05");
    expect(banner!.textContent).toBe(" Offline. Sales are saved on this device and sync when the connection is back. View Pending Sales");
    expect(screen.getByRole("link", { name: "View Pending Sales" }).getAttribute("href")).toBe("/pos/sync");

    vi.setSystemTime(new Date(2025, 5, 2, 14, 30));
    setOnline(true);
    expect(screen.getAllByRole("status").map((region) => region.textContent)).toEqual(["Online"]);
  });

  it("formats the time on a 24-hour clock", () => {
    expect(formatClock(new Date(2025, 5, 2, 9, 7))).toBe("09:07");
    expect(formatClock(Date.parse("2025-06-02T21:40:00Z"), "Africa/Lagos")).toBe("22:40");
  });
});

describe("offline since, across the pages of one outage", () => {
  const at = (hour: number, minute: number) => new Date(2025, 5, 2, hour, minute).getTime();
  const stored = () => sessionStorage.getItem(offlineSinceKey);

  /** A page load: the online state it starts with, then its indicator. */
  function loadPage(startsOnline: boolean) {
    online = startsOnline;
    startOfflineSince();
    render(<ConnectionIndicator />);
  }

  beforeEach(() => {
    vi.spyOn(navigator, "onLine", "get").mockImplementation(() => online);
    vi.useFakeTimers({ now: new Date(2025, 5, 2, 14, 30), toFake: ["Date"] });
  });

  it.each<[string, string | null, boolean, () => void, string, string | null]>([
    ["a page opened during an outage shows when it began", String(at(14, 5)), false, () => undefined, "Offline since 14:05", String(at(14, 5))],
    ["the first offline page records when it was opened", null, false, () => undefined, `Offline since ${formatClock(performance.timeOrigin)}`, String(Math.round(performance.timeOrigin))],
    ["a page that opens online ends the outage", String(at(14, 5)), true, () => undefined, "Online", null],
    ["an online event ends it", String(at(14, 5)), false, () => setOnline(true), "Online", null],
    ["an offline event begins a new one", String(at(9, 0)), true, () => setOnline(false), "Offline since 14:30", String(at(14, 30))],
    ["a damaged stored time is not shown", "soon", false, () => undefined, `Offline since ${formatClock(performance.timeOrigin)}`, String(Math.round(performance.timeOrigin))],
  ])("%s", (_name, before, startsOnline, then, text, after) => {
    if (before !== null) sessionStorage.setItem(offlineSinceKey, before);
    loadPage(startsOnline);
    then();
    expect(screen.getByRole("status").textContent).toBe(text);
    expect(stored()).toBe(after);
  });

  it("reads the same time on the next page of the outage", () => {
    loadPage(true);
    setOnline(false);
    cleanup();
    vi.setSystemTime(new Date(2025, 5, 2, 15, 10));
    loadPage(false);
    expect(screen.getByRole("status").textContent).toBe("Offline since 14:30");
  });
});

describe("the load-error panel", () => {
  it.each([
    [new ApiError("offline", "No internet connection"), "Offline", "This list needs the connection to load the first time. Sales and dispensing keep working offline and sync when back online."],
    [new ApiError("server", "An unexpected error occurred."), "Not loaded", "An unexpected error occurred."],
    [new ApiError("forbidden", ""), "Not loaded", "Load failed."],
    ["nonsense", "Not loaded", "Load failed."],
  ])("for %s shows %s", (error, title, text) => {
    render(<LoadErrorPanel error={error} />);
    const panel = screen.getByRole("alert");
    expect(screen.getByRole("heading").textContent).toBe(title);
    expect(panel.textContent).toContain(text);
    expect(screen.queryByRole("button")).toBeNull();
  });

  it("offers Try Again when the screen can retry", async () => {
    const retry = vi.fn();
    render(<LoadErrorPanel error={new ApiError("server", "x")} onRetry={retry} />);
    await userEvent.click(screen.getByRole("button", { name: "Try Again" }));
    expect(retry).toHaveBeenCalledTimes(1);
  });
});

describe("form error texts", () => {
  it.each([
    [new ApiError("offline", "No internet connection"), "Offline. Changes are kept on this device and can be saved when the connection returns."],
    [new ApiError("validation_failed", "Name is required."), "Name is required."],
    [{ message: "not an error object" }, "Action failed. Try again."],
  ])("%s", (error, text) => {
    expect(formErrorText(error)).toBe(text);
  });
});
