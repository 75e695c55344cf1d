// Shapes of the back end's answers that the till relies on. Members the till does not read are
// kept as the back end sent them (records are stored whole) but not typed here.

export interface SessionUser {
  id: string;
  name: string;
  initials: string;
  role: string;
  roleLabel: string;
  branchIds: string[];
}

export interface SessionBranch {
  id: string;
  name: string;
  kind: string;
  live: boolean;
  pharmacistOnDuty: unknown;
}

export interface Session {
  user: SessionUser;
  branch?: SessionBranch | null;
  permissions: string[];
  onDuty: boolean;
  needsStepUp: boolean;
  /** Present on sessions of platform staff, which are never saved on a till. */
  platform?: unknown;
  [member: string]: unknown;
}

export interface StockBatch {
  batchId: string;
  batchNumber: string;
  expiresOn: string;
  locationId: string;
  locationName: string;
  units: number;
}

export interface ProductPack {
  id: string;
  name: string;
  units: number;
  canSell: boolean;
  price?: { priceKobo: number };
  gtin?: string;
}

export interface Product {
  id: string;
  genericName: string;
  brand?: string;
  strength: string;
  form: string;
  schedule: string;
  department: string;
  status: string;
  detailsToFinish: unknown;
  countPackId: string;
  packs: ProductPack[];
  stock: StockBatch[];
  [member: string]: unknown;
}

export interface PriceList {
  asOf: string;
  products: Product[];
}

/** One counter line of a held sale, as the till sent it. */
export interface HeldSaleLine {
  productId: string;
  packId: string;
  name: string;
  packName: string;
  packUnits: number;
  unitPriceKobo: number;
  qty: number;
  batch?: { batchId: string; batchNumber: string; expiresOn: string; locationId: string; reason: string } | null;
  department?: string;
  brand?: string;
  detailsToFinish?: boolean;
}

/** A sale put aside at a till of the branch, for any till there to resume. */
export interface HeldSale {
  id: string;
  label: string;
  cart: { lines: HeldSaleLine[]; discount?: { kind: "percent" | "amount"; value: number } | null };
  /** The customer; `id` is the patient number staff see. */
  patient?: { id: string; name: string } | null;
  heldBy: { id: string; name: string };
  till: { name: string };
  heldAt: string;
  items: number;
  totalKobo: number;
}

export interface TillStaffMember {
  id: string;
  name: string;
  initials: string;
  roleLabel: string;
  lastActiveAt?: string;
}

export interface TillState {
  till: { name: string };
  shift: {
    openedAt: string;
    openedBy: { id: string; name: string };
    leftOpen: boolean;
    floatCountedKobo: number;
  } | null;
  floatKobo: number;
  sharedTills: boolean;
}

export interface OfflineCredentialAnswer {
  credential: string;
  expiresAt: string;
  [member: string]: unknown;
}

export interface CredentialClaims {
  dev?: string;
  sub?: string;
  pin?: string;
  licenceValidTo?: string;
  [claim: string]: unknown;
}

/** An offline credential as the till keeps it: the back end's answer plus its decoded claims. */
export interface OfflineCredential extends OfflineCredentialAnswer {
  claims: CredentialClaims;
}

/** The back end's error answer. */
export interface ErrorAnswer {
  code: string;
  message?: string;
  details?: unknown;
}

// ---- Patients, branches and the dashboard ------------------------------------------------------

/** A patient row as the till shows it; `balance` is in naira (the back end's `balanceKobo` / 100). */
export interface PatientRow {
  id: string;
  recordId: string;
  name: string;
  sex: string;
  age: number | string;
  isChild: boolean;
  phoneMasked: string | null;
  insurance: { kind: string; provider: string | null };
  hmo: { name: string; plan?: string | null } | null;
  allergies: string[];
  allergiesNoneKnown: boolean;
  erased: boolean;
  erasedAt: string | null;
  lastVisit: string | null;
  activePrescriptions: number;
  repeatDue: boolean;
  balance: number;
}

export interface PatientCounts {
  all: number;
  balance?: number;
  repeat?: number;
  hmo?: number;
  no_hmo?: number;
}

export interface PatientList {
  items: PatientRow[];
  total: number;
  counts: PatientCounts;
}

/** A branch the signed-in person works at. */
export interface MyBranch {
  id: string;
  name: string;
  roleLabel: string;
  kind: string;
  isOpen: boolean;
  openSince: string | null;
  opensAt: string | null;
  pharmacistOnDuty: string | null;
  live: boolean;
}

export type OverviewPeriod = "today" | "week" | "month";

export interface HealthEntry {
  key: string;
  status: string;
  route: string;
  detail: string;
  word: string;
}

export interface BusinessOverview {
  period: OverviewPeriod;
  businessName: string;
  window: { previousFrom: string };
  sales: { kobo: number; changePct: number | null };
  prescriptions: { dispensed: number; waiting: number; oldestWaitingMinutes: number | null };
  margin: { pct: number | null; kobo: number; costMissingKobo: number } | null;
  tills: { cashKobo: number; open: number };
  health: HealthEntry[];
  needsALook: { kind: string; branch: { id: string; name: string }; since: string | null }[];
  branches: { id: string; name: string; now: string }[];
  onboarding?: { done: number; total: number } | null;
}

export interface ExpiringStock {
  within30: number;
  [member: string]: unknown;
}

export interface OnboardingStep {
  key: string;
  label: string;
  status: string;
  detail?: string | null;
  owner?: { side: string; name?: string | null } | null;
  dueOn?: string | null;
  doneOn?: string | null;
}

export interface Onboarding {
  name: string;
  done: number;
  total: number;
  items: OnboardingStep[];
  contact?: { name: string; title?: string; hours?: string; email: string } | null;
}

export interface NotificationSummary {
  todo: number;
  urgent: number;
  updates: number;
}

export interface NotificationItem {
  id: string;
  title: string;
  text?: string | null;
  state?: string;
  urgent?: boolean;
  route?: string | null;
  at?: string;
}

export interface NotificationList {
  items: NotificationItem[];
  total: number;
}

// ---- Other branches, the pharmacy network and batches in stock ----------------------------------

/** Another branch that has the product, as the not-in-stock dialog lists it. */
export interface BranchWithStock {
  id: string;
  name: string;
  distanceKm: number;
  phone: string;
  /** "HH:MM", Lagos time; a closing before the opening is after midnight. */
  opensAt: string;
  closesAt: string;
  /** "1_10", "11_50" or "50_plus": how much the branch has, in counted packs. */
  bucket: string;
  bucketLabel: string;
  /** The branch has enough to hold the quantity asked for. */
  canHoldToday: boolean;
}

export interface WhereElse {
  productId: string;
  qty: number;
  branches: BranchWithStock[];
  network: { status: string; pharmacies?: number };
}

/** What the pharmacy network did with a request from the sale: queued for a pharmacist, or not. */
export interface SaleRequestOutcome {
  outcome: string;
  /** The pharmacist on duty who has it in the Prescriptions queue, when one is. */
  pharmacist?: string;
}

// ---- References collected at the counter ------------------------------------------------------

/** A transfer order coming to this branch, as the counter reads it by its number ("TO-1042"). */
export interface TransferOrder {
  id: string;
  number: string;
  status: "in_transit" | "received" | "collected" | string;
  fromBranch: { id: string; name: string };
  /** `packs` is how many packs of the item arrived. */
  items: { productId: string; packId: string; name: string; packs: number }[];
}

/**
 * An item one branch holds for a customer that another branch referred there ("SH-IK-0001").
 * The holding branch is `fromBranch` (its stock, its batches); the referring branch is `toBranch`.
 */
export interface CustomerHold {
  id: string;
  number: string;
  productId: string;
  packId: string;
  name: string;
  packName: string;
  packUnits: number;
  qty: number;
  unitPriceKobo: number | null;
  fromBranchId: string;
  fromBranchName: string;
  toBranchId: string;
  toBranchName: string;
  status: string;
  createdAt: string;
  /** Until when the hold can be undone from the till. */
  undoUntil: string;
  batches: Array<{ batchId: string; locationId: string; packs: number }>;
  department?: string;
  schedule?: string;
}

/** One batch of a product at a branch, expired ones included; `qty` in base units. */
export interface BatchInStock extends Omit<StockBatch, "units"> {
  qty: number;
  /** "available" or "expired". */
  state: string;
}

// ---- Quick picks, sales settings and quick add ---------------------------------------------------

/** One of the branch's quick picks: a product with the pack the counter sells of it. */
export interface QuickPick {
  productId: string;
  packId: string;
  /** "{genericName} {strength}". */
  name: string;
  /** Lower case. */
  form: string;
  schedule: string;
  department: string;
  priceKobo: number | null;
  packName: string;
  packUnits: number;
  /** Base units in stock at this branch. */
  availableUnits: number;
}

export type TaxCode = "exempt" | "vat_7_5";

export interface SalesDepartment {
  key: string;
  label?: string;
  /** A colour name of the department table ("green", "orange", ...). */
  colour?: string;
  enabled?: boolean;
  /** The tax a product of this department usually carries; absent when it is chosen per product. */
  usualTax?: TaxCode | null;
}

export interface SalesSettings {
  departments: SalesDepartment[];
  [member: string]: unknown;
}

export interface QuickAddRequest {
  gtin: string;
  name: string;
  department: string;
  priceKobo: number;
  managerId: string;
  managerPin: string;
}

/** The new product as a search finds it, with the manager who approved its price. */
export interface QuickAddAnswer {
  id: string;
  genericName: string;
  strength: string;
  form: string;
  department: string;
  packs: ProductPack[];
  approvedBy?: { id: string; name: string };
  [member: string]: unknown;
}

// ---- Prescriptions waiting for payment at the counter ---------------------------------------------

export interface PrescriptionLine {
  lineId: string;
  name: string;
  packName: string;
  packUnits: number;
  batchNumber: string;
  packs: number;
  unitPriceKobo: number;
  totalKobo: number;
}

/** A pharmacist-prepared prescription, joined to a sale whole and never edited at the till. */
export interface PrescriptionToPay {
  prescriptionId: string;
  number: string;
  /** `number` is the patient number staff see, which a sale's customer carries as its `id`. */
  patient: { id: string; number: string; name: string };
  lines: PrescriptionLine[];
  totalKobo: number;
  checkedBy: { name: string };
  checkedAt: string;
  signOff: { by: { name: string }; at: string };
}
