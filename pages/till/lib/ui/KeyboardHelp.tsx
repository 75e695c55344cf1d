// The keys a cashier can use on the till pages, in one list: F1 (or ? while the focus is not in a
// text field) opens it from any till page, as does the "Keys F1" button in the top bar; Escape closes
// it and the focus goes back to where it was, so a scan after a look at the list lands in the
// search box as before.
import { useEffect, useId, useRef, useState } from "react";
import { createPortal } from "react-dom";

export interface KeyRow {
  keys: string[];
  does: string;
}

export interface KeySection {
  title: string;
  rows: KeyRow[];
}

export const tillKeys: KeySection[] = [
  {
    title: "Sale screen",
    rows: [
      { keys: ["F2"], does: "Go to the product search" },
      { keys: ["↑", "↓"], does: "Move through the search results" },
      { keys: ["Enter"], does: "Add the highlighted product, or look up a scanned barcode" },
      { keys: ["Enter"], does: "In a line’s quantity: set it and go back to the search" },
      { keys: ["←", "→"], does: "In Payment method: change how the customer pays" },
      { keys: ["F8"], does: "Take Payment" },
    ],
  },
  {
    title: "Take payment",
    rows: [
      { keys: ["←", "→"], does: "Change the payment method" },
      { keys: ["Enter"], does: "Take the payment" },
      { keys: ["Esc"], does: "Back to the sale; the sale is kept" },
    ],
  },
  {
    title: "Everywhere",
    rows: [
      { keys: ["Tab"], does: "Next button or field" },
      { keys: ["Shift", "Tab"], does: "Previous button or field" },
      { keys: ["Esc"], does: "Close a dialog or this list" },
      { keys: ["F1"], does: "Show these keys (or ? outside a text field)" },
    ],
  },
];

/** True when a key press goes into something that takes text, where "?" is a character to type. */
export function typesText(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  if (target.isContentEditable || target instanceof HTMLTextAreaElement || target instanceof HTMLSelectElement) return true;
  if (!(target instanceof HTMLInputElement)) return false;
  return !["button", "checkbox", "radio", "submit", "reset", "range", "color", "file", "image"].includes(target.type);
}

const opensHelp = (event: KeyboardEvent) =>
  event.key === "F1" || (event.key === "?" && !event.ctrlKey && !event.metaKey && !event.altKey && !typesText(event.target));

export function KeyboardHelp() {
  const [open, setOpen] = useState(false);
  const returnTo = useRef<HTMLElement | null>(null);

  const show = () => {
    returnTo.current = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    setOpen(true);
  };
  const hide = () => {
    setOpen(false);
    const back = returnTo.current;
    returnTo.current = null;
    if (back?.isConnected) back.focus();
  };
  const toggle = useRef({ show, hide, open });
  toggle.current = { show, hide, open };

  useEffect(() => {
    // Seen before the page's own keys, so Escape closes this list and nothing behind it.
    const onKey = (event: KeyboardEvent) => {
      const { show, hide, open } = toggle.current;
      if (open && (event.key === "Escape" || event.key === "F1")) {
        event.preventDefault();
        event.stopImmediatePropagation();
        hide();
      } else if (!open && opensHelp(event)) {
        event.preventDefault();
        show();
      }
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, []);

  return (
    <>
      <button
        type="button"
        className="button quiet keys-button"
        aria-haspopup="dialog"
        aria-label="Keyboard Shortcuts"
        title="Keyboard Shortcuts (F1)"
        onClick={show}
      >
        <span className="keys-word">Keys</span>
        <kbd>F1</kbd>
      </button>
      {/* Outside the bar that holds the button, so nothing of the bar's one-line layout reaches the list. */}
      {open && createPortal(<KeyList onClose={hide} />, document.body)}
    </>
  );
}

function KeyList({ onClose }: { onClose(): void }) {
  const titleId = useId();
  const close = useRef<HTMLButtonElement>(null);
  useEffect(() => close.current?.focus(), []);
  return (
    <div className="backdrop" onMouseDown={(event) => event.target === event.currentTarget && onClose()}>
      <div
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        className="dialog keys-dialog"
        // The list has one control: Tab stays on it rather than wandering behind the backdrop.
        onKeyDown={(event) => event.key === "Tab" && (event.preventDefault(), close.current?.focus())}
      >
        <h2 id={titleId}>Keyboard Shortcuts</h2>
        <div className="keys-sections">
          {tillKeys.map((section) => (
            <table key={section.title} className="keys-table">
              <caption>{section.title}</caption>
              <tbody>
                {section.rows.map((row) => (
                  <tr key={row.does}>
                    <th scope="row">
                      {row.keys.map((key) => (
                        <kbd key={key}>{key}</kbd>
                      ))}
                    </th>
                    <td>{row.does}</td>
                  </tr>
                ))}
              </tbody>
            </table>
          ))}
        </div>
        <div className="actions dialog-foot">
          <button ref={close} type="button" className="button primary" onClick={onClose}>
            Close
          </button>
        </div>
      </div>
    </div>
  );
}
