// The till's own chip: which till this is and the state of its shift, from the till state that
// the sale screen loads too (the kept copy without a connection).
import { useQuery } from "@tanstack/react-query";
import type { TillState } from "../api/types";
import { formatClock } from "../format/time";
import { formatNaira } from "../money/money";
import { tillStateQuery } from "../offline/tillQueries";
import { useSession } from "../session/SessionProvider";

const dayFormat = new Intl.DateTimeFormat("en-GB", { weekday: "short", day: "numeric", month: "short" });

/** The line that says whose shift the till is on and what float it holds. */
export function tillChipText(state: TillState): string {
  const till = state.till?.name ?? "";
  const shift = state.shift;
  if (!shift) return `${till} · no shift open · float ${formatNaira(state.floatKobo ?? 0)}`;
  const opened = new Date(shift.openedAt);
  const float = formatNaira(shift.floatCountedKobo ?? 0);
  if (shift.leftOpen) {
    return `${till} · opened ${dayFormat.format(opened).replace(",", "")}, ${formatClock(opened)} · left open by ${shift.openedBy.name} · float ${float}`;
  }
  return `${till} · shift opened ${formatClock(opened)} by ${shift.openedBy.name} · float ${float}`;
}

export function TillChip() {
  const { session } = useSession();
  const tillState = useQuery(tillStateQuery());
  let text: string | undefined;
  if (session?.branch?.live === false) text = "Branch not live yet";
  else if (tillState.isError) text = "This device isn’t a registered till";
  else if (tillState.data) text = tillChipText(tillState.data);
  if (!text) return null;
  return <span className="chip till-chip">{text}</span>;
}
