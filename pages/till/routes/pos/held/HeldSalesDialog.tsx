// "Held Sales": the sales put aside at this branch's tills, to resume on this one or clear.
import "./held.css";
import { useState } from "react";
import { failureMessage } from "../../../lib/api/ApiError";
import { discardHeldSale, resumeHeldSale } from "../../../lib/api/operations";
import type { HeldSale } from "../../../lib/api/types";
import type { Cart } from "../../../lib/cart";
import { LoadErrorPanel } from "../../../lib/connectivity/LoadErrorPanel";
import { Dialog } from "../SaleDialogs";
import { NoticeBar, type Notice } from "../SaleHead";
import { heldRowTexts, heldTexts, resumedCart } from "./heldSales";
import type { useHeldSales } from "./useHeldSales";

export interface HeldSalesDialogProps {
  held: ReturnType<typeof useHeldSales>;
  online: boolean;
  /** Whether the till is free for another sale: nothing in the sale on it now. */
  canResume: boolean;
  onResume(cart: Cart): void;
  onClose(): void;
}

export function HeldSalesDialog({ held, online, canResume, onResume, onClose }: HeldSalesDialogProps) {
  const [busy, setBusy] = useState(false);
  const [failure, setFailure] = useState<Notice | null>(null);
  const { list } = held;
  const rows = list.data ?? [];

  /** Runs one action on a held sale; a refusal stays in the dialog, and the list is asked again. */
  async function act(title: string, action: () => Promise<void>) {
    if (busy) return;
    setBusy(true);
    setFailure(null);
    try {
      await action();
    } catch (error) {
      setFailure({ tone: "danger", title, body: failureMessage(error) });
    } finally {
      setBusy(false);
      void held.refresh();
    }
  }

  const resume = (sale: HeldSale) =>
    act(heldTexts.notResumed, async () => {
      const answer = await resumeHeldSale(sale.id);
      onResume(resumedCart(answer));
    });
  const discard = (sale: HeldSale) => act(heldTexts.notCleared, () => discardHeldSale(sale.id));

  let body;
  if (!online) body = <p>{heldTexts.offline}</p>;
  else if (list.isError && !list.data) body = <LoadErrorPanel error={list.error} onRetry={() => void list.refetch()} />;
  else if (list.isPending) body = <p className="muted">Loading held sales…</p>;
  else if (rows.length === 0) body = <p>{heldTexts.empty}</p>;
  else {
    body = (
      <>
        <ul className="held-list" aria-label="Held sales">
          {rows.map((sale, index) => {
            const text = heldRowTexts(sale);
            return (
              <li key={sale.id} className="held-row" aria-label={text.label}>
                <div className="held-row-text">
                  <strong>{text.label}</strong>
                  <span>{text.summary}</span>
                  <span className="muted small">{text.heldBy}</span>
                </div>
                <div className="held-row-actions">
                  <button type="button" className="button quiet" disabled={busy} onClick={() => void discard(sale)}>
                    Clear
                  </button>
                  <button
                    type="button"
                    className="button primary"
                    disabled={busy || !canResume}
                    // The keyboard starts on the first sale's Resume, never on a Clear: Enter resumes.
                    autoFocus={index === 0 && canResume}
                    onClick={() => void resume(sale)}
                  >
                    Resume Sale
                  </button>
                </div>
              </li>
            );
          })}
        </ul>
        {!canResume && <p className="small hint">{heldTexts.finishFirst}</p>}
      </>
    );
  }

  return (
    <Dialog title="Held Sales" onEscape={onClose}>
      {failure && <NoticeBar notice={failure} onDismiss={() => setFailure(null)} />}
      {body}
      <div className="actions end">
        <button type="button" className="button" autoFocus={!(canResume && rows.length > 0 && online)} onClick={onClose}>
          Close
        </button>
      </div>
    </Dialog>
  );
}
