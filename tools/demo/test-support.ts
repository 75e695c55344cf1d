// Helpers for the demo server's own tests: a demo on free loopback ports and a small client that
// keeps cookies and the device token the way a page in the hosted app would.
import assert from "node:assert/strict";
import { randomUUID } from "node:crypto";
import { startDemo, type DemoHandle, type DemoOptions } from "./demo.ts";

export const TEST_SECRET = "demo-tests-only";

export function startTestDemo(options: DemoOptions = {}): Promise<DemoHandle> {
  return startDemo({ appPort: 0, apiPort: 0, controlPort: null, products: 300, secret: TEST_SECRET, ...options });
}

export interface Reply {
  status: number;
  body: any;
  headers: Headers;
}

export class Client {
  private readonly cookies = new Map<string, string>();
  deviceToken?: string;

  constructor(
    private readonly base: string,
    private readonly origin?: string,
  ) {}

  async call(method: string, path: string, body?: unknown, headers: Record<string, string> = {}): Promise<Reply> {
    const response = await fetch(this.base + path, {
      method,
      headers: {
        Accept: "application/json",
        ...(body === undefined ? {} : { "Content-Type": "application/json" }),
        ...(this.cookies.size ? { Cookie: [...this.cookies].map(([k, v]) => `${k}=${v}`).join("; ") } : {}),
        ...(this.deviceToken ? { "X-Device-Token": this.deviceToken } : {}),
        ...(this.origin ? { Origin: this.origin } : {}),
        ...headers,
      },
      body: body === undefined ? undefined : typeof body === "string" ? body : JSON.stringify(body),
    });
    for (const cookie of response.headers.getSetCookie()) {
      const [pair] = cookie.split(";");
      const eq = pair!.indexOf("=");
      const name = pair!.slice(0, eq);
      const value = pair!.slice(eq + 1);
      if (/Max-Age=0/.test(cookie) || value === "") this.cookies.delete(name);
      else this.cookies.set(name, value);
    }
    const text = await response.text();
    return { status: response.status, body: text ? JSON.parse(text) : undefined, headers: response.headers };
  }

  get(path: string) {
    return this.call("GET", path);
  }

  post(path: string, body?: unknown) {
    return this.call("POST", path, body ?? {});
  }

  cookie(name: string): string | undefined {
    return this.cookies.get(name);
  }
}

export const EMAILS = {
  cashier: "chiamaka.okafor@greenleaf.example",
  cashier2: "tunde.bakare@greenleaf.example",
  pharmacist: "adebayo.ogunleye@greenleaf.example",
  expiredPharmacist: "ngozi.eze@greenleaf.example",
  manager: "ifeoma.nwachukwu@greenleaf.example",
  superintendent: "olumide.adeyemi@greenleaf.example",
};

export const DEMO_PASSWORD = "greenleaf-demo";

export async function signIn(client: Client, email: string): Promise<Reply> {
  const reply = await client.post("/auth/sign-in", { email, password: DEMO_PASSWORD, keepSignedIn: false });
  if (reply.status !== 200) throw new Error(`sign-in of ${email} failed: ${JSON.stringify(reply.body)}`);
  return reply;
}

/** A manager registers a PC as a till and hands back the device token. */
export async function registerTill(demo: DemoHandle, tillId = "till_ig2", branchId = "br_ikeja"): Promise<string> {
  const manager = new Client(demo.apiUrl);
  await signIn(manager, EMAILS.manager);
  const reply = await manager.post("/tills/register", { branchId, tillId });
  if (reply.status !== 201) throw new Error(`registration failed: ${JSON.stringify(reply.body)}`);
  return reply.body.deviceToken;
}

/** A client signed in on the registered till, as a page of the hosted app on that PC. */
export async function tillClient(demo: DemoHandle, deviceToken: string, email: string): Promise<Client> {
  const client = new Client(demo.apiUrl);
  client.deviceToken = deviceToken;
  await signIn(client, email);
  return client;
}

export function decodeClaims(token: string): Record<string, any> {
  return JSON.parse(Buffer.from(token.split(".")[1]!, "base64url").toString("utf8"));
}

export interface ShelfItem {
  productId: string;
  packId: string;
  units: number;
  priceKobo: number;
  batchId: string;
  locationId: string;
  schedule: string;
}

/** An in-stock, priced product of the given schedule from the till's cached price list. */
export async function shelfItem(client: Client, schedule = "otc"): Promise<ShelfItem> {
  const list = await client.get("/products/price-list");
  assert.equal(list.status, 200);
  for (const product of list.body.products) {
    const pack = product.packs[0];
    const batch = product.stock[0];
    if (product.schedule === schedule && product.status === "active" && pack?.price && batch && batch.units >= pack.units * 3) {
      return { productId: product.id, packId: pack.id, units: pack.units, priceKobo: pack.price.priceKobo, batchId: batch.batchId, locationId: batch.locationId, schedule };
    }
  }
  throw new Error(`no ${schedule} product on the shelf`);
}

export function saleOp(actingUserId: string, item: ShelfItem, qty = 1, overrides: Record<string, unknown> = {}) {
  const total = item.priceKobo * qty;
  return {
    clientOpId: randomUUID(),
    actingUserId,
    clientAt: new Date().toISOString(),
    type: "sales.create",
    payload: {
      offlineNumber: "IG-T2-0001",
      lines: [{ packId: item.packId, qty, batchId: item.batchId, locationId: item.locationId, unitPriceKobo: item.priceKobo }],
      payments: [{ method: "cash", amountKobo: total, tenderedKobo: total }],
      ...overrides,
    },
  };
}
