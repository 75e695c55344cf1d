// The digits typed on a PIN pad and the check of a full PIN, shared by the pages that sign
// someone in with a PIN (offline sign-in, lock screen), and the wait after too many wrong offline
// PINs, during which the pad stays closed and counts down.
import { useEffect, useRef, useState } from "react";
import { pinAttempts, pinWaitText, waitLeft } from "./pinAttempts";
import { isDigitKey, pinLength, usePinKeyboard, type PadKey } from "./PinPad";
import { prepareArgon2 } from "./verifyPin";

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
  /**
   * The user id of the person whose wait after wrong offline PINs applies (null while the PIN goes to the back
   * end, which keeps its own limit).
   */
  waitFor?: string | null;
}

export function usePinEntry({ ready, check, otherKey, waitFor = null }: PinEntryOptions) {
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
  const wait = useOfflinePinWait(waitFor);
  const open = ready && !checking && wait.left === 0;
  // The first check would otherwise also pay for compiling the Argon2 WebAssembly.
  useEffect(() => prepareArgon2(), []);

  async function submit(pin: string) {
    busy.current = true;
    setChecking(true);
    const refusal = await check(pin);
    if (refusal === null) return;
    // Read the count before the pad opens again, so that a wait that has just begun shows at once.
    await wait.refresh();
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

  // While the person waits, the wait is the message; once it is over, the old refusal is stale.
  const shownMessage = wait.left > 0 ? pinWaitText(wait.left) : message;
  useEffect(() => {
    if (wait.ended) setMessage("");
  }, [wait.ended]);

  return { digits, message: shownMessage, checking, open, press, clear };
}

const tickMs = 1000;

/** What is left of the person's wait after wrong offline PINs, counted down every second. */
function useOfflinePinWait(personId: string | null) {
  const [until, setUntil] = useState(0);
  const [now, setNow] = useState(() => Date.now());
  const [ended, setEnded] = useState(0);
  const latestId = useRef(personId);
  latestId.current = personId;

  async function refresh(): Promise<void> {
    const id = latestId.current;
    const left = id === null ? 0 : waitLeft(await pinAttempts.read(id));
    if (latestId.current !== id) return;
    const at = Date.now();
    setNow(at);
    setUntil(left > 0 ? at + left : 0);
  }

  useEffect(() => {
    setUntil(0);
    void refresh();
    // Runs for a new person only: refresh reads the latest person itself.
  }, [personId]);

  useEffect(() => {
    if (until === 0) return;
    const timer = window.setInterval(() => {
      const at = Date.now();
      setNow(at);
      if (at >= until) {
        setUntil(0);
        setEnded((count) => count + 1);
      }
    }, tickMs);
    return () => window.clearInterval(timer);
  }, [until]);

  return { left: until === 0 ? 0 : Math.max(0, until - now), ended, refresh };
}
