// The demo back end's state and the lookups every handler shares. Handlers live in the modules
// beside this one (auth, devices, catalogue, sales, sync, ...), each registering its routes.
import { ApiFailure, notFound } from "../lib/errors.ts";
import type { Keys } from "../lib/tokens.ts";
import type { Branch, DemoData, Product, StaffMember, Till } from "./model.ts";

export interface BackendOptions {
  /** Lifetime of the access cookie. Short on purpose, so the pages' 401 → refresh path runs. */
  accessTtlSeconds: number;
  /** Lifetime of a "keep me signed in" refresh cookie. */
  keepSignedInDays: number;
  /** How long an offline credential may be used. */
  offlineCredentialDays: number;
  /** The clock; tests may move it. */
  now: () => Date;
}

export const DEFAULT_BACKEND_OPTIONS: BackendOptions = {
  accessTtlSeconds: 60,
  keepSignedInDays: 30,
  offlineCredentialDays: 7,
  now: () => new Date(),
};

export class Backend {
  /** Bumped to make every access cookie stale at once (tests of the refresh path). */
  accessGeneration = 0;

  constructor(
    public data: DemoData,
    readonly keys: Keys,
    readonly options: BackendOptions,
  ) {}

  now(): Date {
    return this.options.now();
  }

  nextNumber(counter: string, start = 0): number {
    const next = (this.data.counters[counter] ?? start) + 1;
    this.data.counters[counter] = next;
    return next;
  }

  branch(id: string): Branch {
    const branch = this.data.branches.find((b) => b.id === id);
    if (!branch) throw notFound("That branch doesn’t exist.");
    return branch;
  }

  findBranch(id: string | null | undefined): Branch | undefined {
    return id ? this.data.branches.find((b) => b.id === id) : undefined;
  }

  user(id: string): StaffMember | undefined {
    return this.data.staff.find((s) => s.id === id);
  }

  till(id: string): Till | undefined {
    return this.data.tills.find((t) => t.id === id);
  }

  product(id: string): Product {
    const product = this.data.index.productById.get(id);
    if (!product) throw notFound("That product isn’t in the price list.");
    return product;
  }

  /** Base units on hand of a product at a branch, all batches together. */
  unitsOnHand(branchId: string, productId: string): number {
    return this.batchesOf(branchId, productId).reduce((sum, b) => sum + b.units, 0);
  }

  batchesOf(branchId: string, productId: string) {
    return this.data.index.batchesByBranch.get(branchId)?.get(productId) ?? [];
  }

  locationName(id: string): string {
    return this.data.locations.find((l) => l.id === id)?.name ?? "";
  }

  pharmacistOnDutyName(branch: Branch): string {
    return branch.pharmacistOnDutyUserId ? (this.user(branch.pharmacistOnDutyUserId)?.name ?? "") : "";
  }

  todayInLagos(): string {
    return new Intl.DateTimeFormat("en-CA", { timeZone: "Africa/Lagos" }).format(this.now());
  }
}

export function productName(product: Product): string {
  return `${product.genericName} ${product.strength} ${product.form.toLowerCase()}`.replace(/\s+/g, " ").trim();
}

export function requirePermission(user: StaffMember, permission: string, message?: string): void {
  if (!user.permissions.includes(permission)) {
    throw new ApiFailure(403, "forbidden", message ?? "Your role can’t do this. Ask your manager.");
  }
}
