// The authenticator-code field and its error, shared by the two-step sign-in page and the step-up
// dialog: digits only, six at most, filled in by the browser from a one-time-code source.
import { useId } from "react";

export const codeLength = 6;

export function CodeField({ code, onCode, error }: { code: string; onCode(code: string): void; error: string }) {
  const fieldId = useId();
  return (
    <>
      <div className="field">
        <label htmlFor={fieldId}>6-digit code from your authenticator app</label>
        <input
          id={fieldId}
          className="input code"
          inputMode="numeric"
          autoComplete="one-time-code"
          maxLength={codeLength}
          autoFocus
          value={code}
          onChange={(event) => onCode(event.target.value.replace(/\D/g, "").slice(0, codeLength))}
        />
      </div>
      {error && (
        <p role="alert" className="notice danger">
          {error}
        </p>
      )}
    </>
  );
}
