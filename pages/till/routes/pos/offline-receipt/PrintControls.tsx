// Printing the receipt on this PC's receipt printer, with the printer set-up a press away. Outside
// the desktop shell there is no printer to reach, so the browser's own print dialog prints the page.
import { useEffect, useRef, useState } from "react";
import { desktopBridge, DesktopError } from "../../../lib/bridge/desktopBridge";
import type { ReceiptDocument } from "../../../lib/receipt/receiptDocument";
import { ReceiptPrinterDialog, type ReceiptNotice } from "../../../lib/receipt/ReceiptPrinterDialog";
import { pcFailedText } from "../../../lib/texts/texts";


/**
 * "Print Receipt" has the focus when the page opens, and a printed receipt hands the focus on
 * (`onPrinted`, to "New Sale"): Enter prints, Enter again starts the next sale.
 */
export function PrintControls({
  receipt,
  onNotice,
  onPrinted,
}: {
  receipt: () => ReceiptDocument;
  onNotice: (notice: ReceiptNotice) => void;
  onPrinted?: () => void;
}) {
  const inShell = desktopBridge.available();
  const [printing, setPrinting] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const [settingsOpen, setSettingsOpen] = useState(false);
  const printButton = useRef<HTMLButtonElement>(null);
  // The button was disabled while it printed, which took the focus away: give it back after a failure.
  useEffect(() => {
    if (failure !== null) printButton.current?.focus();
  }, [failure]);

  async function print() {
    if (!inShell) {
      window.print();
      return;
    }
    setFailure(null);
    setPrinting(true);
    try {
      // Built afresh for every press: a reprint is the same slip.
      await desktopBridge.printReceipt(receipt());
      onNotice({ tone: "success", title: "Receipt printed" });
      onPrinted?.();
    } catch (error) {
      if (error instanceof DesktopError && error.code === "printer_not_set_up") setSettingsOpen(true);
      else setFailure(error instanceof Error && error.message ? error.message : pcFailedText);
    } finally {
      setPrinting(false);
    }
  }

  return (
    <div className="print-controls">
      {failure !== null && (
        <div role="alert" className="notice danger">
          <p>{failure}</p>
        </div>
      )}
      <button ref={printButton} type="button" className="button block" autoFocus disabled={printing} aria-busy={printing} onClick={() => void print()}>
        {printing && <span className="spinner" aria-hidden="true" />}
        Print Receipt
      </button>
      {inShell && (
        <button type="button" className="button quiet small" onClick={() => setSettingsOpen(true)}>
          Receipt Printer Settings
        </button>
      )}
      {settingsOpen && (
        <ReceiptPrinterDialog
          onClose={() => setSettingsOpen(false)}
          onNotice={onNotice}
          onSaved={() => {
            setSettingsOpen(false);
            void print();
          }}
        />
      )}
    </div>
  );
}
