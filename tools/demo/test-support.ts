// Helpers for the demo server's own tests: a demo on free loopback ports and a small client that
// keeps cookies and the device token the way a page in the hosted app would.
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
