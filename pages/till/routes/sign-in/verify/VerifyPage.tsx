// The second step of a password sign-in: the code from the person's authenticator app.
import { useEffect, useState, type FormEvent } from "react";
import { confirmTwoStep } from "../../../lib/api/operations";
import { offlineRouter } from "../../../lib/connectivity/offlineRouter";
import { useDeviceRecord } from "../../../lib/device/useDeviceRecord";
import { CodeField, codeLength } from "../../../lib/session/CodeField";
import { codeErrorText } from "../../../lib/session/codeErrorText";
import { homePageFor } from "../../../lib/session/homePage";
import { takeReturnPath } from "../../../lib/session/returnPath";
import { useSession } from "../../../lib/session/SessionProvider";
import { Logo } from "../../../lib/ui/Logo";

/** Whether the person chose "Keep me signed in" on the first step. */
const keepChosen = () => new URLSearchParams(window.location.search).get("keep") === "1";

export function VerifyPage() {
  const { ready, session, locked, signIn } = useSession();
  const device = useDeviceRecord();
  const [code, setCode] = useState("");
  const [error, setError] = useState("");
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    if (!ready || !session) return;
    if (locked) offlineRouter.replace("/locked");
    else offlineRouter.replace(takeReturnPath(session.user.id, session.branch?.id ?? null) ?? homePageFor(session, device));
  }, [ready, session, locked, device]);

  async function submit(event: FormEvent) {
    event.preventDefault();
    if (code.length !== 6 || busy) return;
    setBusy(true);
    try {
      const answer = await confirmTwoStep({ code });
      if (answer?.session?.user?.id) return signIn(answer.session, keepChosen());
      setError("Action failed. Try again.");
    } catch (failure) {
      setError(codeErrorText(failure));
    }
    setCode("");
    setBusy(false);
  }

  return (
    <div className="center-page">
      <main className="card">
        <Logo />
        <div className="card-header">
          <h1>Enter Your Code</h1>
          <p>Open your authenticator app and enter the 6-digit code it shows for Quorvia.</p>
        </div>
        <form className="form" onSubmit={submit}>
          <CodeField code={code} onCode={setCode} error={error} />
          <button type="submit" className="button primary block" disabled={code.length !== codeLength || busy}>
            Continue
          </button>
          <a className="button quiet block" href="/sign-in">
            Back
          </a>
        </form>
      </main>
    </div>
  );
}
