// One line of the sale: what it is, the batch it comes from, its quantity and its money.
import { useEffect, useState } from "react";
import { brandAndPack, type CartLine } from "../../lib/cart";
import { formatNaira, lineTotalKobo } from "../../lib/money/money";
import type { PackPicks } from "../../lib/products";
import { heldForText, heldQtyText } from "./references/referenceTexts";
import { lineKeyAttribute } from "./revealChangedLine";
import { chosenBatchText, picksText } from "./saleTexts";

export function SaleLine({
  line,
  picks,
  shortOf,
  onQty,
  onRemove,
  onChangeBatch,
}: {
  line: CartLine;
  picks: PackPicks | undefined;
  shortOf: number | undefined;
  /** A new quantity; the focus goes back to the search box unless the cashier tabbed away. */
  onQty(qty: number, backToSearch?: boolean): void;
  onRemove(): void;
  /** Opens the batch choice; absent for lines whose batches are not the cashier's to choose. */
  onChangeBatch?(): void;
}) {
  const batch = line.batch ? chosenBatchText(line.batch) : picksText(picks);
  let tag: { tone: string; text: string } | null = null;
  if (shortOf !== undefined) tag = { tone: "danger", text: `Only ${shortOf} in stock` };
  else if (line.detailsToFinish) tag = { tone: "warning", text: "Details to finish" };
  else if (line.batch) tag = { tone: "warning", text: `Chosen · ${line.batch.reason}` };
  else if (picks && picks.picks.length > 0) tag = { tone: "success", text: "Earliest expiry" };
  // Lines of one medicine differ by brand: so do their controls' names.
  const name = line.brand ? `${line.name}, ${line.brand}` : line.name;
  return (
    <li className="sale-line" aria-label={name} {...{ [lineKeyAttribute]: line.key }}>
      <div className="sale-line-name">
        <strong>{line.name}</strong>
        <span className="muted">
          {line.hold ? heldForText(line.hold.number, line.hold.fromBranchName) : brandAndPack(line)}
          {!line.hold && batch && ` · ${batch}`}
        </span>
        {(tag || onChangeBatch) && (
          <span className="sale-line-marks">
            {tag && <span className={`tag ${tag.tone}`}>{tag.text}</span>}
            {/* A touch on the line, like − and +: Tab keeps walking quantity and remove, line by line. */}
            {onChangeBatch && (
              <button type="button" className="link-button" tabIndex={-1} aria-label={`Change Batch of ${name}`} onClick={onChangeBatch}>
                Change Batch
              </button>
            )}
          </span>
        )}
      </div>
      {/* From the keyboard the quantity is typed, so − and + are no Tab stops: Tab goes line by
          line (quantity, remove) instead of through four controls per line. A held item's
          quantity is the hold's: the packs were set aside for this customer. */}
      {line.hold ? (
        <span className="locked-qty" aria-label={`Quantity of ${name}`}>
          {heldQtyText(line.qty)}
        </span>
      ) : (
        <div className="stepper" role="group" aria-label={`Quantity of ${name}`}>
          <button type="button" className="button" tabIndex={-1} aria-label={`One less ${name}`} onClick={() => onQty(line.qty - 1)}>
            −
          </button>
          <QuantityField name={name} qty={line.qty} onQty={onQty} />
          <button type="button" className="button" tabIndex={-1} aria-label={`One more ${name}`} onClick={() => onQty(line.qty + 1)}>
            +
          </button>
        </div>
      )}
      <div className="sale-line-money">
        <span className="muted">Each {formatNaira(line.unitPriceKobo)}</span>
        <strong>{formatNaira(lineTotalKobo(line.unitPriceKobo, line.qty))}</strong>
      </div>
      <button type="button" className="button quiet" aria-label={`Remove ${name}`} onClick={onRemove}>
        ×
      </button>
    </li>
  );
}

/** The quantity typed on a line: Enter or leaving the field sets it; an empty or 0 entry keeps the old one. */
function QuantityField({ name, qty, onQty }: { name: string; qty: number; onQty(qty: number, backToSearch?: boolean): void }) {
  const [text, setText] = useState(String(qty));
  useEffect(() => setText(String(qty)), [qty]);
  function settle(backToSearch: boolean) {
    const typed = Number.parseInt(text, 10);
    if (!(typed > 0)) setText(String(qty));
    else if (typed !== qty) return onQty(typed, backToSearch);
    if (backToSearch) onQty(qty, true);
  }
  return (
    <input
      className="input qty-input"
      inputMode="numeric"
      autoComplete="off"
      aria-label={`Quantity of ${name}`}
      value={text}
      maxLength={4}
      onFocus={(event) => event.currentTarget.select()}
      onChange={(event) => setText(event.target.value.replace(/\D/g, ""))}
      onBlur={() => settle(false)}
      onKeyDown={(event) => {
        if (event.key === "Enter") {
          event.preventDefault();
          settle(true);
        } else if (event.key === "Escape") {
          setText(String(qty));
        }
      }}
    />
  );
}
