// Products as the counter sees them, batch picks, and what the scan parser reads from a barcode.
import type { ProductPack, StockBatch } from "../api/types";

export type Schedule = "otc" | "pom" | "cd";

export const scheduleLabels: Record<Schedule, { label: string; short: string }> = {
  otc: { label: "Over the counter (OTC)", short: "OTC" },
  pom: { label: "Prescription only (POM)", short: "POM" },
  cd: { label: "Controlled drug (CD)", short: "CD" },
};

/** A product found by a search: the back end's answer, or one made from the cached price list. */
export interface FoundProduct {
  id: string;
  genericName: string;
  brand?: string;
  strength: string;
  form: string;
  schedule: string;
  department: string;
  status: string;
  detailsToFinish: unknown;
  /** Base units in stock at this branch. */
  availableUnits: number;
  /** The pack stock is counted in; the first pack when absent or unknown. */
  countPackId?: string;
  packs: ProductPack[];
  elsewhere?: { bucketLabel: string; branchName: string } | null;
  otherBranches?: boolean;
  /** Only on products found in the cached price list. */
  stock?: StockBatch[];
  [member: string]: unknown;
}

export type PickSource = "scan" | "search";

export interface BatchPick {
  batchId: string;
  batchNumber: string;
  expiresOn: string;
  locationId: string;
  locationName: string;
  /** In packs. */
  qty: number;
}

/** Which batches one pack of the sale takes. */
export interface PackPicks {
  packId: string;
  productId: string;
  unitPriceKobo: number | null;
  picks: BatchPick[];
}

export interface PackRequest {
  packId: string;
  qty: number;
}

export interface ScanResult {
  /** 14 digits. */
  gtin: string | null;
  /** YYYY-MM-DD. */
  expiry: string | null;
  batch: string | null;
  serial: string | null;
  raw: string;
  form: "barcode" | "gs1" | "unknown";
}
