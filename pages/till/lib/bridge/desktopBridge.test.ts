import { describe, expect, it } from "vitest";
import { installFakeShell } from "../test/fakeShell";
import { DesktopError, desktopBridge } from "./desktopBridge";

const outsideFailure = { code: "desktop_failed", message: "Something went wrong on this PC. Try again." };

const everyCommandMember: Array<[string, () => Promise<unknown>]> = [
  ["listPrinters", () => desktopBridge.listPrinters()],
  ["printerSettings", () => desktopBridge.printerSettings()],
  ["openCashDrawer", () => desktopBridge.openCashDrawer()],
  ["store.get", () => desktopBridge.store.get("cache", "k")],
  ["store.set", () => desktopBridge.store.set("cache", "k", 1)],
  ["store.setMany", () => desktopBridge.store.setMany("cache", [])],
  ["store.delete", () => desktopBridge.store.delete("cache", "k")],
  ["store.all", () => desktopBridge.store.all("cache")],
  ["store.keys", () => desktopBridge.store.keys("cache")],
];

describe("desktopBridge outside the shell", () => {
  it("is not available", () => {
    expect(desktopBridge.available()).toBe(false);
  });

  it.each(everyCommandMember)("%s fails with desktop_failed", async (_name, call) => {
    const failure = await call().catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(DesktopError);
    expect(failure).toMatchObject(outsideFailure);
  });
});

describe("desktopBridge inside the shell", () => {
  it("is available and sends each command with its named arguments", async () => {
    const shell = installFakeShell();
    shell.answer("print_receipt", null);
    expect(desktopBridge.available()).toBe(true);
    await desktopBridge.store.setMany("queue", [["a", { n: 1 }]]);
    await desktopBridge.printReceipt({ lines: [] });
    await desktopBridge.openCashDrawer().catch(() => undefined);
    expect(shell.calls.slice(0, 2)).toEqual([
      { command: "store_set_many", args: { part: "queue", entries: [["a", { n: 1 }]] } },
      { command: "print_receipt", args: { receipt: { lines: [] }, settings: null } },
    ]);
    expect(shell.calls[2]).toEqual({ command: "open_cash_drawer", args: { settings: null } });
  });

  it("gives absent, never null, for a missing key", async () => {
    installFakeShell();
    expect(await desktopBridge.store.get("cache", "missing")).toBeUndefined();
  });

  it.each([
    ["a command error", { code: "drawer_not_set_up", message: "No cash drawer." }, { code: "drawer_not_set_up", message: "No cash drawer." }],
    ["a refusal before the command ran", "command open_cash_drawer not allowed", outsideFailure],
    ["an object with only a code", { code: "x" }, outsideFailure],
  ])("turns %s into a DesktopError", async (_name, rejection, expected) => {
    const shell = installFakeShell();
    shell.fail("open_cash_drawer", rejection);
    const failure = await desktopBridge.openCashDrawer().catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(DesktopError);
    expect(failure).toMatchObject(expected);
  });
});
