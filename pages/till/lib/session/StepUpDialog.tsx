// Asks a person who signed in with their PIN for their authenticator code, when the back end
// wants that before an approval or a change. Registered by the signed-in frame.
import { useQueryClient } from "@tanstack/react-query";
import { useEffect, useId, useState, type FormEvent } from "react";
import { stepUp } from "../api/operations";
import { setStepUpHandler } from "../api/stepUp";
import { codeErrorText } from "./codeErrorText";
import { CodeField, codeLength } from "./CodeField";
import { sessionStore } from "./sessionStore";

export function StepUpDialog({ onDone }: { onDone: (confirmed: boolean) => void }) {
  const queryClient = useQueryClient();
  const [code, setCode] = useState("");
  const [error, setError] = useState("");
  const [busy, setBusy] = useState(false);
  const headingId = useId();

  async function submit(event: FormEvent) {
    event.preventDefault();
    if (code.length !== 6 || busy) return;
    setBusy(true);
    try {
      sessionStore.update(await stepUp(code));
      void queryClient.invalidateQueries();
      onDone(true);
    } catch (failure) {
      setError(codeErrorText(failure));
      setCode("");
      setBusy(false);
    }
  }

  return (
    <div className="backdrop">
      <form className="dialog form" role="dialog" aria-modal="true" aria-labelledby={headingId} onSubmit={submit}>
        <h2 id={headingId}>Enter Your Code</h2>
        <p>
          You signed in to this till with your PIN. Selling and dispensing need only the PIN; approvals and changes to
          prices, stock and settings also need the 6-digit code from your authenticator app. The code is not requested
          again until you sign out.
        </p>
        <CodeField code={code} onCode={setCode} error={error} />
        <div className="actions end">
          <button type="button" className="button" onClick={() => onDone(false)} disabled={busy}>
            Cancel
          </button>
          <button type="submit" className="button primary" disabled={code.length !== codeLength || busy}>
            Continue
          </button>
        </div>
      </form>
    </div>
  );
}

/** Registers the page's step-up handler and shows the dialog while a call waits for the code. */
export function StepUpHost() {
  const [answer, setAnswer] = useState<((confirmed: boolean) => void) | null>(null);
  useEffect(() => {
    setStepUpHandler(() => new Promise<boolean>((resolve) => setAnswer(() => resolve)));
    return () => setStepUpHandler(null);
  }, []);
  if (!answer) return null;
  return (
    <StepUpDialog
      onDone={(confirmed) => {
        answer(confirmed);
        setAnswer(null);
      }}
    />
  );
}
