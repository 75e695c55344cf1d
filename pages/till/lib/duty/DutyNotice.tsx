// The notice of a form that may be refused for want of a pharmacist (the payment page above all):
// the refusal says how to get one on duty without losing what was entered; any other failure
// shows as it is.
import { actionFailedText, isApiError } from "../api/ApiError";
import { useDuty } from "./DutyProvider";
import { noPharmacistText, noticeAskText, noticeSignOnText } from "./texts";

/** What a failure says on a form: "not_on_duty" always reads as the duty text. */
export function failureText(failure: unknown): string {
  if (isApiError(failure)) return failure.code === "not_on_duty" ? noPharmacistText : failure.message || actionFailedText;
  const message = (failure as { message?: unknown } | null)?.message;
  return typeof message === "string" && message ? message : actionFailedText;
}

interface Props {
  /** Why this form needs a pharmacist now (for example, a prescription item in the sale). */
  dutyText?: string;
  /** The form's last failure, if any. */
  failure?: unknown;
}

export function DutyNotice({ dutyText, failure }: Props) {
  const { onDuty, canSignOn, signOn } = useDuty();
  const failed = failure !== undefined && failure !== null ? failureText(failure) : null;
  if (!onDuty && (dutyText || failed === noPharmacistText)) {
    return (
      <div role="alert" className="notice warning">
        {dutyText || noPharmacistText}{" "}
        {canSignOn ? (
          <>
            {noticeSignOnText}{" "}
            <button type="button" className="button" onClick={signOn}>
              Sign On Now
            </button>
          </>
        ) : (
          noticeAskText
        )}
      </div>
    );
  }
  if (failed === null) return null;
  return (
    <div role="alert" className="notice danger">
      {failed}
    </div>
  );
}
