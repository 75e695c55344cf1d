// The way from a manager's dashboard to the counter: the sale screen, and the till settings where
// this PC is registered as a till (a manager's first step on a new PC).
import type { Session } from "../../lib/api/types";
import { offlineRouter } from "../../lib/connectivity/offlineRouter";
import { useDeviceRecord } from "../../lib/device/useDeviceRecord";

export function TillLinks({ session }: { session: Session }) {
  const device = useDeviceRecord();
  const canSell = session.permissions.includes("sell");
  const managesTills = session.permissions.includes("manage_tills");
  if (!canSell && !managesTills) return null;
  return (
    <nav className="till-links" aria-label="Till">
      {managesTills && !device.sharedTill && <span className="muted">This PC isn’t a till yet.</span>}
      {canSell && (
        <button type="button" className="button primary" onClick={() => offlineRouter.push("/pos")}>
          Point of Sale
        </button>
      )}
      {managesTills && (
        <button type="button" className="button" onClick={() => offlineRouter.push("/settings/tills")}>
          Till Settings
        </button>
      )}
    </nav>
  );
}

/** In place of a branch's figures while the person has not chosen the branch they work at. */
export function NoBranchYet() {
  return (
    <div className="no-branch">
      <p className="muted">Choose the branch you work at to see its figures.</p>
      <button type="button" className="button small" onClick={() => offlineRouter.push("/branch")}>
        Choose Branch
      </button>
    </div>
  );
}
