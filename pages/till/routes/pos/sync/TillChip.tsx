// The till's own chip: which till this is and the state of its shift. Loaded with the same query
// key as the sale screen, and falling back to the cached till state without a connection.
import { useQuery } from "@tanstack/react-query";
import { ApiError } from "../../../lib/api/ApiError";
import { getCurrentShift } from "../../../lib/api/operations";
import type { TillState } from "../../../lib/api/types";
import { formatClock } from "../../../lib/format/time";
import { offlineCache } from "../../../lib/offline/offlineCache";
import { useSession } from "../../../lib/session/SessionProvider";
import { formatNaira } from "../../../lib/money/money";

async function loadTillState(): Promise<TillState> {
  try {
    const state = await getCurrentShift();
    await offlineCache.tillState.set(state);
    return state;
  } catch (error) {
    if (error instanceof ApiError && error.code === "offline") {
      const cached = await offlineCache.tillState.get();
      if (cached) return cached;
    }
    throw error;
  }
}

const dayMonth = (time: Date) =>
  new Intl.DateTimeFormat("en-GB", { weekday: "short", day: "numeric", month: "short" }).format(time).replace(",", "");

export function tillChipText(state: TillState): string {
  const { till, shift } = state;
  if (!shift) return `${till.name} · no shift open · float ${formatNaira(state.floatKobo)}`;
  const opened = new Date(shift.openedAt);
  if (shift.leftOpen) {
    return `${till.name} · opened ${dayMonth(opened)}, ${formatClock(opened)} · left open by ${shift.openedBy.name} · float ${formatNaira(shift.floatCountedKobo)}`;
  }
  return `${till.name} · shift opened ${formatClock(opened)} by ${shift.openedBy.name} · float ${formatNaira(shift.floatCountedKobo)}`;
}

export function TillChip() {
  const { session } = useSession();
  const tillState = useQuery({ queryKey: ["till-state"], queryFn: loadTillState, networkMode: "always" });
  let text: string | undefined;
  if (session?.branch?.live === false) text = "Branch not live yet";
  else if (tillState.isError) text = "This device isn’t a registered till";
  else if (tillState.data) text = tillChipText(tillState.data);
  if (!text) return null;
  return <span className="chip till-chip">{text}</span>;
}
