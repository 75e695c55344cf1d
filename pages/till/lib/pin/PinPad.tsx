// The PIN keypad of the offline sign-in and lock screens: four dots, then three keys a row,
// large enough for a finger on a counter screen. The page owns the digits and what a key does.
import "./pin.css";
import { useEffect, useRef } from "react";

/** Digits of a till PIN. */
export const pinLength = 4;

export type PadKey = "0" | "1" | "2" | "3" | "4" | "5" | "6" | "7" | "8" | "9" | "delete" | "ok" | "fingerprint";

const digitKeys = ["1", "2", "3", "4", "5", "6", "7", "8", "9"] as const;
export const signInPadKeys: readonly PadKey[] = [...digitKeys, "delete", "0", "ok"];
export const lockPadKeys: readonly PadKey[] = [...digitKeys, "fingerprint", "0", "delete"];

const keyFaces: Partial<Record<PadKey, { label: string; name: string }>> = {
  delete: { label: "Delete", name: "Delete digit" },
  ok: { label: "Sign In", name: "Sign in" },
  fingerprint: { label: "Fingerprint", name: "Use fingerprint" },
};

export const isDigitKey = (key: PadKey) => /^[0-9]$/.test(key);

export function PinDots({ count }: { count: number }) {
  return (
    <div className="pin-dots">
      <div className="pin-dot-row" aria-hidden="true">
        {Array.from({ length: pinLength }, (_, index) => (
          <span key={index} className={index < count ? "pin-dot filled" : "pin-dot"} />
        ))}
      </div>
      <span className="visually-hidden" role="status">
        {count} of {pinLength} digits entered
      </span>
    </div>
  );
}

export function PinPad({
  keys,
  disabled,
  okEnabled = false,
  onKey,
}: {
  keys: readonly PadKey[];
  disabled: boolean;
  /** Whether "ok" may be pressed (four digits are there). */
  okEnabled?: boolean;
  onKey(key: PadKey): void;
}) {
  return (
    <div className="pin-pad">
      {keys.map((key) => {
        const face = keyFaces[key];
        return (
          <button
            key={key}
            type="button"
            className={key === "ok" ? "pin-key primary" : face ? "pin-key action" : "pin-key"}
            aria-label={face?.name}
            disabled={disabled || (key === "ok" && !okEnabled)}
            onClick={() => onKey(key)}
          >
            {face?.label ?? key}
          </button>
        );
      })}
    </div>
  );
}

/** Digits and Backspace typed on the keyboard act as the pad's keys while `enabled`. */
export function usePinKeyboard(enabled: boolean, onKey: (key: PadKey) => void): void {
  const latest = useRef(onKey);
  latest.current = onKey;
  useEffect(() => {
    if (!enabled) return;
    function onKeyDown(event: KeyboardEvent) {
      if (event.ctrlKey || event.metaKey || event.altKey) return;
      if (/^[0-9]$/.test(event.key)) latest.current(event.key as PadKey);
      else if (event.key === "Backspace") latest.current("delete");
      else return;
      event.preventDefault();
    }
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, [enabled]);
}
