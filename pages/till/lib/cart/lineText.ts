// How a cart line says what it is beyond its name, on the sale screen and the payment page alike.
import type { CartLine } from "./types";

/** "Strip of 12" for a pack of several units, else the pack's own name. */
export const packLabel = (line: Pick<CartLine, "packName" | "packUnits">) =>
  line.packUnits > 1 && !/ of \d+$/i.test(line.packName) ? `${line.packName} of ${line.packUnits}` : line.packName;

/**
 * "Emzor · Bottle": the brand and the pack, so that lines of one medicine at different prices
 * (eight paracetamol suspensions of eight makers) are told apart. Lines added before brands were
 * kept show the pack alone.
 */
export const brandAndPack = (line: Pick<CartLine, "brand" | "packName" | "packUnits">) =>
  [line.brand?.trim(), packLabel(line)].filter(Boolean).join(" · ");
