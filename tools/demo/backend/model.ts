// The demo back end's whole database, kept in memory. `seed/` builds a fresh one; handlers read
// and change it directly. Money is in kobo, dates are `YYYY-MM-DD`, times ISO 8601 texts.

import type { PrescriptionToPay as TillPrescription } from "../../../pages/till/lib/api/types.ts";

export type Department = "medicines" | "groceries" | "cosmetics" | "baby" | "household" | "other";
export type Schedule = "otc" | "pom" | "cd";
export type Role = "cashier" | "technician" | "pharmacist" | "superintendent" | "branch_manager";

export interface Business {
  id: string;
  name: string;
  vatTin: string;
}

export interface Branch {
  id: string;
  code: string;
  name: string;
  kind: "pharmacy" | "warehouse";
  live: boolean;
  address: string;
  phone: string;
  /** Whether several cashiers may sell on one shift here. */
  sharedTills: boolean;
  pharmacistOnDutyUserId: string | null;
  opensAt: string;
  closesAt: string;
  floatKobo: number;
  receiptCounter: number;
  /** Rough distance from Ikeja GRA, for the "other branches" dialog. */
  distanceKm: number;
}

export interface Location {
  id: string;
  branchId: string;
  name: string;
}

export interface PcnLicence {
  number: string;
  validTo: string;
}

export interface StaffMember {
  id: string;
  name: string;
  initials: string;
  email: string;
  role: Role;
  roleLabel: string;
  branchIds: string[];
  permissions: string[];
  limits: { discountPct?: number; discountKobo?: number };
  pcnLicence?: PcnLicence;
  /** scrypt hash of the demo password. */
  passwordHash: string;
  /** Argon2id verifier of the PIN, in the standard encoded form (also sent in offline credentials). */
  pinVerifier: string;
  /** Base32 TOTP secret; absent means two-step sign-in is not set up. */
  twoStepSecret?: string;
  lastActiveAt?: string;
  failedPins: number;
  pinLockedUntil?: number;
  failedCodes: number;
  codeLockedUntil?: number;
}

export interface Pack {
  id: string;
  name: string;
  units: number;
  canSell: boolean;
  priceKobo: number | null;
  gtin?: string;
}

export interface Product {
  id: string;
  genericName: string;
  brand?: string;
  strength: string;
  form: string;
  schedule: Schedule;
  department: Department;
  status: "active" | "discontinued";
  detailsToFinish: boolean;
  countPackId: string;
  packs: Pack[];
  /** VAT in basis points (750 = 7.5%); medicines and baby food are exempt. */
  taxRateBp: number;
  /** Milliseconds; bumped whenever the product or its stock changes, for price-list deltas. */
  updatedAt: number;
}

export interface Batch {
  id: string;
  productId: string;
  branchId: string;
  batchNumber: string;
  expiresOn: string;
  locationId: string;
  /** Base units on hand; may go below zero only through offline sales that clashed. */
  units: number;
}

export interface Shift {
  openedAt: string;
  openedById: string;
  leftOpen: boolean;
  floatCountedKobo: number;
}

export interface Till {
  id: string;
  branchId: string;
  name: string;
  shift: Shift | null;
}

export interface Device {
  id: string;
  tillId: string;
  registeredAt: string;
  registeredById: string;
  removedAt?: string;
  removedById?: string;
}

export interface Patient {
  id: string;
  recordId: string;
  branchId: string;
  name: string;
  sex: "F" | "M";
  age: number;
  isChild: boolean;
  phone: string;
  hmo: { name: string; plan: string } | null;
  allergies: string[];
  allergiesNoneKnown: boolean;
  lastVisit: string | null;
  activePrescriptions: number;
  repeatDue: boolean;
  balanceKobo: number;
}

export interface SaleLine {
  productId: string;
  packId: string;
  name: string;
  qty: number;
  batchId: string;
  locationId: string;
  unitPriceKobo: number;
  lineTotalKobo: number;
  taxRateBp: number;
  batchReason?: string;
  customerHoldId?: string;
}

export interface Payment {
  method: "cash" | "card" | "transfer";
  amountKobo: number;
  tenderedKobo?: number;
  reference?: string;
  seenInBank?: boolean;
}

/** The prescription as the till reads it, with what the back end keeps besides. */
export interface PrescriptionToPay extends TillPrescription {
  branchId: string;
  paidInSaleId?: string;
}

export interface Sale {
  id: string;
  receiptNumber: string;
  branchId: string;
  tillId: string;
  soldById: string;
  soldAt: string;
  lines: SaleLine[];
  prescriptionIds: string[];
  prescriptionsKobo: number;
  discount?: { kind: "percent" | "amount"; value: number; kobo: number; approvedByName?: string };
  payments: Payment[];
  patientId?: string;
  totalKobo: number;
  changeKobo: number;
  source: "online" | "offline";
  offlineNumber?: string;
  clientOpId?: string;
  timing?: unknown;
}

export type SyncStatus = "applied" | "clash" | "duplicate" | "rejected";

export interface SyncResult {
  clientOpId: string;
  status: SyncStatus;
  receiptNumber?: string;
  saleId?: string;
  error?: { message: string };
  original?: SyncStatus;
}

export interface Clash {
  id: string;
  branchId: string;
  productId: string;
  productName: string;
  stockBefore: number;
  stockAfter: number;
  saleIds: string[];
  status: "open" | "resolved";
  createdAt: string;
  resolution?: "found_stock" | "refund_customer";
  note?: string;
  resolvedById?: string;
  resolvedAt?: string;
}

/** A held sale's cart as the till will need it back. */
export interface HeldCart {
  lines: Array<{
    productId: string;
    packId: string;
    name: string;
    packName: string;
    packUnits: number;
    unitPriceKobo: number;
    qty: number;
    batch: { batchId: string; batchNumber: string; expiresOn: string; locationId: string; reason: string } | null;
    department?: string;
    brand?: string;
    detailsToFinish?: boolean;
  }>;
  discount?: { kind: "percent" | "amount"; value: number };
}

export interface HeldSale {
  id: string;
  branchId: string;
  label: string;
  cart: HeldCart;
  patientId?: string;
  heldById: string;
  tillId: string;
  heldAt: string;
  items: number;
  totalKobo: number;
}

export interface CustomerHold {
  id: string;
  number: string;
  productId: string;
  packId: string;
  qty: number;
  fromBranchId: string;
  toBranchId: string;
  createdById: string;
  createdAt: string;
  undoUntil: string;
  phone?: string;
  status: "held" | "undone" | "collected";
  batches: { batchId: string; locationId: string; packs: number }[];
}

export interface TransferOrder {
  id: string;
  number: string;
  fromBranchId: string;
  toBranchId: string;
  status: "in_transit" | "received" | "collected";
  items: { productId: string; packId: string; name: string; packs: number }[];
}

export interface Session {
  id: string;
  userId: string;
  branchId: string | null;
  needsStepUp: boolean;
  keep: boolean;
  deviceId?: string;
  createdAt: number;
  refreshExpiresAt: number;
  endedReason?: "signed_out" | "session_ended" | "idle" | "device_removed";
  endedDetails?: Record<string, unknown>;
}

/** What the back end received, for tests to read through the control API. */
export interface ReceivedLog {
  sales: Sale[];
  syncRequests: { at: string; deviceId: string; opCount: number; results: SyncResult[] }[];
  syncOps: { at: string; op: unknown; result: SyncResult }[];
  clientErrors: unknown[];
  countLines: unknown[];
}

export interface DemoData {
  business: Business;
  branches: Branch[];
  locations: Location[];
  staff: StaffMember[];
  products: Product[];
  batches: Batch[];
  tills: Till[];
  devices: Device[];
  patients: Patient[];
  prescriptions: PrescriptionToPay[];
  quickPicks: Record<string, string[]>;
  sales: Sale[];
  syncResults: Map<string, SyncResult>;
  clashes: Clash[];
  heldSales: HeldSale[];
  customerHolds: CustomerHold[];
  transfers: TransferOrder[];
  sessions: Map<string, Session>;
  received: ReceivedLog;
  /** When the data was made; the price list's `asOf` never goes before it. */
  seededAt: number;
  counters: Record<string, number>;
  index: DataIndex;
}

/** Lookups that handlers need often; rebuilt by `indexData` after seeding. */
export interface DataIndex {
  productById: Map<string, Product>;
  packById: Map<string, { pack: Pack; product: Product }>;
  batchById: Map<string, Batch>;
  /** branch id → product id → batches in allocation (earliest expiry first) order. */
  batchesByBranch: Map<string, Map<string, Batch[]>>;
}

export function indexData(data: Omit<DemoData, "index">): DataIndex {
  const productById = new Map<string, Product>();
  const packById = new Map<string, { pack: Pack; product: Product }>();
  for (const product of data.products) {
    productById.set(product.id, product);
    for (const pack of product.packs) packById.set(pack.id, { pack, product });
  }
  const batchById = new Map<string, Batch>();
  const batchesByBranch = new Map<string, Map<string, Batch[]>>();
  for (const batch of data.batches) addBatchToIndex({ batchById, batchesByBranch }, batch);
  return { productById, packById, batchById, batchesByBranch };
}

export function addBatchToIndex(
  index: Pick<DataIndex, "batchById" | "batchesByBranch">,
  batch: Batch,
): void {
  index.batchById.set(batch.id, batch);
  let byProduct = index.batchesByBranch.get(batch.branchId);
  if (!byProduct) index.batchesByBranch.set(batch.branchId, (byProduct = new Map()));
  const list = byProduct.get(batch.productId) ?? [];
  list.push(batch);
  list.sort((a, b) => a.expiresOn.localeCompare(b.expiresOn) || a.batchNumber.localeCompare(b.batchNumber));
  byProduct.set(batch.productId, list);
}
