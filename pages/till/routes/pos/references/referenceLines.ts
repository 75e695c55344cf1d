// Turning a transfer order or a held item into the lines of the sale. The same rules as any other
// product apply (no controlled drug, no prescription-only medicine without a pharmacist, a price),
// and an order joins whole or not at all: the customer collects everything it brought, or the
// cashier sees what stops it before anything is in the sale.
import type { CustomerHold, Session, TransferOrder } from "../../../lib/api/types";
import type { Cart, HeldCartLine, NewCartLine } from "../../../lib/cart";
import { counterLock } from "../../../lib/duty";
import { sellingPack, type FoundProduct } from "../../../lib/products";
import { packLine } from "../pack-choice/packs";
import { alreadyInSaleText, cannotSellHereText, collectedAlreadyText, notArrivedText } from "./referenceTexts";

export type Outcome<T> = { ok: true; value: T } | { ok: false; refusal: string };

const refuse = <T>(refusal: string): Outcome<T> => ({ ok: false, refusal });

/** Algorithm 4's refusals of the counter, in its words; null when the schedule may be sold now. */
function lockRefusal(label: string, schedule: string | undefined, session: Session): string | null {
  const lock = counterLock(schedule, session);
  if (lock === "needs_prescription") return `${label} needs a prescription: controlled drugs are dispensed from the Prescriptions queue with a witness.`;
  if (lock === "no_pharmacist") return `${label} needs a pharmacist on duty: prescription-only medicines are locked until a pharmacist signs on.`;
  return null;
}

/** The order's product among a name search's results: the same id, else the same name. */
function productOf(item: TransferOrder["items"][number], results: FoundProduct[]): FoundProduct | undefined {
  const sameName = (product: FoundProduct) =>
    `${product.genericName} ${product.strength}`.trim().toLowerCase() === item.name.trim().toLowerCase();
  return results.find((product) => product.id === item.productId) ?? results.find(sameName);
}

/** The pack that arrived when it can be sold at a price, else the product's usual selling pack. */
function packOf(item: TransferOrder["items"][number], product: FoundProduct) {
  const sent = product.packs.find((pack) => pack.id === item.packId);
  return sent?.canSell && typeof sent.price?.priceKobo === "number" ? sent : sellingPack(product);
}

export interface TransferLine {
  line: NewCartLine;
  packs: number;
}

/**
 * The lines of a transfer order, one per item with its received packs, or why it cannot join.
 * `findByName` is the counter's product search.
 */
export async function transferLines(
  order: TransferOrder,
  cart: Cart,
  session: Session,
  findByName: (name: string) => Promise<FoundProduct[]>,
): Promise<Outcome<TransferLine[]>> {
  if (cart.collects?.some((collect) => collect.id === order.id)) return refuse(alreadyInSaleText(order.number));
  if (order.status === "collected") return refuse(collectedAlreadyText(order.number));
  if (order.status !== "received") return refuse(notArrivedText(order.number));
  const lines: TransferLine[] = [];
  for (const item of order.items) {
    const product = productOf(item, await findByName(item.name));
    const pack = product && packOf(item, product);
    if (!product || !pack) return refuse(cannotSellHereText(item.name));
    const locked = lockRefusal(item.name, product.schedule, session);
    if (locked) return refuse(locked);
    lines.push({
      packs: item.packs,
      line: packLine(product, { ...pack, price: { priceKobo: pack.price!.priceKobo } }),
    });
  }
  return { ok: true, value: lines };
}

/**
 * The sale line of a held item: its packs at the held batches, sold as one pack of one unit each.
 * The line names the branch the customer was referred from (the hold's `toBranch`): the stock
 * is this branch's own.
 */
export function heldLine(hold: CustomerHold, cart: Cart, session: Session): Outcome<HeldCartLine> {
  if (cart.lines.some((line) => line.hold?.id === hold.id)) return refuse(alreadyInSaleText(hold.number));
  if (typeof hold.unitPriceKobo !== "number") return refuse(cannotSellHereText(hold.name));
  const locked = lockRefusal(hold.name, hold.schedule, session);
  if (locked) return refuse(locked);
  return {
    ok: true,
    value: {
      productId: hold.productId,
      packId: hold.packId,
      name: hold.name,
      packName: hold.packName,
      packUnits: 1,
      unitPriceKobo: hold.unitPriceKobo,
      department: hold.department ?? "other",
      qty: hold.qty,
      hold: { id: hold.id, number: hold.number, fromBranchName: hold.toBranchName, batches: hold.batches },
    },
  };
}
