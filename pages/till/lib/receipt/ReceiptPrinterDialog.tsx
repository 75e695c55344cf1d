// The receipt printer set-up of this PC: which print queue or network printer, the paper width and
// the cash drawer. Test prints and the drawer test use the choices as entered, so staff can try a
// printer before saving it; only "Save Printer" changes the set-up that every page prints with.
import "./receipt.css";
import { useEffect, useId, useRef, useState, type ReactNode } from "react";
import { desktopBridge, type PrinterSettings } from "../bridge/desktopBridge";
import { useDeviceRecord } from "../device/useDeviceRecord";
import { testReceipt } from "./receiptDocument";
import { pcFailedText } from "../texts/texts";

export interface ReceiptNotice {
  tone: "success" | "info" | "warning" | "danger";
  title: string;
  body?: string;
}

type Connection = "system" | "network";
type PaperWidth = "80" | "58";
type Action = "test" | "drawer" | "save";

export interface PrinterEntries {
  connection: Connection;
  printerName: string;
  host: string;
  port: string;
  paperWidth: PaperWidth;
  cashDrawer: boolean;
}

export const initialEntries: PrinterEntries = {
  connection: "system",
  printerName: "",
  host: "",
  port: "9100",
  paperWidth: "80",
  cashDrawer: false,
};


function portNumber(port: string): number {
  const value = Number.parseInt(port, 10);
  return Number.isNaN(value) ? 0 : value;
}

/** The settings sent with an action: what is entered at the moment of the press. */
export function settingsFrom(entries: PrinterEntries): PrinterSettings {
  const { paperWidth, cashDrawer } = entries;
  if (entries.connection === "system") return { connection: "system", printerName: entries.printerName, paperWidth, cashDrawer };
  return { connection: "network", host: entries.host.trim(), port: portNumber(entries.port), paperWidth, cashDrawer };
}

export function isReady(entries: PrinterEntries): boolean {
  if (entries.connection === "system") return entries.printerName !== "";
  return entries.host.trim() !== "" && entries.port !== "";
}

/** The entries a dialog opens with: the saved set-up, else the first installed printer. */
export function openingEntries(printers: readonly string[], saved: PrinterSettings | null): PrinterEntries {
  if (!saved) return { ...initialEntries, printerName: printers[0] ?? "" };
  const entries: PrinterEntries = {
    ...initialEntries,
    connection: saved.connection,
    paperWidth: saved.paperWidth,
    cashDrawer: saved.cashDrawer ?? false,
  };
  if (saved.connection === "system") entries.printerName = saved.printerName ?? "";
  else {
    entries.host = saved.host ?? "";
    entries.port = saved.port === undefined || saved.port === null ? "" : String(saved.port);
  }
  return entries;
}

/** The "Printer" choices: the installed queues, then a saved queue that is no longer installed. */
export function printerChoices(printers: readonly string[], current: string): string[] {
  return [...new Set(current === "" ? printers : [...printers, current])];
}

const failureMessage = (failure: unknown) => (failure instanceof Error && failure.message ? failure.message : pcFailedText);

export function ReceiptPrinterDialog({
  onClose,
  onSaved,
  onNotice,
}: {
  onClose: () => void;
  onSaved: () => void;
  onNotice: (notice: ReceiptNotice) => void;
}) {
  const device = useDeviceRecord();
  const [entries, setEntries] = useState<PrinterEntries>(initialEntries);
  const [printers, setPrinters] = useState<string[] | null>(null);
  const [busy, setBusy] = useState<Action | null>(null);
  const [error, setError] = useState<string | null>(null);
  const dialog = useRef<HTMLDivElement>(null);
  const ids = { heading: useId(), printer: useId(), host: useId(), port: useId(), paper: useId(), drawer: useId(), tab: useId() };

  useEffect(() => {
    let open = true;
    // Either can fail on its own: a failed listing is no printers, a failed read is nothing saved.
    void Promise.all([
      desktopBridge.listPrinters().catch(() => [] as string[]),
      desktopBridge.printerSettings().catch(() => null),
    ]).then(([listed, saved]) => {
      if (!open) return;
      const names = Array.isArray(listed) ? listed : [];
      setPrinters(names);
      setEntries(openingEntries(names, saved ?? null));
    });
    return () => {
      open = false;
    };
  }, []);

  useEffect(() => {
    dialog.current?.focus();
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") onClose();
    };
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  }, [onClose]);

  const change = (update: Partial<PrinterEntries>) => setEntries((current) => ({ ...current, ...update }));
  const ready = isReady(entries);
  const choices = printerChoices(printers ?? [], entries.printerName);

  async function run(action: Action, work: (settings: PrinterSettings) => Promise<void>, done: ReceiptNotice) {
    setError(null);
    setBusy(action);
    try {
      await work(settingsFrom(entries));
    } catch (failure) {
      setError(failureMessage(failure));
      setBusy(null);
      return;
    }
    setBusy(null);
    onNotice(done);
    if (action === "save") onSaved();
  }

  const printerLabel = () => (entries.connection === "system" ? entries.printerName : `${entries.host.trim()}:${portNumber(entries.port)}`);
  const printTest = () =>
    run("test", (settings) => desktopBridge.printReceipt(testReceipt(device, printerLabel(), entries.paperWidth), settings), {
      tone: "success",
      title: "Test receipt printed",
    });
  const openDrawer = () => run("drawer", (settings) => desktopBridge.openCashDrawer(settings), { tone: "success", title: "Cash drawer opened" });
  const save = () =>
    run("save", (settings) => desktopBridge.savePrinterSettings(settings), { tone: "success", title: "Receipt printer saved", body: "on this PC" });

  const actionButton = (action: Action, label: string, onClick: () => void, className: string): ReactNode => (
    <button type="button" className={className} disabled={!ready || busy !== null} aria-busy={busy === action} onClick={onClick}>
      {busy === action && <span className="spinner" aria-hidden="true" />}
      {label}
    </button>
  );

  const tab = (value: Connection, label: string) => (
    <button
      type="button"
      role="tab"
      id={`${ids.tab}-${value}`}
      aria-selected={entries.connection === value}
      aria-controls={`${ids.tab}-panel`}
      className={entries.connection === value ? "tab selected" : "tab"}
      onClick={() => change({ connection: value })}
    >
      {label}
    </button>
  );

  return (
    <div className="backdrop" onClick={(event) => event.target === event.currentTarget && onClose()}>
      <div ref={dialog} className="dialog printer-dialog" role="dialog" aria-modal="true" aria-labelledby={ids.heading} tabIndex={-1}>
        <div className="dialog-head">
          <h2 id={ids.heading}>Receipt Printer</h2>
          <button type="button" className="button quiet close" aria-label="Close" onClick={onClose}>
            ×
          </button>
        </div>
        <p>Receipts from this PC print here. The printer is saved on this PC only.</p>

        <div className="tabs" role="tablist" aria-label="How the printer is connected">
          {tab("system", "Installed on This PC")}
          {tab("network", "On the Network")}
        </div>

        <div className="form" role="tabpanel" id={`${ids.tab}-panel`} aria-labelledby={`${ids.tab}-${entries.connection}`}>
          {entries.connection === "system" ? (
            printers !== null && choices.length === 0 ? (
              <div role="alert" className="notice warning">
                <p>
                  No printers are installed on this PC. Install the printer with its driver from the maker, or connect it to the
                  shop’s network and choose On the Network.
                </p>
              </div>
            ) : (
              <div className="field">
                <label htmlFor={ids.printer}>Printer</label>
                <select
                  id={ids.printer}
                  className="input"
                  disabled={printers === null}
                  value={entries.printerName}
                  onChange={(event) => change({ printerName: event.target.value })}
                >
                  {/* Without it the select would show the first printer as chosen while none is. */}
                  {entries.printerName === "" && (
                    <option value="" disabled>
                      Choose a printer
                    </option>
                  )}
                  {choices.map((name) => (
                    <option key={name} value={name}>
                      {name}
                    </option>
                  ))}
                </select>
                <span className="hint">USB printers show here once their driver is installed.</span>
              </div>
            )
          ) : (
            <>
              <div className="field">
                <label htmlFor={ids.host}>Printer's IP address</label>
                <input
                  id={ids.host}
                  className="input"
                  inputMode="decimal"
                  placeholder="e.g. 192.168.1.50"
                  value={entries.host}
                  onChange={(event) => change({ host: event.target.value })}
                />
                <span className="hint">Printed on the printer's self-test page. Hold the feed button while switching it on.</span>
              </div>
              <div className="field">
                <label htmlFor={ids.port}>Port</label>
                <input
                  id={ids.port}
                  className="input"
                  inputMode="numeric"
                  value={entries.port}
                  onChange={(event) => change({ port: event.target.value.replace(/\D/g, "") })}
                />
                <span className="hint">Most receipt printers use 9100.</span>
              </div>
            </>
          )}

          <div className="field">
            <label htmlFor={ids.paper}>Paper width</label>
            <select
              id={ids.paper}
              className="input"
              value={entries.paperWidth}
              onChange={(event) => change({ paperWidth: event.target.value as PaperWidth })}
            >
              <option value="80">80 mm (most receipt printers)</option>
              <option value="58">58 mm (small printers)</option>
            </select>
          </div>

          <div className="field">
            <label className="check" htmlFor={ids.drawer}>
              <input
                id={ids.drawer}
                type="checkbox"
                checked={entries.cashDrawer}
                onChange={(event) => change({ cashDrawer: event.target.checked })}
              />
              A cash drawer is plugged into this printer
            </label>
            <span className="hint">
              It opens when a sale takes cash or a refund gives cash back. The drawer’s cable goes in the printer’s socket marked DK
              or Drawer.
            </span>
            {entries.cashDrawer && <div>{actionButton("drawer", "Open Drawer to Test", () => void openDrawer(), "button small")}</div>}
          </div>

          {error !== null && (
            <div role="alert" className="notice danger">
              <p>{error}</p>
            </div>
          )}

          <div className="dialog-foot">
            {actionButton("test", "Print Test Receipt", () => void printTest(), "button block")}
            {actionButton("save", "Save Printer", () => void save(), "button primary block")}
          </div>
        </div>
      </div>
    </div>
  );
}
