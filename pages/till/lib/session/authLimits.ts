// Limits of the sign-in and lock screens, and the windows that their texts state.
import { offlinePinDays } from "../connectivity/texts";

export const authLimits = {
  /** Wrong PINs allowed per visit of the offline sign-in page. */
  codeAttempts: 5,
  /** Shown by the hosted app's code screens. */
  lockMinutes: 15,
  /** Shown by the hosted app's code screens. */
  codeSeconds: 30,
  /** Idle time after which a shared till locks. */
  idleLockMinutes: 2,
  /** The offline sign-in window, as the texts state it (the back end decides the real expiry). */
  offlinePinDays,
} as const;

export const idleLockMs = authLimits.idleLockMinutes * 60_000;
