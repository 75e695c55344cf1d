// Ending the page's session when the back end says the sign-in is over ("unauthenticated"),
// keeping a note of why for the sign-in page.
import { sessionStore } from "./sessionStore";
import { writeDeviceRemovedNote, writeSignedOutNote } from "./notes";

export function endSession(details?: unknown): void {
  const facts = typeof details === "object" && details !== null ? (details as Record<string, unknown>) : {};
  if (facts.reason === "device_removed") writeDeviceRemovedNote(facts);
  else if (facts.reason === "idle" || facts.reason === "session_ended") writeSignedOutNote(facts.reason);
  sessionStore.clear();
}
