// The packs a product sells in, to choose one when it has several. The usual pack comes first and
// has the focus, so Enter takes it; the arrow keys move between the packs.
import type { KeyboardEvent } from "react";
import { formatNaira } from "../../../lib/money/money";
import { productTitle, type FoundProduct } from "../../../lib/products";
import { Dialog } from "../SaleDialogs";
import { sellablePacks, type SellablePack } from "./packs";

export function PackChoiceDialog({ product, onChoose, onClose }: { product: FoundProduct; onChoose(pack: SellablePack): void; onClose(): void }) {
  const packs = sellablePacks(product);
  const onArrow = (event: KeyboardEvent<HTMLUListElement>) => {
    if (event.key !== "ArrowDown" && event.key !== "ArrowUp") return;
    event.preventDefault();
    const buttons = [...event.currentTarget.querySelectorAll<HTMLButtonElement>("button")];
    const at = buttons.indexOf(document.activeElement as HTMLButtonElement);
    const next = event.key === "ArrowDown" ? Math.min(at + 1, buttons.length - 1) : Math.max(at - 1, 0);
    buttons[next]?.focus();
  };
  return (
    <Dialog title="Choose a Pack" onEscape={onClose}>
      <p>{productTitle(product)} sells in {packs.length} packs. Which one is the customer buying?</p>
      <ul className="pick-list" aria-label="Packs" onKeyDown={onArrow}>
        {packs.map((pack) => (
          <li key={pack.id}>
            <button type="button" className="button block pick-row pack-choice" onClick={() => onChoose(pack)}>
              <strong>{pack.name}</strong>
              <span className="pack-choice-price">{formatNaira(pack.price.priceKobo)}</span>
              {!product.detailsToFinish && product.availableUnits < pack.units && <span className="muted">Not in stock here</span>}
            </button>
          </li>
        ))}
      </ul>
      <div className="actions end">
        <button type="button" className="button" onClick={onClose}>
          Cancel
        </button>
      </div>
    </Dialog>
  );
}
