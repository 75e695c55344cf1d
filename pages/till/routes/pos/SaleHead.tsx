// The top of the sale screen: the heading with whose shift the till is on, the lists kept on the
// back end, and the notices about the shift and the last thing the cashier did.
import type { Session, TillState } from "../../lib/api/types";
import { offlineRouter } from "../../lib/connectivity/offlineRouter";
import { SyncChip } from "../../lib/frame/SyncChip";
import { tillChipText } from "../../lib/frame/TillChip";
import { firstName } from "./saleTexts";

export type Notice = { tone: "success" | "info" | "warning" | "danger"; title: string; body?: string };

export function SaleHead({ session, state, online }: { session: Session; state: TillState; online: boolean }) {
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
          {/* These lists live on the back end: offline they show no count and cannot open. Their
              online dialogs are not on this till yet, so they stay closed online too. */}
          <button type="button" className="button" disabled>
            Held Sales
          </button>
          <button type="button" className="button" disabled>
            Prescriptions to Pay
          </button>
          <button type="button" className="button" disabled={!online} onClick={() => offlineRouter.push("/between-branches?tab=customers")}>
            Sent to Branches
          </button>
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
