import { ApiError } from "../api/ApiError";
import { AlertIcon, NoConnectionIcon } from "../ui/icons";

/** What a screen shows when its data could not be loaded. */
export function LoadErrorPanel({ error, onRetry }: { error: unknown; onRetry?: () => void }) {
  const offline = error instanceof ApiError && error.code === "offline";
  const message = error instanceof Error && error.message ? error.message : "Load failed.";
  return (
    <div role="alert" className="panel">
      <div className={offline ? "panel-picture warning" : "panel-picture danger"}>
        {offline ? <NoConnectionIcon size={28} /> : <AlertIcon size={28} />}
      </div>
      <h2>{offline ? "Offline" : "Not loaded"}</h2>
      <p>
        {offline
          ? "This list needs the connection to load the first time. Sales and dispensing keep working offline and sync when back online."
          : message}
      </p>
      {onRetry && (
        <div className="actions">
          <button type="button" className="button" onClick={onRetry}>
            Try Again
          </button>
        </div>
      )}
    </div>
  );
}
