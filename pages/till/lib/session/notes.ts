// Why the last session ended, kept for the sign-in page of this window.

export const deviceRemovedKey = "quorvia-device-removed";
export const signedOutNoteKey = "quorvia-cc-signed-out";

export interface DeviceRemovedNote {
  removedBy: string | null;
  device: string | null;
}

const textOrNull = (value: unknown) => (typeof value === "string" && value !== "" ? value : null);

export function writeDeviceRemovedNote(details: Record<string, unknown>): void {
  const note: DeviceRemovedNote = { removedBy: textOrNull(details.removedBy), device: textOrNull(details.device) };
  try {
    sessionStorage.setItem(deviceRemovedKey, JSON.stringify(note));
  } catch {
    // nothing to show then
  }
}

export function readDeviceRemovedNote(): DeviceRemovedNote | null {
  try {
    const text = sessionStorage.getItem(deviceRemovedKey);
    if (text === null) return null;
    const value = JSON.parse(text) as Record<string, unknown> | null;
    return { removedBy: textOrNull(value?.removedBy), device: textOrNull(value?.device) };
  } catch {
    return null;
  }
}

export function clearDeviceRemovedNote(): void {
  try {
    sessionStorage.removeItem(deviceRemovedKey);
  } catch {
    // nothing stored then
  }
}

export function writeSignedOutNote(reason: "idle" | "session_ended"): void {
  try {
    sessionStorage.setItem(signedOutNoteKey, reason);
  } catch {
    // nothing to show then
  }
}
