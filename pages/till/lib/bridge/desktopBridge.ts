// The one way till pages reach the desktop shell's commands. Inside the shell the page globals
// carry the command bridge; outside it every command fails the same way, so callers never have
// to ask first where they run.
import { pcFailedText } from "../texts/texts";

import type { CommandAnswer, CommandArgs, DesktopCommand, JsonValue, PrinterSettings, Receipt, StoreName } from "./desktopCommands";

export type { JsonValue, PrinterSettings, Receipt, StoreName } from "./desktopCommands";


export class DesktopError extends Error {
  readonly code: string;

  constructor(code: string, message: string) {
    super(message);
    this.name = "DesktopError";
    this.code = code;
  }
}

function isCommandError(value: unknown): value is { code: unknown; message: unknown } {
  return typeof value === "object" && value !== null && "code" in value && "message" in value;
}

function shellGlobals(): { isShell?: unknown; __SHELL_INTERNALS__?: ShellInternals } {
  return globalThis as never;
}

async function invoke<C extends DesktopCommand>(command: C, args: CommandArgs<C>): Promise<CommandAnswer<C>> {
  try {
    const bridge = shellGlobals().__SHELL_INTERNALS__;
    if (!bridge) throw new Error("no command bridge in this page");
    return (await bridge.invoke(command, args)) as CommandAnswer<C>;
  } catch (failure) {
    // A command's own failure arrives as {code, message}; a refusal before the command ran (or
    // no bridge at all) is anything else and only says that this PC could not do it.
    if (isCommandError(failure)) throw new DesktopError(String(failure.code), String(failure.message));
    throw new DesktopError("desktop_failed", pcFailedText);
  }
}

export const desktopBridge = {
  available(): boolean {
    return Boolean(shellGlobals().isShell);
  },
  listPrinters: () => invoke("list_printers", {}),
  printerSettings: () => invoke("printer_settings", {}),
  savePrinterSettings: (settings: PrinterSettings) => invoke("save_printer_settings", { settings }),
  printReceipt: (receipt: Receipt, settings?: PrinterSettings | null) =>
    invoke("print_receipt", { receipt, settings: settings ?? null }),
  openCashDrawer: (settings?: PrinterSettings | null) => invoke("open_cash_drawer", { settings: settings ?? null }),
  store: {
    async get<T = JsonValue>(part: StoreName, key: string): Promise<T | undefined> {
      const value = (await invoke("store_get", { part, key })) as T | null;
      return value ?? undefined;
    },
    set: (part: StoreName, key: string, value: unknown) => invoke("store_set", { part, key, value }),
    setMany: (part: StoreName, entries: Array<[string, unknown]>) => invoke("store_set_many", { part, entries }),
    delete: (part: StoreName, key: string) => invoke("store_delete", { part, key }),
    all: async <T = JsonValue>(part: StoreName) => (await invoke("store_all", { part })) as T[],
    keys: (part: StoreName) => invoke("store_keys", { part }),
  },
};

export type DesktopBridge = typeof desktopBridge;
