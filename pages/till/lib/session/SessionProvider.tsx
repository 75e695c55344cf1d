// Every till page knows who is signed in through this provider. It also keeps the session
// current while the person is signed in and unlocked, and ends it when the back end says so.
import { createContext, useContext, useEffect, useMemo, useState, useSyncExternalStore, type ReactNode } from "react";
import { ApiError } from "../api/ApiError";
import { notOnDutyEvent } from "../api/client";
import { getSession } from "../api/operations";
import type { Session } from "../api/types";
import { endSession } from "./endSession";
import { sessionStore, signedOut } from "./sessionStore";
import { signOut } from "./signOutEverywhere";

export const sessionRefreshMs = 300_000;

export interface SessionContextValue {
  /** False until the page runs in the browser; nothing is decided before. */
  ready: boolean;
  session: Session | null;
  locked: boolean;
  keep: boolean;
  update(session: Session): void;
  signIn(session: Session, keep: boolean): void;
  lock(): void;
  signOut(reason?: string): Promise<void>;
}

const SessionContext = createContext<SessionContextValue | null>(null);

const subscribe = (listener: () => void) => sessionStore.subscribe(listener);
const snapshot = () => sessionStore.get();
const serverSnapshot = () => signedOut;

/** Asks the back end for the session again; an answer counts only while still signed in and unlocked. */
async function refreshSession(): Promise<void> {
  try {
    const session = await getSession();
    const current = sessionStore.get();
    if (current.session && !current.locked && session?.user?.id) sessionStore.update(session);
  } catch (error) {
    if (error instanceof ApiError && error.code === "unauthenticated") endSession(error.details);
  }
}

function useKeepSessionCurrent(active: boolean): void {
  useEffect(() => {
    if (!active) return;
    const refresh = () => void refreshSession();
    const whenVisible = () => document.visibilityState === "visible" && refresh();
    window.addEventListener("focus", refresh);
    window.addEventListener(notOnDutyEvent, refresh);
    document.addEventListener("visibilitychange", whenVisible);
    const timer = window.setInterval(refresh, sessionRefreshMs);
    return () => {
      window.removeEventListener("focus", refresh);
      window.removeEventListener(notOnDutyEvent, refresh);
      document.removeEventListener("visibilitychange", whenVisible);
      window.clearInterval(timer);
    };
  }, [active]);
}

export function SessionProvider({ children }: { children: ReactNode }) {
  const state = useSyncExternalStore(subscribe, snapshot, serverSnapshot);
  const [ready, setReady] = useState(false);
  useEffect(() => setReady(true), []);
  useKeepSessionCurrent(Boolean(state.session) && !state.locked);

  const value = useMemo<SessionContextValue>(
    () => ({
      ready,
      session: state.session,
      locked: state.locked,
      keep: state.keep,
      update: sessionStore.update,
      signIn: sessionStore.signIn,
      lock: sessionStore.lock,
      signOut,
    }),
    [ready, state],
  );
  return <SessionContext.Provider value={value}>{children}</SessionContext.Provider>;
}

export function useSession(): SessionContextValue {
  const value = useContext(SessionContext);
  if (!value) throw new Error("useSession needs a SessionProvider around the page.");
  return value;
}
