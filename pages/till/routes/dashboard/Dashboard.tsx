// The home page of branch managers and superintendents: a staff dashboard, the overview of one
// branch with its figures, or "Getting started" while no branch of the business is live.
import "./dashboard.css";
import { useMutation, useQuery } from "@tanstack/react-query";
import { useEffect, useRef, useState } from "react";
import { chooseBranch } from "../../lib/api/operations";
import { branchesQuery } from "../../lib/api/queries/branches";
import { expiringQuery } from "../../lib/api/queries/dashboard";
import type { Session } from "../../lib/api/types";
import { LoadErrorPanel } from "../../lib/connectivity/LoadErrorPanel";
import { DutyBanner } from "../../lib/duty";
import { offlineRouter } from "../../lib/connectivity/offlineRouter";
import { SignedInFrame } from "../../lib/frame/SignedInFrame";
import { greetingFor } from "../../lib/format/greeting";
import { useSession } from "../../lib/session/SessionProvider";
import { actionFailedText } from "../../lib/api/ApiError";
import { BranchOverview } from "./BranchOverview";
import { GettingStarted } from "./GettingStarted";
import { ToDoCard, UpdatesCard } from "./NotificationCards";
import { NoBranchYet, TillLinks } from "./TillLinks";
import { setOverviewScope } from "./overviewScope";

const messageOf = (error: unknown) => (error instanceof Error && error.message ? error.message : actionFailedText);

/** The branch the address asks to open; the parameter is removed from the address at once. */
function takeBranchParameter(): string | null {
  const url = new URL(window.location.href);
  const branch = url.searchParams.get("branch");
  if (branch === null) return null;
  url.searchParams.delete("branch");
  window.history.replaceState(window.history.state, "", `${url.pathname}${url.search}${url.hash}`);
  return branch || null;
}

export function Dashboard() {
  // Read once per page, before the frame renders, so that the address is cleaned straight away.
  const [branchParameter] = useState(takeBranchParameter);
  return (
    <SignedInFrame layout="standard">
      <DashboardBody branchParameter={branchParameter} />
    </SignedInFrame>
  );
}

function DashboardBody({ branchParameter }: { branchParameter: string | null }) {
  const { session } = useSession();
  if (!session) return null;
  if (session.viewingOnly && session.branch) return <BranchOverview session={session} />;
  if (!session.permissions.includes("view_all_branches")) return <StaffDashboard session={session} />;
  return <OwnerDashboard session={session} branchParameter={branchParameter} />;
}

function OwnerDashboard({ session, branchParameter }: { session: Session; branchParameter: string | null }) {
  const { update } = useSession();
  const sessionBranch = session.branch ?? null;
  const [notice, setNotice] = useState<{ title: string; message: string } | null>(null);

  const open = useMutation({
    mutationFn: ({ branchId }: { branchId: string; title: string }) => chooseBranch(branchId),
    onSuccess: (next) => {
      update(next);
      setOverviewScope("branch");
    },
    onError: (error, { title }) => setNotice({ title, message: messageOf(error) }),
  });

  const asked = useRef(false);
  useEffect(() => {
    if (asked.current) return;
    asked.current = true;
    if (branchParameter && branchParameter !== sessionBranch?.id) {
      open.mutate({ branchId: branchParameter, title: "Couldn’t open that branch" });
    } else {
      setOverviewScope("branch");
    }
    // Once, on opening: the branch named in the address is opened a single time.
  }, []);

  const branches = useQuery(branchesQuery(session.user.id));
  const list = branches.data;
  const live = list ? list.some((branch) => branch.live) : Boolean(sessionBranch?.live);
  const mode = !live ? "setup" : list && list.length > 1 && !sessionBranch ? "chain" : "single";

  useEffect(() => {
    if (mode === "chain") offlineRouter.replace("/head-office");
  }, [mode]);

  const choseOnly = useRef(false);
  useEffect(() => {
    if (mode !== "single" || sessionBranch || !list || list.length !== 1 || choseOnly.current || open.isPending) return;
    choseOnly.current = true;
    open.mutate({ branchId: list[0]!.id, title: "Couldn’t open your branch" });
  }, [mode, sessionBranch, list, open]);

  const failureNotice = notice && (
    <div className="notice danger dashboard-notice" role="alert">
      <strong>{notice.title}</strong> {notice.message}
    </div>
  );

  if (branches.isError && !sessionBranch) {
    return (
      <>
        {failureNotice}
        <LoadErrorPanel error={branches.error} onRetry={() => void branches.refetch()} />
      </>
    );
  }
  const waiting = (!list && !sessionBranch) || mode === "chain" || open.isPending;
  return (
    <>
      {failureNotice}
      {waiting ? (
        <div className="waiting-block" aria-busy="true" />
      ) : mode === "setup" ? (
        <GettingStarted session={session} />
      ) : sessionBranch ? (
        <BranchOverview session={session} />
      ) : (
        <div className="waiting-block" aria-busy="true" />
      )}
    </>
  );
}

const longDate = (now: Date, timeZone?: string) =>
  new Intl.DateTimeFormat("en-GB", { weekday: "long", day: "numeric", month: "long", timeZone }).format(now);

function StaffDashboard({ session }: { session: Session }) {
  const branch = session.branch;
  const expiring = useQuery({
    ...expiringQuery(branch?.id ?? "", 30),
    enabled: Boolean(branch),
  });
  const batches = expiring.data?.within30;
  return (
    <div className="dashboard">
      <header className="page-head">
        <div>
          <h1>{greetingFor(session.user.name)}</h1>
          <p className="muted">{[branch?.name, longDate(new Date())].filter(Boolean).join(" · ")}</p>
        </div>
        <TillLinks session={session} />
      </header>
      <DutyBanner />
      <div className="card-grid">
        <section className="tile">
          <h2>Prescriptions Pending</h2>
          <div className="figure">—</div>
        </section>
        <section className="tile">
          <h2>Expiring in 30 Days</h2>
          {!branch ? (
            <NoBranchYet />
          ) : expiring.isError ? (
            <LoadErrorPanel error={expiring.error} onRetry={() => void expiring.refetch()} />
          ) : (
            <div className="figure">{batches === undefined ? "…" : `${batches} ${batches === 1 ? "batch" : "batches"}`}</div>
          )}
        </section>
        <section className="tile">
          <h2>Sales Today</h2>
          <div className="figure">—</div>
        </section>
      </div>
      <div className="two-columns">
        <ToDoCard />
        <UpdatesCard />
      </div>
    </div>
  );
}
