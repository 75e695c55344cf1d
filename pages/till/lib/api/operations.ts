// The back-end operations the till calls, one typed function each. "device" operations send this
// PC's device token. Operations that answer with a person's session, or that sign in or out,
// skip the sign-in refresh: a 401 there is the answer itself, not an expired sign-in.
import { request } from "./client";
import type { HeldSale, OfflineCredentialAnswer, PrescriptionToPay, PriceList, Session, TillStaffMember, TillState, TransferOrder } from "./types";
import type { BatchInStock, CustomerHold, SaleRequestOutcome, WhereElse } from "./types";
import type {
  BusinessOverview,
  ExpiringStock,
  MyBranch,
  NotificationList,
  NotificationSummary,
  Onboarding,
  OverviewPeriod,
  PatientCounts,
  PatientList,
  PatientRow,
  QuickAddAnswer,
  QuickAddRequest,
  QuickPick,
  SalesSettings,
} from "./types";

type Body = Record<string, unknown>;
const enc = encodeURIComponent;

// ---- Session and sign-in ------------------------------------------------------------------------

export interface SignInAnswer {
  status: string;
  session?: Session;
  [member: string]: unknown;
}

export const signIn = (body: { email: string; password: string; keepSignedIn: boolean }) =>
  request<SignInAnswer>("/auth/sign-in", { method: "POST", body, device: true, noRefresh: true });

/** The second step of a password sign-in that asked for an authenticator code. */
export const confirmTwoStep = (body: { code: string }) =>
  request<SignInAnswer>("/auth/two-step", { method: "POST", body, device: true, noRefresh: true });

export const signOut = (reason?: string) =>
  request<void>("/auth/sign-out", { method: "POST", body: reason ? { reason } : {}, noRefresh: true });

export const getSession = () => request<Session>("/session");

export const stepUp = (code: string) =>
  request<Session>("/session/step-up", { method: "POST", body: { code }, noStepUp: true });

export const signOnDuty = () => request<Session>("/session/on-duty", { method: "POST" });

export const switchUser = (body: { userId: string; pin: string }) =>
  request<Session>("/session/switch-user", { method: "POST", body, device: true, noRefresh: true });

export const getOfflineCredential = () =>
  request<OfflineCredentialAnswer>("/session/offline-credential", { method: "POST", device: true });

// ---- Till data kept for offline use --------------------------------------------------------------

export const getPriceList = (since?: string) => request<PriceList>("/products/price-list", { query: { since } });

export const listTillStaff = (branchId: string) =>
  request<TillStaffMember[]>(`/branches/${enc(branchId)}/till-staff`, { device: true });

export const getCurrentShift = () => request<TillState>("/tills/current/shift", { device: true });

// ---- Offline sales sync --------------------------------------------------------------------------

export interface SyncResult {
  clientOpId: string;
  status: "applied" | "clash" | "duplicate" | "rejected";
  receiptNumber?: string;
  saleId?: string;
  error?: { message: string };
  original?: unknown;
}

export const sync = (body: { deviceId: string; ops: unknown[]; credentials: Record<string, string> }) =>
  request<{ results: SyncResult[] }>("/sync", { method: "POST", body, device: true });

export interface SyncClash {
  id: string;
  productName: string;
  stockBefore: number;
  stockAfter: number;
  saleIds: string[];
}

export const listSyncClashes = () => request<SyncClash[]>("/sync/clashes", { query: { status: "open" } });

export const resolveClash = (id: string, body: { resolution: string; note?: string }) =>
  request<void>(`/sync/clashes/${enc(id)}/resolve`, { method: "POST", body });

// ---- Selling -------------------------------------------------------------------------------------

export const createSale = (sale: Body, idempotencyKey?: string) =>
  request<{ receiptNumber: string }>("/sales", { method: "POST", body: sale, device: true, idempotencyKey });

export const createCounterSale = (sale: Body & { prescriptionIds: string[] }, idempotencyKey?: string) =>
  request<{ receiptNumber: string }>("/counter-sales", { method: "POST", body: sale, device: true, idempotencyKey });

export const pickBatches = (lines: unknown[]) =>
  request<{ lines: unknown[] }>("/sales/pick", { method: "POST", body: { lines }, device: true });

export const getSale = (receiptNumber: string) => request<unknown>(`/sales/${enc(receiptNumber)}`);

export const sendReceipt = (receiptNumber: string, phone?: string) =>
  request<void>(`/sales/${enc(receiptNumber)}/receipt`, { method: "POST", body: { channel: "sms", phone } });

export const searchProducts = (query: Record<string, string | number | undefined>) =>
  request<unknown>("/products", { query });

export const getProductStock = (productId: string, branchId: string) =>
  request<BatchInStock[]>(`/products/${enc(productId)}/stock`, { query: { branchId } });

export const getSalesSettings = () => request<SalesSettings>("/organisation/sales-settings");

export const listQuickAdd = () => request<QuickPick[]>("/quick-add");

export const listHeldSales = () => request<HeldSale[]>("/held-sales");

export const holdSale = (body: { cart: HeldSale["cart"]; patientId?: string }) =>
  request<HeldSale>("/held-sales", { method: "POST", body, device: true });

/** Takes the held sale off the branch's list and answers with it, for this till to sell. */
export const resumeHeldSale = (id: string) =>
  request<HeldSale>(`/held-sales/${enc(id)}/resume`, { method: "POST", device: true });

export const discardHeldSale = (id: string) =>
  request<void>(`/held-sales/${enc(id)}/discard`, { method: "POST", device: true });

export const listAwaitingRx = () => request<PrescriptionToPay[]>("/counter-sales/prescriptions");

/** Patient rows carry their balance in naira for display; the back end answers in kobo. */
export const listPatients = async (query: { tab?: string; search?: string; page?: number; pageSize?: number }): Promise<PatientList> => {
  const answer = await request<{ items?: (Omit<PatientRow, "balance"> & { balanceKobo?: number })[]; total?: number; counts?: PatientCounts }>(
    "/patients",
    { query },
  );
  const items = (answer?.items ?? []).map(({ balanceKobo, ...row }) => ({ ...row, balance: (balanceKobo ?? 0) / 100 }));
  return { items, total: answer?.total ?? 0, counts: answer?.counts ?? { all: 0 } };
};

/**
 * A manager approves at this till with their own PIN (and, for large sums, their own authenticator
 * code): a "step_up_required" answer asks for the approver's code in the approval dialog, never for
 * the signed-in cashier's second step.
 */
export const requestApproval = (body: Body) =>
  request<unknown>("/approvals", { method: "POST", body, device: true, noStepUp: true });

export const quickAddProduct = (body: QuickAddRequest) =>
  request<QuickAddAnswer>("/sales/quick-add", { method: "POST", body: { ...body }, device: true });

export const getWhereElse = (productId: string, qty: number) =>
  request<WhereElse>("/network/where-else", { query: { productId, qty } });

export const findFromSale = (body: { productId: string; qty: number; patient?: string }) =>
  request<SaleRequestOutcome>("/network/sale-requests", { method: "POST", body });

export const createCustomerHold = (body: { productId: string; packId: string; qty: number; branchId: string; phone?: string }) =>
  request<CustomerHold>("/customer-holds", { method: "POST", body });

export const undoCustomerHold = (id: string) =>
  request<CustomerHold>(`/customer-holds/${enc(id)}/undo`, { method: "POST" });

export const listCustomerHoldsSent = () => request<CustomerHold[]>("/customer-holds/sent");

export const getCustomerHold = (id: string) => request<CustomerHold>(`/customer-holds/${enc(id)}`);

export const getCustomerHoldAtTill = (ref: string) => request<CustomerHold>(`/customer-holds/ref/${enc(ref)}`);

export const getTransferByNumber = (ref: string) => request<TransferOrder>(`/transfer-orders/ref/${enc(ref)}`);

export const listBranches = () => request<MyBranch[]>("/me/branches");

/** Moves the session to another of the person's branches; answers with the new session. */
export const chooseBranch = (branchId: string) =>
  request<Session>("/session/branch", { method: "POST", body: { branchId } });

// ---- Dashboard -----------------------------------------------------------------------------------

export const getBusinessOverview = (period: OverviewPeriod, branchId?: string) =>
  request<BusinessOverview>("/overview", { query: { period, branchId } });

export const listExpiring = (branchId: string, days: number) =>
  request<ExpiringStock>(`/branches/${enc(branchId)}/expiring`, { query: { days } });

export const getMyOnboarding = () => request<Onboarding>("/onboarding/me");

export const getNotificationSummary = () => request<NotificationSummary>("/notifications/summary");

export const listNotifications = (list: "todo" | "update") => request<NotificationList>("/notifications", { query: { list } });
