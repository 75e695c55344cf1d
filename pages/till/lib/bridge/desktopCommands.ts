// The desktop commands the till pages call: each one's arguments with the types the pages give
// them and the shapes the desktop's command table reads, and each one's answer. The command table
// in the program is the contract: a C++ test (tests/lib/command_contract_test.cpp) reads
// `argumentShapes` and fails when a command or an argument here differs from the table.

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

/** Commands without a result answer null; the pages ignore it. */
export interface DesktopCommands {
  list_printers: { args: Record<never, never>; answer: string[] };
  printer_settings: { args: Record<never, never>; answer: PrinterSettings | null };
  save_printer_settings: { args: { settings: PrinterSettings }; answer: void };
  print_receipt: { args: { receipt: Receipt; settings?: PrinterSettings | null }; answer: void };
  open_cash_drawer: { args: { settings?: PrinterSettings | null }; answer: void };
  store_get: { args: { part: StoreName; key: string }; answer: unknown };
  store_set: { args: { part: StoreName; key: string; value: unknown }; answer: void };
  store_set_many: { args: { part: StoreName; entries: Array<[string, unknown]> }; answer: void };
  store_delete: { args: { part: StoreName; key: string }; answer: void };
  store_all: { args: { part: StoreName }; answer: unknown[] };
  store_keys: { args: { part: StoreName }; answer: string[] };
}

export type DesktopCommand = keyof DesktopCommands;
export type CommandArgs<C extends DesktopCommand> = DesktopCommands[C]["args"];
export type CommandAnswer<C extends DesktopCommand> = DesktopCommands[C]["answer"];

/** How the desktop reads an argument, by the names its command table gives the shapes. */
export type ArgShape = "string" | "json" | "entries" | "receipt" | "printer settings";

/** Each argument's shape; `optional` must match whether the argument is optional above. */
type ShapesOf<Args> = {
  [Key in keyof Args]-?: { shape: ArgShape; optional: object extends Pick<Args, Key> ? true : false };
};

const required = <Shape extends ArgShape>(shape: Shape) => ({ shape, optional: false }) as const;
const optional = <Shape extends ArgShape>(shape: Shape) => ({ shape, optional: true }) as const;
const part = required("string");

export const argumentShapes: { [C in DesktopCommand]: ShapesOf<CommandArgs<C>> } = {
  list_printers: {},
  printer_settings: {},
  save_printer_settings: { settings: required("printer settings") },
  print_receipt: { receipt: required("receipt"), settings: optional("printer settings") },
  open_cash_drawer: { settings: optional("printer settings") },
  store_get: { part, key: required("string") },
  store_set: { part, key: required("string"), value: required("json") },
  store_set_many: { part, entries: required("entries") },
  store_delete: { part, key: required("string") },
  store_all: { part },
  store_keys: { part },
};
