// What the till keeps in the native "cache" store for selling without a connection. Reads give
// absent values or empty lists rather than failing; only a price-list refresh can fail, so that
// a failed refresh never replaces a good saved list.
import { getOfflineCredential, getPriceList } from "../api/operations";
import type { OfflineCredential, PriceList, Product, Session, TillStaffMember, TillState } from "../api/types";
import { tillStorage } from "../storage/tillStorage";
import { decodeClaims } from "./claims";
import { deviceRecord } from "../device/deviceRecord";

/** Saved lists older than this are replaced whole, so products removed at the back end leave. */
export const priceListFullReloadMs = 3_600_000;

const cacheKeys = {
  prices: (branchId: string) => `prices:${branchId}`,
  staff: (branchId: string) => `staff:${branchId}`,
  tillState: "till-state",
  session: (userId: string) => `session:${userId}`,
  credential: (userId: string) => `credential:${userId}`,
};

const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);

/** Products of `changes` replace saved ones with the same id in place; new ones go at the end. */
export function mergeProducts(saved: readonly Product[], changes: readonly Product[]): Product[] {
  const merged = [...saved];
  const positions = new Map(merged.map((product, index) => [product.id, index]));
  for (const product of changes) {
    const position = positions.get(product.id);
    if (position === undefined) {
      positions.set(product.id, merged.length);
      merged.push(product);
    } else {
      merged[position] = product;
    }
  }
  return merged;
}

function isStale(asOf: string, now: number): boolean {
  const savedAt = Date.parse(asOf);
  return Number.isNaN(savedAt) || now - savedAt > priceListFullReloadMs;
}

async function refreshPriceList(branchId: string): Promise<void> {
  const saved = await tillStorage.get<PriceList>("cache", cacheKeys.prices(branchId));
  const changes = await getPriceList(saved?.asOf);
  let products = mergeProducts(saved?.products ?? [], changes.products ?? []);
  // Without a saved list the answer above already was the full list.
  if (saved && isStale(saved.asOf, Date.now())) products = (await getPriceList()).products ?? [];
  await tillStorage.set("cache", cacheKeys.prices(branchId), { asOf: changes.asOf, products });
}

async function refreshCredential(userId: string): Promise<void> {
  if (!deviceRecord.current().sharedTill) return;
  try {
    const answer = await getOfflineCredential();
    const credential: OfflineCredential = { ...answer, claims: decodeClaims(answer.credential) };
    await tillStorage.set("cache", cacheKeys.credential(userId), credential);
  } catch {
    // the credential saved earlier stays in use until it expires
  }
}

export const offlineCache = {
  priceList: {
    get: (branchId: string) => tillStorage.get<PriceList>("cache", cacheKeys.prices(branchId)),
    refresh: refreshPriceList,
  },
  tillStaff: {
    get: (branchId: string) => tillStorage.get<TillStaffMember[]>("cache", cacheKeys.staff(branchId)),
    set: (branchId: string, staff: TillStaffMember[]) => tillStorage.set("cache", cacheKeys.staff(branchId), staff),
  },
  tillState: {
    get: () => tillStorage.get<TillState>("cache", cacheKeys.tillState),
    set: (state: TillState) => tillStorage.set("cache", cacheKeys.tillState, state),
  },
  credential: {
    get: (userId: string) => tillStorage.get<OfflineCredential>("cache", cacheKeys.credential(userId)),
    /** Every saved offline credential, whoever it belongs to. */
    async all(): Promise<OfflineCredential[]> {
      const values = await tillStorage.all("cache");
      return values.filter((value): value is OfflineCredential => isObject(value) && "credential" in value);
    },
    refresh: refreshCredential,
  },
  session: {
    get: (userId: string) => tillStorage.get<Session>("cache", cacheKeys.session(userId)),
    set: (session: Session) => tillStorage.set("cache", cacheKeys.session(session.user.id), session),
  },
};
