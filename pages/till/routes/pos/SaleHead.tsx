// The top of the sale screen: the heading with whose shift the till is on, the lists kept on the
// back end, and the notices about the shift and the last thing the cashier did.
import type { ReactNode } from "react";
import type { Session, TillState } from "../../lib/api/types";
import { SyncChip } from "../../lib/frame/SyncChip";
import { tillChipText } from "../../lib/frame/TillChip";
import { firstName } from "./saleTexts";

export type Notice = { tone: "success" | "info" | "warning" | "danger"; title: string; body?: string };

/**
 * A header button for a list the back end keeps ("Held Sales 2"). Offline it shows no count and
 * cannot open: the list is not on this PC. Online it opens even before its first count arrives.
 */
export function CountButton({ label, count, online, onClick }: { label: string; count?: number; online: boolean; onClick(): void }) {
  const showCount = online && count !== undefined;
  return (
    <button type="button" className="button count-button" disabled={!online} onClick={onClick}>
      {label}
      {showCount && (
        <>
          {" "}
          <span className="count-badge">{count}</span>
        </>
      )}
    </button>
  );
}

/** The heading with whose shift the till is on; `children` are the header's list buttons. */
export function SaleHead({ session, state, children }: { session: Session; state: TillState; children?: ReactNode }) {
  const shift = state.shift!;
  return (
    <>
      <header className="sale-head">
        <div>
          <h1>Point of Sale</h1>
          <p className="muted till-chip">{tillChipText(state)}</p>
        </div>
        <div className="sale-head-actions">
          <SyncChip />
          {children}
        </div>
      </header>
      {shift.openedBy.id !== session.user.id && (
        <p className="notice info">
          Selling on {firstName(shift.openedBy.name)}’s shift: these sales go into {shift.openedBy.name}’s drawer.
        </p>
      )}
      {shift.leftOpen && (
        <p className="notice warning">This shift was left open from an earlier day. Close it, or take the till over, so today’s cash adds up.</p>
      )}
    </>
  );
}

export function NoticeBar({ notice, onDismiss }: { notice: Notice; onDismiss(): void }) {
  return (
    <div className={`notice ${notice.tone} sale-notice`} role="status">
      <strong>{notice.title}</strong>
      {notice.body && <span title={notice.body}> — {notice.body}</span>}
      <button type="button" className="button quiet" aria-label="Dismiss" onClick={onDismiss}>
        ×
      </button>
    </div>
  );
}
