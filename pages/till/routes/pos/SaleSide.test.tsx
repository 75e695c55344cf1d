import { act, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import { narrowSaleQuery, PayBar } from "./SaleSide";

/** A window whose width the test sets; the page hears of a change as a browser would tell it. */
function windowWidth(narrow: boolean) {
  const listeners = new Set<() => void>();
  const list = {
    get matches() {
      return narrow;
    },
    addEventListener: (_type: string, listener: () => void) => listeners.add(listener),
    removeEventListener: (_type: string, listener: () => void) => listeners.delete(listener),
  };
  const matchMedia = vi.fn((query: string) => {
    expect(query).toBe(narrowSaleQuery);
    return list;
  });
  vi.stubGlobal("matchMedia", matchMedia);
  return {
    resize(toNarrow: boolean) {
      narrow = toNarrow;
      act(() => listeners.forEach((listener) => listener()));
    },
  };
}

afterEach(() => vi.unstubAllGlobals());

describe("the pay bar of a narrow window", () => {
  it.each([
    ["a narrow window, payable", true, false, true],
    ["a narrow window, not payable yet", true, true, true],
    ["a wide window: the side column has it", false, false, false],
  ])("%s", async (_case, narrow, blocked, shown) => {
    windowWidth(narrow);
    const take = vi.fn();
    render(<PayBar totalKobo={135_000} blocked={blocked} onTake={take} />);
    const bar = screen.queryByRole("region", { name: "Pay" });
    expect(Boolean(bar)).toBe(shown);
    if (!bar) return;
    expect(bar.textContent).toContain("Total ₦1,350");
    const button = screen.getByRole("button", { name: "Take Payment · ₦1,350 F8" }) as HTMLButtonElement;
    expect(button.disabled).toBe(blocked);
    await userEvent.click(button);
    expect(take).toHaveBeenCalledTimes(blocked ? 0 : 1);
  });

  it("comes and goes as the window is resized", () => {
    const width = windowWidth(false);
    render(<PayBar totalKobo={0} blocked onTake={() => undefined} />);
    expect(screen.queryByRole("region", { name: "Pay" })).toBeNull();
    width.resize(true);
    expect(screen.getByRole("region", { name: "Pay" })).toBeTruthy();
    width.resize(false);
    expect(screen.queryByRole("region", { name: "Pay" })).toBeNull();
  });
});
