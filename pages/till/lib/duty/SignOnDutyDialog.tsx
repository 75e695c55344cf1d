// A pharmacist signed in at the till takes responsibility for dispensing at the branch. The back
// end decides (licence, role, branch); the dialog only keeps a sign-on that must fail from being
// sent at all.
import { useId, useState, type FormEvent } from "react";
import { actionFailedText, isApiError } from "../api/ApiError";
import { signOnDuty } from "../api/operations";
import type { Session } from "../api/types";
import { licenceExpired, licenceOf, monthAndYear } from "./dutyRules";
import { footExpired, footNoLicence, footValid } from "./texts";

interface Props {
  session: Session;
  /** The new session from the back end, on success. */
  onSignedOn(session: Session): void;
  onCancel(): void;
}

export function SignOnDutyDialog({ session, onSignedOn, onCancel }: Props) {
  const [present, setPresent] = useState(false);
  const [failure, setFailure] = useState("");
  const [busy, setBusy] = useState(false);
  const headingId = useId();
  const tickId = useId();
  const licence = licenceOf(session);
  const expired = licence ? licenceExpired(licence) : false;
  const branch = session.branch?.name ?? "";

  async function submit(event: FormEvent) {
    event.preventDefault();
    if (!present || !licence || expired || busy) return;
    setBusy(true);
    setFailure("");
    try {
      const next = await signOnDuty();
      setPresent(false);
      onSignedOn(next);
    } catch (error) {
      setFailure(isApiError(error) && error.message ? error.message : actionFailedText);
      setBusy(false);
    }
  }

  return (
    <div className="backdrop">
      <form className="dialog form duty-dialog" role="dialog" aria-modal="true" aria-labelledby={headingId} onSubmit={submit}>
        <h2 id={headingId}>Sign On as Pharmacist on Duty</h2>
        <p>While you are on duty, prescriptions and controlled drugs at {branch} are dispensed under your licence.</p>
        <dl className="duty-rows">
          <dt>Pharmacist</dt>
          <dd>{session.user.name}</dd>
          <dt>PCN licence</dt>
          <dd>
            {licence ? (
              <>
                {licence.number}{" "}
                <span className={`duty-pill ${expired ? "danger" : "success"}`}>
                  {expired ? "Expired" : `Valid to ${monthAndYear(licence.validTo)}`}
                </span>
              </>
            ) : (
              "Not on record"
            )}
          </dd>
          <dt>Branch</dt>
          <dd>{branch}</dd>
          <dt>Shift</dt>
          <dd>From now until sign-off</dd>
        </dl>
        <label className="check" htmlFor={tickId}>
          <input id={tickId} type="checkbox" checked={present} onChange={(event) => setPresent(event.target.checked)} />
          I am physically present at this branch and responsible for dispensing.
        </label>
        {failure && (
          <div role="alert" className="notice danger">
            <strong>{failure}</strong>
          </div>
        )}
        <div className="actions end">
          <button type="button" className="button" onClick={onCancel} disabled={busy}>
            Cancel
          </button>
          <button type="submit" className="button primary" disabled={!present || !licence || expired || busy}>
            Sign On
          </button>
        </div>
        <p className="duty-foot">{!licence ? footNoLicence : expired ? footExpired : footValid}</p>
      </form>
    </div>
  );
}
