// Stands in for the lock screen until this build has it: a locked till can still be handed
// back to a person through the password sign-in.
import { useEffect } from "react";
import { offlineRouter } from "../../lib/connectivity/offlineRouter";
import { useSession } from "../../lib/session/SessionProvider";
import { EmptyState } from "../../lib/ui/EmptyState";
import { Logo } from "../../lib/ui/Logo";

export function LockedPlaceholder() {
  const { ready, session, signOut } = useSession();

  useEffect(() => {
    if (ready && !session) offlineRouter.replace("/sign-in");
  }, [ready, session]);

  async function signInWithPassword() {
    await signOut();
    offlineRouter.push("/sign-in");
  }

  return (
    <div className="center-page">
      <main className="card">
        <Logo />
        <EmptyState title="Till Locked">
          <p>{session ? `${session.user.name} locked this till.` : ""}</p>
          <div className="actions">
            <button type="button" className="button primary" onClick={() => void signInWithPassword()}>
              Sign In with Password
            </button>
          </div>
        </EmptyState>
      </main>
    </div>
  );
}
