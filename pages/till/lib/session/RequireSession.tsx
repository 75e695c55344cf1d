import { useEffect, type ReactNode } from "react";
import { offlineRouter } from "../connectivity/offlineRouter";
import { useSession } from "./SessionProvider";

/** Signed-in pages: nobody signed in goes to sign-in, a locked till to the lock screen. */
export function RequireSession({ children }: { children: ReactNode }) {
  const { ready, session, locked } = useSession();
  const elsewhere = !ready ? null : !session ? "/sign-in" : locked ? "/locked" : null;
  useEffect(() => {
    if (elsewhere) offlineRouter.replace(elsewhere);
  }, [elsewhere]);
  if (!ready || elsewhere) return <div className="waiting" aria-busy="true" />;
  return <>{children}</>;
}
