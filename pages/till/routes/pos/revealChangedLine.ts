// After a scan the cashier looks at the line that changed: with a long sale it may sit below the
// visible part of the list, so it is brought into view.
import { useEffect, useRef } from "react";
import type { CartLine } from "../../lib/cart";

export const lineKeyAttribute = "data-line-key";

/** The key of the first line that is new or has another quantity than before, if any. */
export function changedLineKey(before: ReadonlyMap<string, number>, lines: readonly CartLine[]): string | undefined {
  return lines.find((line) => before.get(line.key) !== line.qty)?.key;
}

/**
 * Scrolls the line just added or changed into view; a removal or the first showing scrolls nothing.
 * `labels` is what is drawn on the lines after the fact (the batch picks): when it changes the line
 * may have grown, so the line last shown is brought into view again.
 */
export function useRevealChangedLine(lines: readonly CartLine[], labels?: unknown) {
  const seen = useRef<Map<string, number> | null>(null);
  const lastShown = useRef<string | undefined>(undefined);
  const lastLabels = useRef(labels);
  useEffect(() => {
    const before = seen.current;
    seen.current = new Map(lines.map((line) => [line.key, line.qty]));
    const relabelled = lastLabels.current !== labels;
    lastLabels.current = labels;
    if (!before) return;
    const changed = changedLineKey(before, lines);
    if (changed !== undefined) lastShown.current = changed;
    const key = changed ?? (relabelled ? lastShown.current : undefined);
    if (key === undefined) return;
    const shown = [...document.querySelectorAll(`[${lineKeyAttribute}]`)].find((element) => element.getAttribute(lineKeyAttribute) === key);
    // The test DOM has no layout and no scrollIntoView.
    shown?.scrollIntoView?.({ block: "nearest" });
  }, [lines, labels]);
}
