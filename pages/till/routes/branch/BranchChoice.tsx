// Where a person who works at several branches, or whose session has no branch yet, picks the
// branch they work at today. The list comes only from the back end: offline nothing can be chosen.
import "./branch.css";
import { useMutation, useQuery } from "@tanstack/react-query";
import { useEffect, useState } from "react";
import { chooseBranch } from "../../lib/api/operations";
import { branchesQuery } from "../../lib/api/queries/branches";
import type { MyBranch, Session } from "../../lib/api/types";
import { LoadErrorPanel } from "../../lib/connectivity/LoadErrorPanel";
import { offlineRouter } from "../../lib/connectivity/offlineRouter";
import { greetingFor } from "../../lib/format/greeting";
import { useDeviceRecord } from "../../lib/device/useDeviceRecord";
import { homePageFor } from "../../lib/session/homePage";
import { RequireSession } from "../../lib/session/RequireSession";
import { clearReturnPath } from "../../lib/session/returnPath";
import { useSession } from "../../lib/session/SessionProvider";
import { actionFailedText } from "../../lib/api/ApiError";
import { Logo } from "../../lib/ui/Logo";

/** The kind of branch the platform operator runs for itself; it needs no pharmacist on duty. */
export const operatorBranchKind = "platform";

export function subtitleFor(branches: MyBranch[] | undefined, failed: boolean): string {
  if (failed) return "Branches not loaded.";
  if (!branches) return "Loading your branches…";
  if (branches.length === 0) return "Not yet assigned to a branch. Ask your superintendent to add you, then sign in again.";
  if (branches.length === 1) return "You work at 1 branch.";
  return `You work at ${branches.length} branches. Select today’s branch.`;
}

/** The branch offered before the person picks one, the first rule that finds one. */
export function preselect(branches: MyBranch[], picked: string | null, session: Session, deviceBranchId: string): MyBranch | undefined {
  const byId = (id: string | null | undefined) => (id ? branches.find((branch) => branch.id === id) : undefined);
  return (
    byId(picked) ??
    byId(session.branch?.id) ??
    byId(deviceBranchId) ??
    branches.find((branch) => branch.isOpen) ??
    (branches.length === 1 ? branches[0] : undefined)
  );
}

export function BranchChoice() {
  return (
    <RequireSession>
      <BranchChoiceBody />
    </RequireSession>
  );
}

function BranchChoiceBody() {
  const { session, update, signOut } = useSession();
  const device = useDeviceRecord();
  const [picked, setPicked] = useState<string | null>(null);
  const user = session!.user;

  const branches = useQuery(branchesQuery(user.id));
  const list = branches.data;
  const superintendentWithout = list?.length === 0 && user.role === "superintendent";

  useEffect(() => {
    // A superintendent with no branch yet is setting the business up.
    if (superintendentWithout) offlineRouter.replace("/settings/business");
  }, [superintendentWithout]);

  const choose = useMutation({
    mutationFn: (branchId: string) => chooseBranch(branchId),
    onSuccess: (next) => {
      update(next);
      offlineRouter.replace(homePageFor(next, device));
    },
  });

  const chosen = list ? preselect(list, picked, session!, device.branchId) : undefined;

  async function signOutHere() {
    clearReturnPath();
    await signOut();
    offlineRouter.replace("/sign-in");
  }

  return (
    <div className="center-page">
      <div className="card branch-card">
        <header className="card-header">
          <div className="branch-logo">
            <Logo />
          </div>
          <h1>{greetingFor(user.name)}</h1>
          <p>{subtitleFor(list, branches.isError)}</p>
        </header>

        {branches.isError ? (
          <LoadErrorPanel error={branches.error} onRetry={() => void branches.refetch()} />
        ) : !list ? (
          <div className="branch-list" aria-busy="true">
            {[0, 1, 2].map((n) => (
              <div key={n} className="placeholder-block" />
            ))}
          </div>
        ) : list.length === 0 ? (
          <div className="actions">
            <button type="button" className="button block" onClick={() => void signOutHere()}>
              Sign Out
            </button>
          </div>
        ) : (
          <>
            <div role="radiogroup" aria-label="Branch" className="branch-list">
              {list.map((branch) => (
                <BranchOption
                  key={branch.id}
                  branch={branch}
                  checked={chosen?.id === branch.id}
                  thisPc={device.branchId !== "" && device.branchId === branch.id}
                  onPick={() => setPicked(branch.id)}
                />
              ))}
            </div>
            {choose.isError && (
              <div className="notice danger" role="alert">
                {choose.error instanceof Error && choose.error.message ? choose.error.message : actionFailedText}
              </div>
            )}
            <div className="form branch-actions">
              <button
                type="button"
                className="button primary block"
                disabled={!chosen || choose.isPending}
                onClick={() => chosen && choose.mutate(chosen.id)}
              >
                {chosen ? `Continue to ${chosen.name}` : "Select a Branch"}
              </button>
              {session!.permissions.includes("view_all_branches") && list.length > 1 && (
                <a className="button block" href="/head-office">
                  View All Branches
                </a>
              )}
            </div>
          </>
        )}
        <p className="muted small branch-note">Switch branch any time from the bottom of the menu.</p>
      </div>
    </div>
  );
}

function BranchOption(props: { branch: MyBranch; checked: boolean; thisPc: boolean; onPick: () => void }) {
  const { branch, checked, thisPc } = props;
  const when = branch.isOpen
    ? branch.openSince
      ? `open since ${branch.openSince}`
      : ""
    : branch.opensAt
      ? `opens ${branch.opensAt}`
      : "closed now";
  const line = [branch.roleLabel, thisPc ? "this tablet’s branch" : "", when].filter(Boolean).join(" · ");
  const lineId = `branch-line-${branch.id}`;
  return (
    <label className={checked ? "branch-option checked" : "branch-option"}>
      <input
        type="radio"
        name="branch"
        checked={checked}
        onChange={props.onPick}
        aria-label={branch.name}
        aria-describedby={lineId}
      />
      <span className="branch-icon" aria-hidden="true">
        <svg width="20" height="20" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round" strokeLinejoin="round">
          <path d="M3 9l1-5h16l1 5" />
          <path d="M4 9v11h16V9" />
          <path d="M10 20v-6h4v6" />
        </svg>
      </span>
      <span className="branch-text">
        <span className="branch-name">{branch.name}</span>
        <span id={lineId} className="muted small">
          {line}
        </span>
      </span>
      <DutyNote branch={branch} />
    </label>
  );
}

function DutyNote({ branch }: { branch: MyBranch }) {
  if (!branch.isOpen) return <span className="pill">Closed</span>;
  if (branch.kind === operatorBranchKind) return null;
  return branch.pharmacistOnDuty ? (
    <span className="small tone-success">{branch.pharmacistOnDuty} on duty</span>
  ) : (
    <span className="small tone-warning">No pharmacist on duty</span>
  );
}
