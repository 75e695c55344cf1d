import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import { CountButton } from "./SaleHead";

describe("a header list button", () => {
  it.each([
    ["online with a count", true, 3, "Held Sales 3", false],
    ["online before the first count", true, undefined, "Held Sales", false],
    ["online with nothing waiting", true, 0, "Held Sales 0", false],
    ["offline with a count from earlier", false, 3, "Held Sales", true],
  ])("%s", async (_case, online, count, name, disabled) => {
    const open = vi.fn();
    render(<CountButton label="Held Sales" count={count} online={online} onClick={open} />);
    const button = screen.getByRole("button", { name }) as HTMLButtonElement;
    expect(button.disabled).toBe(disabled);
    await userEvent.click(button);
    expect(open).toHaveBeenCalledTimes(disabled ? 0 : 1);
  });
});
