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
