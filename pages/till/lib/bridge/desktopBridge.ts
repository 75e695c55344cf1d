// The one way till pages reach the desktop shell's commands. Inside the shell the page globals
// carry the command bridge; outside it every command fails the same way, so callers never have
// to ask first where they run.

export type StoreName = "local" | "cache" | "queue";
export type JsonValue = null | boolean | number | string | JsonValue[] | { [key: string]: JsonValue };

/** The PC's one printer set-up; the connection members sit flat beside `connection`. */
export type PrinterSettings = (
  | { connection: "system"; printerName: string }
  | { connection: "network"; host: string; port: number }
) & { paperWidth: "58" | "80"; cashDrawer: boolean };

/** The printer-independent receipt document; its lines are built by the receipt screens. */
export interface Receipt {
  lines: Array<Record<string, unknown>>;
  [member: string]: unknown;
}

const fallbackMessage = "Something went wrong on this PC. Try again.";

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

async function invoke<T>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  try {
    const bridge = shellGlobals().__SHELL_INTERNALS__;
    if (!bridge) throw new Error("no command bridge in this page");
    return (await bridge.invoke(command, args)) as T;
  } catch (failure) {
    // A command's own failure arrives as {code, message}; a refusal before the command ran (or
    // no bridge at all) is anything else and only says that this PC could not do it.
    if (isCommandError(failure)) throw new DesktopError(String(failure.code), String(failure.message));
    throw new DesktopError("desktop_failed", fallbackMessage);
  }
}

export const desktopBridge = {
  available(): boolean {
    return Boolean(shellGlobals().isShell);
  },
  listPrinters: () => invoke<string[]>("list_printers"),
  printerSettings: () => invoke<PrinterSettings | null>("printer_settings"),
  savePrinterSettings: (settings: PrinterSettings) => invoke<void>("save_printer_settings", { settings }),
  printReceipt: (receipt: Receipt, settings?: PrinterSettings | null) =>
    invoke<void>("print_receipt", { receipt, settings: settings ?? null }),
  openCashDrawer: (settings?: PrinterSettings | null) => invoke<void>("open_cash_drawer", { settings: settings ?? null }),
  store: {
    async get<T = JsonValue>(part: StoreName, key: string): Promise<T | undefined> {
      const value = await invoke<T | null>("store_get", { part, key });
      return value ?? undefined;
    },
    set: (part: StoreName, key: string, value: unknown) => invoke<void>("store_set", { part, key, value }),
    setMany: (part: StoreName, entries: Array<[string, unknown]>) => invoke<void>("store_set_many", { part, entries }),
    delete: (part: StoreName, key: string) => invoke<void>("store_delete", { part, key }),
    all: <T = JsonValue>(part: StoreName) => invoke<T[]>("store_all", { part }),
    keys: (part: StoreName) => invoke<string[]>("store_keys", { part }),
  },
};

export type DesktopBridge = typeof desktopBridge;
