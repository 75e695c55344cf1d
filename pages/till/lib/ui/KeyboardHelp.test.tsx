import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import { KeyboardHelp, typesText } from "./KeyboardHelp";

/** A till page in miniature: the help beside a search field, a button, and a page that leaves on Escape. */
let pageKeys: ((event: KeyboardEvent) => void) | null = null;
afterEach(() => pageKeys && window.removeEventListener("keydown", pageKeys));

function renderWithPage(onPageEscape = vi.fn()) {
  pageKeys = (event) => event.key === "Escape" && onPageEscape();
  window.addEventListener("keydown", pageKeys);
  render(
    <>
      <KeyboardHelp />
      <input aria-label="Product search" />
      <button type="button">Clear</button>
    </>,
  );
  return onPageEscape;
}

const list = () => screen.queryByRole("dialog", { name: "Keyboard Shortcuts" });

describe("the keyboard shortcuts list", () => {
  it("F1 opens it from a text field; Escape closes it, goes no further, and gives the focus back", async () => {
    const pageEscape = renderWithPage();
    const search = screen.getByRole("textbox", { name: "Product search" });
    await userEvent.click(search);
    await userEvent.keyboard("{F1}");
    expect(list()).toBeTruthy();
    expect(document.activeElement).toBe(screen.getByRole("button", { name: "Close" }));
    for (const key of ["F2", "F8", "Take Payment", "Back to the sale; the sale is kept"]) expect(screen.getAllByText(key).length).toBeGreaterThan(0);
    await userEvent.keyboard("{Escape}");
    expect(list()).toBeNull();
    expect(pageEscape).not.toHaveBeenCalled();
    expect(document.activeElement).toBe(search);
  });

  it("? opens it only while the focus is not in a text field, and it does not type a ?", async () => {
    renderWithPage();
    const search = screen.getByRole("textbox", { name: "Product search" });
    await userEvent.click(search);
    await userEvent.keyboard("?");
    expect(list()).toBeNull();
    expect((search as HTMLInputElement).value).toBe("?");
    const clear = screen.getByRole("button", { name: "Clear" });
    clear.focus();
    await userEvent.keyboard("?");
    expect(list()).toBeTruthy();
    await userEvent.click(screen.getByRole("button", { name: "Close" }));
    expect(list()).toBeNull();
    expect(document.activeElement).toBe(clear);
  });

  it("the button in the bar opens it; Tab stays on its Close button; F1 again closes it", async () => {
    renderWithPage();
    await userEvent.click(screen.getByRole("button", { name: "Keyboard Shortcuts" }));
    expect(list()).toBeTruthy();
    await userEvent.tab();
    expect(document.activeElement).toBe(screen.getByRole("button", { name: "Close" }));
    await userEvent.keyboard("{F1}");
    expect(list()).toBeNull();
  });

  it.each([
    ["a text field", () => Object.assign(document.createElement("input"), { type: "text" }), true],
    ["a search field", () => Object.assign(document.createElement("input"), { type: "search" }), true],
    ["a check box", () => Object.assign(document.createElement("input"), { type: "checkbox" }), false],
    ["a radio button", () => Object.assign(document.createElement("input"), { type: "radio" }), false],
    ["a text area", () => document.createElement("textarea"), true],
    ["a button", () => document.createElement("button"), false],
    ["the page itself", () => document.body, false],
  ])("typesText: %s → %s", (_name, make, expected) => {
    expect(typesText(make())).toBe(expected);
  });
});
