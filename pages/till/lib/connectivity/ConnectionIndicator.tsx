import { formatClock } from "../format/time";
import { useOfflineSince, useOnline } from "./online";

/** "Online", or since when this page has been offline. */
export function ConnectionIndicator() {
  const online = useOnline();
  const offlineSince = useOfflineSince();
  const text = online ? "Online" : offlineSince !== undefined ? `Offline since ${formatClock(offlineSince)}` : "Offline";
  return (
    <span role="status" className={online ? "connection" : "connection offline"}>
      <span className="dot" aria-hidden="true" />
      {text}
    </span>
  );
}
