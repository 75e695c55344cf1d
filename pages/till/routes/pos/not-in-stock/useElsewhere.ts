// What the sale screen does for a line not in stock here: send it to the network or a pharmacist,
// have another branch hold it for the customer (and undo that), and refer a customer hold again
// when the page is opened with `again`.
import { useEffect, useRef, useState } from "react";
import { failureMessage } from "../../../lib/api/ApiError";
import { createCustomerHold, findFromSale, getCustomerHold, undoCustomerHold } from "../../../lib/api/operations";
import type { BranchWithStock, CustomerHold } from "../../../lib/api/types";
import { cartFor, useCart, type CartLine, type NewCartLine, type Schedule } from "../../../lib/cart";
import { offlineRouter } from "../../../lib/connectivity/offlineRouter";
import type { Notice } from "../SaleHead";
import { mainAction, networkFindPath, queuedBody, sentTitle, transferPath } from "./elsewhereRules";
import type { NotInStockDialogProps } from "./NotInStockDialog";
import type { Referral } from "./ReferralBanner";

export interface ElsewhereOptions {
  branchId: string;
  online: boolean;
  isPharmacist: boolean;
  notify(notice: Notice): void;
  openFor(line: CartLine): void;
  closeDialog(): void;
}

/** The unavailable line as a customer hold describes it. */
function holdLine(hold: CustomerHold): NewCartLine {
  return {
    productId: hold.productId,
    packId: hold.packId,
    name: hold.name,
    packName: hold.packName,
    packUnits: hold.packUnits,
    unitPriceKobo: hold.unitPriceKobo ?? 0,
    department: hold.department ?? "other",
    unavailable: true,
    ...(hold.schedule ? { schedule: hold.schedule as Schedule } : {}),
  };
}

/** Takes `again` out of the address at once, keeping the rest of it. */
function takeAgainParameter(): string | null {
  const url = new URL(window.location.href);
  const again = url.searchParams.get("again");
  if (again === null) return null;
  url.searchParams.delete("again");
  window.history.replaceState(window.history.state, "", `${url.pathname}${url.search}${url.hash}`);
  return again.trim() || null;
}

export function useElsewhere({ branchId, online, isPharmacist, notify, openFor, closeDialog }: ElsewhereOptions) {
  const { cart, add, update, remove, restore } = useCart(branchId);
  const [referral, setReferral] = useState<(Referral & { line: CartLine }) | null>(null);
  const patientId = cart.patient?.id;

  /** The cart's own unavailable line for this one (the dialog may have been opened before it had a key). */
  const cartLineFor = (line: CartLine) => {
    const { lines } = cartFor(branchId).get();
    return lines.find((l) => l.key === line.key && l.unavailable) ?? lines.find((l) => l.unavailable && l.packId === line.packId);
  };

  function leave(line: CartLine): CartLine {
    const inCart = cartLineFor(line) ?? line;
    remove(inCart.key);
    return inCart;
  }

  async function sendOn(line: CartLine) {
    const action = mainAction(line.schedule, isPharmacist);
    const findPath = networkFindPath(line.productId, line.qty, patientId);
    if (action === "open-network-find") {
      leave(line);
      offlineRouter.push(findPath);
      return;
    }
    const answer = await findFromSale({ productId: line.productId, qty: line.qty, ...(patientId ? { patient: patientId } : {}) });
    leave(line);
    if (answer?.outcome === "queued") {
      closeDialog();
      notify({ tone: "success", title: sentTitle(answer.pharmacist), body: queuedBody(line.name, line.qty) });
    } else {
      offlineRouter.push(findPath);
    }
  }

  async function refer(line: CartLine, branch: BranchWithStock, qty: number, phone: string) {
    const hold = await createCustomerHold({
      productId: line.productId,
      packId: line.packId,
      qty,
      branchId: branch.id,
      ...(phone ? { phone } : {}),
    });
    const left = leave(line);
    closeDialog();
    setReferral({ hold, name: line.name, line: left });
  }

  async function undo() {
    if (!referral) return;
    try {
      await undoCustomerHold(referral.hold.id);
      restore(referral.line);
      setReferral(null);
    } catch (error) {
      notify({ tone: "danger", title: "Undo failed", body: failureMessage(error) });
    }
  }

  // Referring a customer hold again: its item comes back as not in stock here, with the dialog open.
  const again = useRef<string | null | undefined>(undefined);
  if (again.current === undefined) again.current = takeAgainParameter();
  useEffect(() => {
    const holdId = again.current;
    if (!holdId) return;
    again.current = null;
    if (!online) {
      notify({ tone: "warning", title: "Referring again needs a connection." });
      return;
    }
    getCustomerHold(holdId).then(
      (hold) => {
        add(holdLine(hold));
        const line = cartLineFor({ ...holdLine(hold), key: "", qty: 1 });
        if (!line) return;
        update(line.key, { qty: hold.qty });
        openFor({ ...line, qty: hold.qty });
      },
      (error: unknown) => notify({ tone: "danger", title: "Hold not referred again", body: failureMessage(error) }),
    );
    // Once per page: the parameter is gone from the address as soon as it is read.
  }, []);

  return {
    referral,
    dismissReferral: () => setReferral(null),
    undo,
    dialogProps(line: CartLine): Omit<NotInStockDialogProps, "line" | "onClose"> {
      return {
        online,
        action: mainAction(line.schedule, isPharmacist),
        onMain: () => sendOn(line),
        onRefer: (branch, qty, phone) => refer(line, branch, qty, phone),
        onTransfer: (branch) => offlineRouter.push(transferPath(line.productId, line.qty, branch.id)),
      };
    },
  };
}
