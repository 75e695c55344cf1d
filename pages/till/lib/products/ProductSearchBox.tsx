// The product search box of the counter: name search as the cashier types, barcode lookup on
// Enter (a scanner types the code and presses Enter), and references to other documents.
import "./productSearch.css";
import { keepPreviousData, useQuery } from "@tanstack/react-query";
import {
  useCallback,
  useEffect,
  useId,
  useImperativeHandle,
  useMemo,
  useRef,
  useState,
  type KeyboardEvent,
  type ReactNode,
  type Ref,
} from "react";
import { markTiming } from "../timing/timing";
import { useSession } from "../session/SessionProvider";
import { warmPriceIndex } from "./offlineProducts";
import { lookUpBarcode, minimumSearchLength } from "./productSearch";
import { productSearchQuery } from "./queries";
import { parseScan } from "./scanParser";
import { elsewhereText, priceText, productDetails, productTitle, stockText } from "./texts";
import type { FoundProduct, PickSource } from "./types";

export const defaultPlaceholder = "Search or scan a product";
/** How long the list stays after the box loses the focus, so that a tap on a row still lands. */
export const closeAfterBlurMs = 150;

const referencePattern = /^(SH-[A-Z0-9]+-\d+|TO-\d+)$/i;

export const unknownBarcodeText = (gtin: string) =>
  `No product has the barcode ${gtin}. Search by name, or add the product.`;
export const noMatchText = (text: string) => `No product matches “${text}”. Check the spelling, or scan the barcode.`;

export interface ProductSearchBoxHandle {
  focus(): void;
}

export interface ProductSearchBoxProps {
  /** A scan also gives the barcode read, which may name one of the product's packs. */
  onPick(product: FoundProduct, source: PickSource, scannedGtin?: string): void;
  /** Given, an unknown barcode clears the box and comes here instead of showing a message. */
  onUnknownBarcode?(gtin: string): void;
  /** Given, Enter on a held-item ("SH-…-n") or transfer ("TO-n") reference comes here, upper-cased. */
  onReference?(text: string): void;
  placeholder?: string;
  /** A key that focuses the box from anywhere on the page ("F2"), shown beside it. */
  shortcut?: string;
  /** The counter's rows: price, stock here and elsewhere, and the POM lock. */
  tillLayout?: boolean;
  /** Controlled drugs are dispensed from the prescriptions queue, not sold over the counter. */
  cdNeedsPrescription?: boolean;
  /** No pharmacist is on duty, so prescription-only medicines cannot be sold. */
  pomLocked?: boolean;
  /** The branch to search; the back end takes the session's branch when absent. */
  branchId?: string;
  /** An extra control placed inside the box. */
  accessory?: ReactNode;
  autoFocus?: boolean;
  ref?: Ref<ProductSearchBoxHandle>;
}

export function ProductSearchBox({
  onPick,
  onUnknownBarcode,
  onReference,
  placeholder = defaultPlaceholder,
  shortcut,
  tillLayout = false,
  cdNeedsPrescription = false,
  pomLocked = false,
  branchId,
  accessory,
  autoFocus,
  ref,
}: ProductSearchBoxProps) {
  const { session } = useSession();
  const sessionBranchId = session?.branch?.id ?? undefined;
  const inputRef = useRef<HTMLInputElement>(null);
  const blurTimer = useRef<number | undefined>(undefined);
  const lookup = useRef(0);
  const listId = useId();
  const [text, setText] = useState("");
  const [open, setOpen] = useState(false);
  const [highlight, setHighlight] = useState(0);
  const [barcodeMessage, setBarcodeMessage] = useState<string | null>(null);

  const focus = useCallback(() => inputRef.current?.focus(), []);
  useImperativeHandle(ref, () => ({ focus }), [focus]);

  useEffect(() => {
    if (!shortcut) return;
    const onKey = (event: globalThis.KeyboardEvent) => {
      if (event.key !== shortcut) return;
      event.preventDefault();
      focus();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [shortcut, focus]);

  useEffect(() => () => window.clearTimeout(blurTimer.current), []);

  const searched = text.trim();
  const scan = useMemo(() => parseScan(searched), [searched]);
  const searching = searched.length >= minimumSearchLength && !scan.gtin;
  const where = { branchId, sessionBranchId };
  // Offline, the cached price list is read as soon as the box shows, not on the first keystroke.
  useEffect(() => warmPriceIndex(branchId || sessionBranchId), [branchId, sessionBranchId]);
  useEffect(() => markTiming("quorvia:product-search-shown"), []);
  const results = useQuery({
    ...productSearchQuery(searched, where),
    enabled: searching,
    // The rows of the last search stay while the next one runs: no flicker as the cashier types.
    placeholderData: keepPreviousData,
  });
  const rows = searching && !results.isError ? (results.data ?? []) : [];
  const answered = searching && results.isSuccess && !results.isPlaceholderData;
  const showList = open && searching && (rows.length > 0 || answered);

  const clear = () => {
    lookup.current += 1;
    setText("");
    setOpen(false);
    setHighlight(0);
    setBarcodeMessage(null);
  };

  const pick = (product: FoundProduct, source: PickSource, scannedGtin?: string) => {
    clear();
    if (scannedGtin) onPick(product, source, scannedGtin);
    else onPick(product, source);
  };

  async function findBarcode(gtin: string) {
    const run = ++lookup.current;
    const found = await lookUpBarcode(gtin, where);
    // The cashier has typed or scanned again since: this answer is for an older text.
    if (run !== lookup.current) return;
    if (found.length === 1) pick(found[0]!, "scan", gtin);
    else if (found.length === 0 && onUnknownBarcode) {
      clear();
      onUnknownBarcode(gtin);
    } else {
      setOpen(false);
      setBarcodeMessage(unknownBarcodeText(gtin));
    }
  }

  function onKeyDown(event: KeyboardEvent<HTMLInputElement>) {
    if (event.key === "ArrowDown" || event.key === "ArrowUp") {
      event.preventDefault();
      setOpen(true);
      const last = Math.max(0, rows.length - 1);
      setHighlight((at) => (event.key === "ArrowDown" ? Math.min(at + 1, last) : Math.max(at - 1, 0)));
    } else if (event.key === "Escape") {
      setOpen(false);
    } else if (event.key === "Enter") {
      event.preventDefault();
      if (onReference && referencePattern.test(searched)) {
        const reference = searched.toUpperCase();
        clear();
        onReference(reference);
      } else if (scan.gtin) {
        void findBarcode(scan.gtin);
      } else {
        const chosen = rows[Math.min(highlight, rows.length - 1)];
        if (chosen) pick(chosen, "search");
      }
    }
  }

  const highlighted = showList && rows.length > 0 ? Math.min(highlight, rows.length - 1) : -1;
  const optionId = (at: number) => `${listId}-option-${at}`;

  return (
    <div className="product-search">
      <div className="product-search-box">
        <input
          ref={inputRef}
          className="input product-search-input"
          type="search"
          role="combobox"
          aria-label="Product search"
          aria-autocomplete="list"
          aria-expanded={showList}
          aria-controls={listId}
          aria-activedescendant={highlighted >= 0 ? optionId(highlighted) : undefined}
          autoComplete="off"
          spellCheck={false}
          autoFocus={autoFocus}
          placeholder={placeholder}
          value={text}
          onChange={(event) => {
            lookup.current += 1;
            setText(event.target.value);
            setOpen(true);
            setHighlight(0);
            setBarcodeMessage(null);
          }}
          onFocus={() => {
            window.clearTimeout(blurTimer.current);
            setOpen(true);
          }}
          onBlur={() => {
            window.clearTimeout(blurTimer.current);
            blurTimer.current = window.setTimeout(() => setOpen(false), closeAfterBlurMs);
          }}
          onKeyDown={onKeyDown}
        />
        {accessory}
        {shortcut ? <kbd className="product-search-key">{shortcut}</kbd> : null}
      </div>
      {barcodeMessage ? (
        <p className="product-search-message" role="alert">
          {barcodeMessage}
        </p>
      ) : null}
      {showList ? (
        <ul className="product-search-list" id={listId} role="listbox" aria-label="Products">
          {rows.length === 0 ? (
            <li className="product-search-empty" role="presentation">
              {noMatchText(searched)}
            </li>
          ) : (
            rows.map((product, at) => (
              <li
                key={product.id}
                id={optionId(at)}
                role="option"
                aria-selected={at === highlighted}
                className="product-search-row"
                // A press on a row must not take the focus from the box, or the list would close.
                onMouseDown={(event) => event.preventDefault()}
                onMouseEnter={() => setHighlight(at)}
                onClick={() => pick(product, "search")}
              >
                <ResultRow
                  product={product}
                  tillLayout={tillLayout}
                  cdNeedsPrescription={cdNeedsPrescription}
                  pomLocked={pomLocked}
                />
              </li>
            ))
          )}
        </ul>
      ) : null}
    </div>
  );
}

function ResultRow({
  product,
  tillLayout,
  cdNeedsPrescription,
  pomLocked,
}: {
  product: FoundProduct;
  tillLayout: boolean;
  cdNeedsPrescription: boolean;
  pomLocked: boolean;
}) {
  const details = productDetails(product);
  const prescriptionOnly = cdNeedsPrescription && product.schedule === "cd";
  const units = Number(product.availableUnits) || 0;
  const here = units > 0 ? <span className="product-stock in">{stockText(product, units)} here</span> : null;
  const none = <span className="product-stock none">None here</span>;

  return (
    <>
      <span className="product-search-name">
        <span className="product-title">{productTitle(product)}</span>
        {details ? <span className="product-details">{details}</span> : null}
      </span>
      {tillLayout && !prescriptionOnly ? (
        <span className="product-search-side">
          {product.schedule === "pom" && pomLocked ? <span className="product-pill danger">No pharmacist on duty</span> : null}
          <span className="product-price">{priceText(product)}</span>
          {here ?? (
            <span className="product-elsewhere">
              {none}
              {elsewhereText(product) ? <span className="product-details"> {elsewhereText(product)}</span> : null}
              <span className="product-link"> Find in network</span>
            </span>
          )}
        </span>
      ) : (
        <span className="product-search-side stacked">
          <span className="product-price">{prescriptionOnly ? "Prescription required" : priceText(product)}</span>
          {prescriptionOnly ? <span className="product-details">Dispensed from the queue</span> : (here ?? none)}
        </span>
      )}
    </>
  );
}
