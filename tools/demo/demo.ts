// Starts the demo: the hosted app, the back end and (optionally) the control API, each on its own
// loopback port. Tests import `startDemo` and drive it through the returned handle; `server.ts`
// runs it as a program.
import { Backend, DEFAULT_BACKEND_OPTIONS } from "./backend/backend.ts";
import { backendListener } from "./backend/api.ts";
import type { DemoData, ReceivedLog } from "./backend/model.ts";
import { totpCode } from "./backend/two-step.ts";
import { controlListener } from "./control.ts";
import { DEFAULT_DIST_DIR, hostedAppListener } from "./hosted/app.ts";
import { ApiFailure } from "./lib/errors.ts";
import { FaultPlan } from "./lib/faults.ts";
import { LoopbackListener } from "./lib/listener.ts";
import { Keys } from "./lib/tokens.ts";
import { buildDemoData } from "./seed/index.ts";

export type ListenerPart = "app" | "api" | "both";

export interface DemoOptions {
  /** Ports; 0 picks a free one (tests). Defaults 3000, 3001, 3099; `controlPort: null` runs no control API. */
  appPort?: number;
  apiPort?: number;
  controlPort?: number | null;
  products?: number;
  seed?: number;
  /** Signing secret; a random one is made when absent, so tokens never outlive the process. */
  secret?: string;
  accessTtlSeconds?: number;
  distDir?: string;
  /** Where programming faults are reported (never request bodies or secrets). */
  onBug?: (error: unknown, method: string, path: string) => void;
  /** Called when the control API asks the demo to stop. */
  onShutdown?: () => void;
}

export interface DemoHandle {
  readonly appUrl: string;
  readonly apiUrl: string;
  readonly controlUrl: string | null;
  readonly backend: Backend;
  /** Test faults on the back end's requests, and the log of its requests. */
  readonly faults: FaultPlan;
  status(): { app: "up" | "down"; api: "up" | "down"; appUrl: string; apiUrl: string; products: number; now: string };
  goOffline(part?: ListenerPart): Promise<void>;
  goOnline(part?: ListenerPart): Promise<void>;
  reset(options?: { products?: number; seed?: number; keepDevices?: boolean }): Promise<void>;
  received(): ReceivedLog;
  clearReceived(): void;
  /** Makes every access cookie stale at once, so the next call of each page runs the refresh. */
  expireAccess(): void;
  twoStepCode(email: string): string | null;
  setStock(branchId: string, productId: string, units: number): void;
  setShift(tillId: string, openedById: string | null): void;
  /** Sets a branch's opening hours ("HH:MM", Lagos); a closing before the opening is after midnight. */
  setBranchHours(branchId: string, opensAt: string, closesAt: string): void;
  shiftClock(byMs: number): void;
  close(): Promise<void>;
}

export async function startDemo(options: DemoOptions = {}): Promise<DemoHandle> {
  let clockOffsetMs = 0;
  let seedOptions = { products: options.products, seed: options.seed };
  const onBug = options.onBug ?? reportBug;
  const backend = new Backend(await buildDemoData(seedOptions), new Keys(options.secret), {
    ...DEFAULT_BACKEND_OPTIONS,
    accessTtlSeconds: options.accessTtlSeconds ?? DEFAULT_BACKEND_OPTIONS.accessTtlSeconds,
    now: () => new Date(Date.now() + clockOffsetMs),
  });

  const faults = new FaultPlan();
  let app: LoopbackListener;
  let api: LoopbackListener;
  const appUrl = () => `http://localhost:${app.port}`;
  const apiUrl = () => `http://localhost:${api.port}`;
  app = new LoopbackListener("hosted app", hostedAppListener({ distDir: options.distDir ?? DEFAULT_DIST_DIR, apiUrl }), options.appPort ?? 3000);
  api = new LoopbackListener("back end", backendListener(backend, appUrl, onBug, faults), options.apiPort ?? 3001);

  const parts = (part: ListenerPart = "both") => (part === "both" ? [app, api] : part === "app" ? [app] : [api]);
  let control: LoopbackListener | null = null;

  const handle: DemoHandle = {
    get appUrl() {
      return appUrl();
    },
    get apiUrl() {
      return apiUrl();
    },
    get controlUrl() {
      return control ? `http://localhost:${control.port}` : null;
    },
    backend,
    faults,
    status: () => ({
      app: app.running ? "up" : "down",
      api: api.running ? "up" : "down",
      appUrl: appUrl(),
      apiUrl: apiUrl(),
      products: backend.data.products.length,
      now: backend.now().toISOString(),
    }),
    goOffline: async (part) => {
      await Promise.all(parts(part).map((l) => l.stop()));
    },
    goOnline: async (part) => {
      for (const listener of parts(part)) await listener.start();
    },
    reset: async (resetOptions = {}) => {
      seedOptions = {
        products: resetOptions.products ?? seedOptions.products,
        seed: resetOptions.seed ?? seedOptions.seed,
      };
      const fresh = await buildDemoData(seedOptions);
      if (resetOptions.keepDevices) keepDevices(backend.data, fresh);
      backend.data = fresh;
    },
    received: () => backend.data.received,
    clearReceived: () => {
      backend.data.received = { sales: [], syncRequests: [], syncOps: [], clientErrors: [], countLines: [] };
    },
    expireAccess: () => {
      backend.accessGeneration += 1;
    },
    twoStepCode: (email) => {
      const user = backend.data.staff.find((s) => s.email === email.toLowerCase());
      return user?.twoStepSecret ? totpCode(user.twoStepSecret, backend.now()) : null;
    },
    setStock: (branchId, productId, units) => setStock(backend, branchId, productId, units),
    setShift: (tillId, openedById) => {
      const till = backend.till(tillId);
      if (!till) throw new ApiFailure(404, "not_found", `There is no till ${tillId}.`);
      till.shift = openedById
        ? { openedAt: backend.now().toISOString(), openedById, leftOpen: false, floatCountedKobo: backend.branch(till.branchId).floatKobo }
        : null;
    },
    setBranchHours: (branchId, opensAt, closesAt) => {
      const branch = backend.branch(branchId);
      branch.opensAt = opensAt;
      branch.closesAt = closesAt;
    },
    shiftClock: (byMs) => {
      clockOffsetMs += byMs;
    },
    close: async () => {
      faults.clear();
      await Promise.all([app.stop(), api.stop(), control?.stop()]);
    },
  };

  try {
    await app.start();
    await api.start();
    if (options.controlPort !== null) {
      control = new LoopbackListener(
        "control",
        controlListener(handle, options.onShutdown ?? (() => void handle.close()), onBug),
        options.controlPort ?? 3099,
      );
      await control.start();
    }
  } catch (error) {
    await handle.close();
    throw error;
  }
  return handle;
}

function keepDevices(from: DemoData, to: DemoData): void {
  const tillIds = new Set(to.tills.map((t) => t.id));
  to.devices = from.devices.filter((d) => !d.removedAt && tillIds.has(d.tillId));
}

/** Puts exactly `units` of a product on the shelf at a branch (on its first batch in date), for tests of stock rules. */
function setStock(backend: Backend, branchId: string, productId: string, units: number): void {
  const product = backend.product(productId);
  const batches = backend.batchesOf(branchId, productId);
  const today = backend.todayInLagos();
  const shelf = batches.find((b) => b.expiresOn >= today);
  if (!shelf) throw new ApiFailure(404, "not_found", `${productId} has no batch in date at ${branchId}.`);
  for (const batch of batches) batch.units = batch === shelf ? units : 0;
  product.updatedAt = backend.now().getTime();
}

function reportBug(error: unknown, method: string, path: string): void {
  const detail = error instanceof Error ? (error.stack ?? error.message) : String(error);
  console.error(`[demo] ${method} ${path} failed: ${detail}`);
}
