import { NoConnectionIcon } from "../ui/icons";
import { useOnline } from "./online";

/** Under the bar of signed-in pages while offline: selling goes on, and where to see what waits. */
export function OfflineBanner() {
  const online = useOnline();
  if (online) return null;
  return (
    <div role="status" className="offline-banner">
      <NoConnectionIcon size={20} />
      <span> Offline. Sales are saved on this device and sync when the connection is back. </span>
      <a href="/pos/sync">View Pending Sales</a>
    </div>
  );
}
