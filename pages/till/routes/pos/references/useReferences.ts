// References entered at the counter: a transfer order ("TO-1042") the customer collects, or an
// item another branch referred the customer for ("SH-IK-0001"), also given as the `hold`
// parameter of /pos. Both need the back end; the search box hands them over only while online.
import { useEffect, useRef, useState } from "react";
import { failureMessage } from "../../../lib/api/ApiError";
import { getCustomerHoldAtTill, getTransferByNumber } from "../../../lib/api/operations";
import type { Session } from "../../../lib/api/types";
import { basketTiming, cartFor } from "../../../lib/cart";
import { searchProductsByName } from "../../../lib/products";
import type { Notice } from "../SaleHead";
import { heldLine, transferLines, type Outcome } from "./referenceLines";
import { addedTitle, collectsNoteText, notAddedTitle, transferPattern } from "./referenceTexts";

/** The `hold` parameter of the address, upper-cased. */
function holdParameter(): string | null {
  return new URL(window.location.href).searchParams.get("hold")?.trim().toUpperCase() || null;
}

function removeHoldParameter(): void {
  const url = new URL(window.location.href);
  if (!url.searchParams.has("hold")) return;
  url.searchParams.delete("hold");
  window.history.replaceState(window.history.state, "", `${url.pathname}${url.search}${url.hash}`);
}

/** Adds what a reference names to the branch's cart and says how it went. */
async function addReference(reference: string, session: Session, branchId: string): Promise<Notice> {
  const cart = cartFor(branchId);
  const refused = (outcome: Outcome<unknown>): Notice | null =>
    outcome.ok ? null : { tone: "warning", title: notAddedTitle(reference), body: outcome.refusal };

  if (transferPattern.test(reference)) {
    const order = await getTransferByNumber(reference);
    const lines = await transferLines(order, cart.get(), session, (name) =>
      searchProductsByName(name, { sessionBranchId: branchId }),
    );
    if (!lines.ok) return refused(lines)!;
    for (const { line, packs } of lines.value) {
      for (let pack = 0; pack < packs; pack += 1) {
        cart.add(line);
        basketTiming.added("scan");
      }
    }
    cart.set((current) => ({ ...current, collects: [...(current.collects ?? []), { id: order.id, number: order.number }] }));
    return { tone: "success", title: addedTitle(order.number), body: collectsNoteText };
  }

  const hold = await getCustomerHoldAtTill(reference);
  const line = heldLine(hold, cart.get(), session);
  if (!line.ok) return refused(line)!;
  cart.addHold(line.value);
  basketTiming.added("scan");
  return { tone: "success", title: addedTitle(hold.number) };
}

/**
 * The search box's reference callback, and the `hold` parameter acted on once when the screen
 * opens. One reference at a time: a scanner's repeat while the first is looked up is dropped.
 */
export function useReferences(session: Session, branchId: string, notify: (notice: Notice) => void) {
  const busy = useRef(false);
  const notifyRef = useRef(notify);
  notifyRef.current = notify;

  const onReference = async (reference: string) => {
    if (busy.current) return;
    busy.current = true;
    try {
      notifyRef.current(await addReference(reference, session, branchId));
    } catch (error) {
      notifyRef.current({ tone: "danger", title: notAddedTitle(reference), body: failureMessage(error) });
    } finally {
      busy.current = false;
    }
  };

  const [holdOnOpen] = useState(holdParameter);
  useEffect(() => {
    removeHoldParameter();
    if (holdOnOpen) void onReference(holdOnOpen);
    // Once, when the screen opens with the parameter.
  }, []);

  return onReference;
}
