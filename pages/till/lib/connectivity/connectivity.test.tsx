import { act, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ApiError } from "../api/ApiError";
import { formatClock } from "../format/time";
import { ConnectionIndicator } from "./ConnectionIndicator";
import { LoadErrorPanel } from "./LoadErrorPanel";
import { OfflineBanner } from "./OfflineBanner";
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
