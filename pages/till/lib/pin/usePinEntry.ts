// The digits typed on a PIN pad and the check of a full PIN, shared by the pages that sign
// someone in with a PIN (offline sign-in, lock screen).
import { useRef, useState } from "react";
import { pinLength } from "../session/authLimits";
import { isDigitKey, usePinKeyboard, type PadKey } from "./PinPad";

export interface PinEntryOptions {
  /** Whether the pad takes keys at all (a person is chosen, attempts are left, ...). */
  ready: boolean;
  /**
   * Checks a full PIN. Answers null when it was accepted (the page moves on and the pad stays
   * busy), or the message to show, after which the digits are cleared for another try.
   */
  check(pin: string): Promise<string | null>;
  /** Keys other than digits, "delete" and "ok": answers a message to show, if any. */
  otherKey?(key: PadKey): string | undefined;
}

export function usePinEntry({ ready, check, otherKey }: PinEntryOptions) {
  const [digits, setDigitsState] = useState("");
  // Key presses can come faster than renders; the latest digits are read from here.
  const digitsNow = useRef("");
  const setDigits = (next: string) => {
    digitsNow.current = next;
    setDigitsState(next);
  };
  const [message, setMessage] = useState("");
  const [checking, setChecking] = useState(false);
  const busy = useRef(false);
  const open = ready && !checking;

  async function submit(pin: string) {
    busy.current = true;
    setChecking(true);
    const refusal = await check(pin);
    if (refusal === null) return;
    setMessage(refusal);
    setDigits("");
    setChecking(false);
    busy.current = false;
  }

  function press(key: PadKey) {
    if (!open || busy.current) return;
    const entered = digitsNow.current;
    if (isDigitKey(key)) {
      if (entered.length >= pinLength) return;
      const next = entered + key;
      setDigits(next);
      if (next.length === pinLength) void submit(next);
    } else if (key === "delete") {
      setDigits(entered.slice(0, -1));
    } else if (key === "ok") {
      if (entered.length === pinLength) void submit(entered);
    } else {
      const shown = otherKey?.(key);
      if (shown !== undefined) setMessage(shown);
    }
  }
  usePinKeyboard(open, press);

  /** Starts afresh, for example when another person is chosen. */
  function clear() {
    setDigits("");
    setMessage("");
  }

  return { digits, message, checking, open, press, clear };
}
