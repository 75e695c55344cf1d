// After a scan the cashier looks at the line that changed: with a long sale it may sit below the
// visible part of the list, so it is brought into view.
import { useEffect, useRef } from "react";
import type { CartLine } from "../../lib/cart";

export const lineKeyAttribute = "data-line-key";

/** The key of the first line that is new or has another quantity than before, if any. */
export function changedLineKey(before: ReadonlyMap<string, number>, lines: readonly CartLine[]): string | undefined {
  return lines.find((line) => before.get(line.key) !== line.qty)?.key;
}

/** Scrolls the line just added or changed into view; a removal or the first showing scrolls nothing. */
export function useRevealChangedLine(lines: readonly CartLine[]) {
  const seen = useRef<Map<string, number> | null>(null);
  useEffect(() => {
    const before = seen.current;
    seen.current = new Map(lines.map((line) => [line.key, line.qty]));
    if (!before) return;
    const key = changedLineKey(before, lines);
    if (key === undefined) return;
    const shown = [...document.querySelectorAll(`[${lineKeyAttribute}]`)].find((element) => element.getAttribute(lineKeyAttribute) === key);
    // The test DOM has no layout and no scrollIntoView.
    shown?.scrollIntoView?.({ block: "nearest" });
  }, [lines]);
}
