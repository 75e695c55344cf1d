// Which pack of a product goes into the sale. A product may sell in several packs (a box and a
// strip of the same tablets): the first sellable priced pack is the usual one, a scanned barcode
// names its own pack, and otherwise the cashier chooses.
import type { ProductPack } from "../../../lib/api/types";
import type { NewCartLine } from "../../../lib/cart";
import { productTitle, type FoundProduct } from "../../../lib/products";

export type SellablePack = ProductPack & { price: { priceKobo: number } };

/** The sale line of one pack of a product, as search, scan, quick picks and references add it. */
export function packLine(product: FoundProduct, pack: Pick<ProductPack, "id" | "name" | "units"> & { price: { priceKobo: number } }): NewCartLine {
  return {
    productId: product.id,
    packId: pack.id,
    name: productTitle(product),
    ...(product.brand?.trim() ? { brand: product.brand.trim() } : {}),
    packName: pack.name,
    packUnits: pack.units,
    unitPriceKobo: pack.price.priceKobo,
    department: product.department,
  };
}

/** The packs that can be sold and have a price, in the product's order: the first is the usual one. */
export function sellablePacks(product: Pick<FoundProduct, "packs">): SellablePack[] {
  return (product.packs ?? []).filter((pack): pack is SellablePack => pack.canSell && typeof pack.price?.priceKobo === "number");
}

const withoutLeadingZeros = (digits: string) => digits.replace(/^0+/, "");

/** The one sellable pack that carries the scanned barcode, if exactly one does. */
export function scannedPack(product: Pick<FoundProduct, "packs">, gtin: string | undefined): SellablePack | undefined {
  if (!gtin) return undefined;
  const wanted = withoutLeadingZeros(gtin);
  const carrying = sellablePacks(product).filter((pack) => pack.gtin && withoutLeadingZeros(pack.gtin) === wanted);
  return carrying.length === 1 ? carrying[0] : undefined;
}
