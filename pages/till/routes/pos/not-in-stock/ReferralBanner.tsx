// After an item was referred to another branch: what is held where, and a way to undo it while the
// back end still allows.
import { useEffect, useState } from "react";
import type { CustomerHold } from "../../../lib/api/types";
import { heldTitle, undoLabel } from "./elsewhereRules";

export interface Referral {
  hold: CustomerHold;
  name: string;
}

export function ReferralBanner({ referral, onUndo, onDismiss }: { referral: Referral; onUndo(): Promise<void>; onDismiss(): void }) {
  const undoUntil = Date.parse(referral.hold.undoUntil);
  const [now, setNow] = useState(() => Date.now());
  const [busy, setBusy] = useState(false);
  const msLeft = undoUntil - now;
  useEffect(() => {
    if (!(msLeft > 0)) return;
    const timer = window.setTimeout(() => setNow(Date.now()), Math.min(1000, msLeft));
    return () => window.clearTimeout(timer);
  }, [msLeft]);
  const { hold } = referral;
  return (
    <div className="notice success sale-notice referral-banner" role="status">
      <strong>{heldTitle(referral.name, hold.fromBranchName, hold.number)}</strong>
      {msLeft > 0 && (
        <button
          type="button"
          className="button"
          disabled={busy}
          onClick={() => {
            setBusy(true);
            void onUndo().finally(() => setBusy(false));
          }}
        >
          {undoLabel(msLeft)}
        </button>
      )}
      <button type="button" className="button quiet" aria-label="Dismiss" onClick={onDismiss}>
        ×
      </button>
    </div>
  );
}
