// Password sign-in of the hosted app, with what the till adds: the way to offline sign-in when
// there is no connection, the place of this till, and why the last session ended.
import { useEffect, useId, useState, type FormEvent } from "react";
import { ApiError } from "../../lib/api/ApiError";
import { signIn } from "../../lib/api/operations";
import { noConnectionText, pinStillWorksText } from "../../lib/connectivity/texts";
import { useOnline } from "../../lib/connectivity/online";
import { offlineRouter } from "../../lib/connectivity/offlineRouter";
import type { DeviceRecord } from "../../lib/device/deviceRecord";
import { useDeviceRecord } from "../../lib/device/useDeviceRecord";
import { homePageFor } from "../../lib/session/homePage";
import { clearDeviceRemovedNote, readDeviceRemovedNote, type DeviceRemovedNote } from "../../lib/session/notes";
import { takeReturnPath } from "../../lib/session/returnPath";
import { useSession } from "../../lib/session/SessionProvider";
import { NoConnectionIcon } from "../../lib/ui/icons";
import { Logo } from "../../lib/ui/Logo";

export function SignInPage() {
  const { ready, session, locked } = useSession();
  const device = useDeviceRecord();
  const [removed, setRemoved] = useState<DeviceRemovedNote | null>(readDeviceRemovedNote);

  // A person already signed in here goes on: to the lock screen when the till is locked.
  useEffect(() => {
    if (!ready || !session) return;
    if (locked) {
      offlineRouter.replace("/locked");
    } else {
      const returnTo = takeReturnPath(session.user.id, session.branch?.id ?? null);
      offlineRouter.replace(returnTo ?? homePageFor(session, device));
    }
  }, [ready, session, locked, device]);

  return (
    <div className="center-page">
      <main className="card">
        <Logo />
        {removed ? (
          <DeviceRemovedCard
            note={removed}
            onSignInAgain={() => {
              clearDeviceRemovedNote();
              setRemoved(null);
            }}
          />
        ) : (
          <>
            <div className="card-header">
              <h1>Sign In</h1>
              <p>Use your work email and password.</p>
            </div>
            <TillPlace device={device} />
            <PasswordForm />
          </>
        )}
      </main>
    </div>
  );
}

function DeviceRemovedCard({ note, onSignInAgain }: { note: DeviceRemovedNote; onSignInAgain: () => void }) {
  return (
    <section aria-labelledby="device-removed">
      <h1 id="device-removed">{note.removedBy ? `This device was removed by ${note.removedBy}` : "This device was removed"}</h1>
      <p className="muted">
        Everyone signed in on {note.device ?? "this device"} was signed out. To use it again, sign in and ask for approval.
      </p>
      <div className="actions">
        <button type="button" className="button primary" onClick={onSignInAgain}>
          Sign In Again
        </button>
      </div>
    </section>
  );
}

/** Offline: the way to the PIN sign-in. Online on a till: which till this is. */
function TillPlace({ device }: { device: DeviceRecord }) {
  const online = useOnline();
  if (online) {
    const place = device.sharedTill ? [device.branchName, device.tillName].filter(Boolean).join(" · ") : "";
    return place ? <p className="till-line">{place}</p> : null;
  }
  return (
    <div className="offline-box">
      <span className="chip" role="status">
        <NoConnectionIcon size={16} />
        {noConnectionText}
      </span>
      {device.sharedTill ? (
        <button type="button" className="button primary block" onClick={() => offlineRouter.push("/sign-in/offline")}>
          Sign In Offline with Your PIN
        </button>
      ) : (
        <p className="muted">{pinStillWorksText}</p>
      )}
    </div>
  );
}

function failureText(error: unknown): string {
  if (error instanceof ApiError && error.code === "offline") return `Offline. ${pinStillWorksText}`;
  return error instanceof Error && error.message ? error.message : "Action failed. Try again.";
}

function PasswordForm() {
  const { signIn: keepSignedIn } = useSession();
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const [keep, setKeep] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");
  const ids = { email: useId(), password: useId(), keep: useId() };

  async function submit(event: FormEvent) {
    event.preventDefault();
    setBusy(true);
    setError("");
    try {
      const answer = await signIn({ email: email.trim(), password, keepSignedIn: keep });
      if (answer?.session?.user?.id) {
        // The page moves on once the session provider has it (see SignInPage).
        keepSignedIn(answer.session, keep);
        return;
      }
      if (answer?.status === "two_step") {
        offlineRouter.push(keep ? "/sign-in/verify?keep=1" : "/sign-in/verify");
        return;
      }
      setError("Action failed. Try again.");
    } catch (failure) {
      setError(failureText(failure));
      setPassword("");
    }
    setBusy(false);
  }

  return (
    <form className="form" onSubmit={submit} noValidate>
      <div className="field">
        <label htmlFor={ids.email}>Email</label>
        <input
          id={ids.email}
          className="input"
          type="email"
          autoComplete="username"
          required
          value={email}
          onChange={(event) => setEmail(event.target.value)}
        />
      </div>
      <div className="field">
        <label htmlFor={ids.password}>Password</label>
        <input
          id={ids.password}
          className="input"
          type="password"
          autoComplete="current-password"
          required
          value={password}
          onChange={(event) => setPassword(event.target.value)}
        />
      </div>
      <label className="check" htmlFor={ids.keep}>
        <input id={ids.keep} type="checkbox" checked={keep} onChange={(event) => setKeep(event.target.checked)} />
        Keep me signed in
      </label>
      {error && (
        <p role="alert" className="notice danger">
          {error}
        </p>
      )}
      <button type="submit" className="button primary block" disabled={busy || !email.trim() || !password}>
        Sign In
      </button>
    </form>
  );
}
