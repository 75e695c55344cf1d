// The counter's sale screen: first the checks that the till may sell here (registered device, live
// branch, open shift that is the cashier's), then the sale itself. The same page runs in the hosted
// app and on the offline till.
import "./pos.css";
import { useQuery } from "@tanstack/react-query";
import { useEffect } from "react";
import { isApiError } from "../../lib/api/ApiError";
import { getSession } from "../../lib/api/operations";
import type { Session } from "../../lib/api/types";
import { LoadErrorPanel } from "../../lib/connectivity/LoadErrorPanel";
import { useOnline } from "../../lib/connectivity/online";
import { offlineRouter } from "../../lib/connectivity/offlineRouter";
import { SignedInFrame } from "../../lib/frame/SignedInFrame";
import type { DeviceRecord } from "../../lib/device/deviceRecord";
import { tillStateQuery } from "../../lib/offline/tillQueries";
import { useDeviceRecord } from "../../lib/device/useDeviceRecord";
import { useSession } from "../../lib/session/SessionProvider";
import { EmptyState } from "../../lib/ui/EmptyState";
import { SaleScreen } from "./SaleScreen";
import { tillChipText } from "../../lib/frame/TillChip";

export function PointOfSale() {
  return (
    <SignedInFrame layout="till">
      <SaleGate />
    </SignedInFrame>
  );
}

function registerReason(session: Session, device: DeviceRecord): string {
  const here = session.branch?.name ?? "";
  if (device.sharedTill && device.branchId && device.branchId !== session.branch?.id) {
    if (session.user.branchIds?.includes(device.branchId)) {
      return `This device is ${device.tillName} at ${device.branchName}, not at ${here}. A device is a till at one branch only.`;
    }
    return `This device is registered as a till at a branch you don’t work at, so it can’t be a till at ${here}.`;
  }
  return "Point of Sale works only on a registered till.";
}

function GateCard({ title, body, action }: { title: string; body: string; action?: { label: string; to: string } }) {
  return (
    <EmptyState title={title}>
      <p>{body}</p>
      {action && (
        <div className="actions">
          <button type="button" className="button primary" onClick={() => offlineRouter.push(action.to)}>
            {action.label}
          </button>
        </div>
      )}
    </EmptyState>
  );
}

/**
 * A session without a branch on a PC that is a till at one of the person's branches is read
 * again once: a manager who registered this PC after signing in has been moved to its branch by
 * the back end, and the page's copy of the session does not know it yet. True while reading.
 */
function useSessionOfNewTill(session: Session | null, device: DeviceRecord): boolean {
  const { update } = useSession();
  const online = useOnline();
  const branchless = Boolean(session && !session.branch && online && tillOfMyBranch(session, device));
  const reread = useQuery({ queryKey: ["session-of-new-till", session?.user.id], queryFn: getSession, enabled: branchless, retry: false });
  const answer = reread.data;
  useEffect(() => {
    if (answer?.branch && answer.user?.id === session?.user.id) update(answer);
  }, [answer]);
  return branchless && reread.isPending;
}

const tillOfMyBranch = (session: Session, device: DeviceRecord) =>
  device.sharedTill && device.branchId !== "" && (session.user.branchIds ?? []).includes(device.branchId);

function SaleGate() {
  const { session } = useSession();
  const device = useDeviceRecord();
  const tillState = useQuery(tillStateQuery());
  const rereading = useSessionOfNewTill(session, device);
  if (!session) return null;
  const branch = session.branch;
  const state = tillState.data;
  const notRegistered =
    !device.sharedTill || device.branchId !== branch?.id || (isApiError(tillState.error) && tillState.error.code === "device_not_registered");
  const shift = state?.shift ?? null;
  const canSell = session.permissions.includes("sell");
  const shiftIsMine = !shift || shift.openedBy.id === session.user.id || state?.sharedTills === true;

  let card: React.ReactNode = null;
  if (branch?.live === false) {
    card = <GateCard title="This branch isn’t live yet." body="Selling starts when this branch is activated." />;
  } else if (rereading) {
    card = <p className="muted sale-loading">Loading the till…</p>;
  } else if (notRegistered) {
    const reason = registerReason(session, device);
    card = session.permissions.includes("manage_tills") ? (
      <GateCard
        title="This device isn’t a registered till here."
        body={`${reason} Register this device as a till in Settings → Tills.`}
        action={{ label: "Register This Device", to: "/settings/tills" }}
      />
    ) : (
      <GateCard title="This device isn’t a registered till here." body={`${reason} Ask your manager to register this device as a till.`} />
    );
  } else if (tillState.isError) {
    card = <LoadErrorPanel error={tillState.error} onRetry={() => void tillState.refetch()} />;
  } else if (!state) {
    card = <p className="muted sale-loading">Loading the till…</p>;
  } else if (!canSell) {
    card = <GateCard title="Your role cannot sell at the counter." body="Roles are set by a manager in Settings." />;
  } else if (shift && !shiftIsMine) {
    card = (
      <GateCard
        title={`${state.till.name} is on ${shift.openedBy.name}’s shift.`}
        body={`Sales go into the drawer of whoever opened the shift. To sell here, count the drawer: that closes ${shift.openedBy.name}’s shift with your count and opens yours.`}
        action={{ label: "Take Over This Till", to: "/pos/take-over" }}
      />
    );
  } else if (!shift) {
    card = (
      <GateCard
        title="No shift is open on this till."
        body="Count the float to open the till before the first sale."
        action={{ label: "Open Shift", to: "/pos/open" }}
      />
    );
  }

  if (card || !state) {
    const chip =
      branch?.live === false
        ? "Branch not live yet"
        : tillState.isError || notRegistered
          ? "This device isn’t a registered till"
          : state
            ? tillChipText(state)
            : "";
    return (
      <section className="sale-gate">
        <h1>Point of Sale</h1>
        <p className="muted">
          {branch?.name}
          {chip && <span className="till-chip"> · {chip}</span>}
        </p>
        {card}
      </section>
    );
  }
  return <SaleScreen session={session} state={state} />;
}
