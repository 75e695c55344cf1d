// The product searches of the counter: the back end first, the cached price list when the back
// end cannot be reached. Other back-end failures are not hidden behind cached data.
import { isApiError } from "../api/ApiError";
import { pickBatches, searchProducts } from "../api/operations";
import { allocateOfflineBatches, searchOfflineProducts } from "./offlineProducts";
import { gtinForSearch } from "./scanParser";
import type { FoundProduct, PackPicks, PackRequest } from "./types";

export const nameSearchLimit = 10;
/** Two are enough to know whether a barcode names exactly one product. */
export const barcodeSearchLimit = 2;
export const minimumSearchLength = 2;

export interface SearchBranch {
  /** The branch the user asked about; the back end takes the session's when absent. */
  branchId?: string;
  /** The branch whose cached price list is searched offline when `branchId` is absent. */
  sessionBranchId?: string;
}

const isOffline = (error: unknown) => isApiError(error) && error.code === "offline";
const asList = (answer: unknown): FoundProduct[] => (Array.isArray(answer) ? (answer as FoundProduct[]) : []);

async function offlineOr(where: SearchBranch, search: (branchId: string) => Promise<FoundProduct[]>) {
  const branchId = where.branchId || where.sessionBranchId;
  return branchId ? search(branchId) : [];
}

/** Name or brand search as the cashier types. A back-end failure other than "offline" rejects. */
export async function searchProductsByName(text: string, where: SearchBranch = {}): Promise<FoundProduct[]> {
  try {
    return asList(await searchProducts({ search: text, branchId: where.branchId, limit: nameSearchLimit }));
  } catch (error) {
    if (!isOffline(error)) throw error;
    return offlineOr(where, (branchId) => searchOfflineProducts(branchId, text, nameSearchLimit));
  }
}

/**
 * The products with a scanned GTIN (14 digits). Any failure but "offline" counts as no result.
 * The cached list is searched with the GTIN itself rather than the text as typed, so that a GS1
 * element string finds its product offline as it does online.
 */
export async function lookUpBarcode(gtin: string, where: SearchBranch = {}): Promise<FoundProduct[]> {
  try {
    return asList(await searchProducts({ search: gtinForSearch(gtin), branchId: where.branchId, limit: barcodeSearchLimit }));
  } catch (error) {
    if (!isOffline(error)) return [];
    return offlineOr(where, (branchId) => searchOfflineProducts(branchId, gtin, barcodeSearchLimit));
  }
}

/**
 * Which batches the sale's packs take: the back end's picks, or offline those of the cached stock.
 * Rejects with the back end's failure ("out_of_stock" carries `packId` and `available`), or with
 * the offline allocation's ("no_price_list", "unknown_pack", "no_batch").
 */
export async function pickSaleBatches(branchId: string, lines: readonly PackRequest[]): Promise<PackPicks[]> {
  try {
    const answer = await pickBatches(lines.map(({ packId, qty }) => ({ packId, qty })));
    return (answer?.lines ?? []) as PackPicks[];
  } catch (error) {
    if (!isOffline(error)) throw error;
    return allocateOfflineBatches(branchId, lines);
  }
}
