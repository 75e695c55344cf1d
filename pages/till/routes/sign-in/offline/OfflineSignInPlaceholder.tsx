// Stands in for the PIN sign-in page until this build has it; keeps the way back to sign-in.
import { offlineRouter } from "../../../lib/connectivity/offlineRouter";
import { noConnectionText } from "../../../lib/connectivity/texts";
import { EmptyState } from "../../../lib/ui/EmptyState";
import { NoConnectionIcon } from "../../../lib/ui/icons";
import { Logo } from "../../../lib/ui/Logo";

export function OfflineSignInPlaceholder() {
  return (
    <div className="center-page">
      <main className="card">
        <Logo />
        <div className="offline-box">
          <span className="chip" role="status">
            <NoConnectionIcon size={16} />
            {noConnectionText}
          </span>
        </div>
        <EmptyState title="Sign In Offline">
          <p>Offline sign-in with a PIN isn’t ready on this till yet.</p>
          <div className="actions">
            <button type="button" className="button" onClick={() => offlineRouter.replace("/sign-in")}>
              Back
            </button>
          </div>
        </EmptyState>
      </main>
    </div>
  );
}
