// Texts about being offline that several screens share.
import { ApiError, actionFailedText } from "../api/ApiError";

/** How long offline sign-in stays possible after a person last signed in online, as staff are told. */
export const offlinePinDays = 7;

export const noConnectionText = "No internet connection";
export const pinStillWorksText = `Staff who signed in on this tablet in the last ${offlinePinDays} days can still sign in with their PIN.`;

/** The text to show when saving a form fails. */
export function formErrorText(error: unknown): string {
  if (error instanceof ApiError && error.code === "offline") {
    return "Offline. Changes are kept on this device and can be saved when the connection returns.";
  }
  if (error instanceof Error) return error.message;
  return actionFailedText;
}
