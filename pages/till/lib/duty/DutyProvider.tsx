// The duty context of every signed-in page: whether the lock notices apply, whether this person
// may sign on, and the sign-on dialog itself, which replaces the page's session on success.
import "../session/pageNotice.css";
import "./duty.css";
import { createContext, useCallback, useContext, useEffect, useMemo, useState, type ReactNode } from "react";
import { useSession } from "../session/SessionProvider";
import { canSignOnDuty, dutyShows, pharmacistOnDuty } from "./dutyRules";
import { SignOnDutyDialog } from "./SignOnDutyDialog";

export interface DutyContextValue {
  /** The lock notices apply (nobody is named on duty at this dispensing branch). */
  show: boolean;
  /** This person may sign on as the pharmacist on duty. */
  canSignOn: boolean;
  /** Someone is on duty for selling: prescription-only medicines may be sold. */
  onDuty: boolean;
  /** Opens the sign-on dialog (only for a person who can sign on). */
  signOn(): void;
}

const DutyContext = createContext<DutyContextValue | null>(null);

const successShowMs = 6_000;

export function DutyProvider({ children }: { children: ReactNode }) {
  const { session, update } = useSession();
  const [open, setOpen] = useState(false);
  const [signedOn, setSignedOn] = useState(false);
  const canSignOn = canSignOnDuty(session);

  const signOn = useCallback(() => {
    if (canSignOn) setOpen(true);
  }, [canSignOn]);

  useEffect(() => {
    if (!signedOn) return;
    const timer = window.setTimeout(() => setSignedOn(false), successShowMs);
    return () => window.clearTimeout(timer);
  }, [signedOn]);

  const value = useMemo<DutyContextValue>(
    () => ({ show: dutyShows(session), canSignOn, onDuty: pharmacistOnDuty(session), signOn }),
    [session, canSignOn, signOn],
  );

  return (
    <DutyContext.Provider value={value}>
      {children}
      {open && session && (
        <SignOnDutyDialog
          session={session}
          onCancel={() => setOpen(false)}
          onSignedOn={(next) => {
            update(next);
            setOpen(false);
            setSignedOn(true);
          }}
        />
      )}
      {signedOn && (
        <div className="page-notice" role="status">
          <strong>On duty</strong>
          <span>dispensing unlocked</span>
        </div>
      )}
    </DutyContext.Provider>
  );
}

/** The page's duty context; needs the signed-in frame (or a `DutyProvider`) around the page. */
export function useDuty(): DutyContextValue {
  const value = useContext(DutyContext);
  if (!value) throw new Error("useDuty needs a DutyProvider around the page.");
  return value;
}
