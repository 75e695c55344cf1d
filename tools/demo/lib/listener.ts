// One logical listener (the hosted app, the back end or the control API) on one port of every
// loopback address that this PC has. It can be stopped and started again on the same port, which
// is how tests take the PC "offline" and back.
import { createServer, type RequestListener, type Server } from "node:http";

/** IPv4 loopback first: it is what "localhost" resolves to almost everywhere. */
export const LOOPBACK_HOSTS = ["127.0.0.1", "::1"] as const;

export class LoopbackListener {
  private servers: Server[] = [];
  private boundPort: number;

  constructor(
    readonly name: string,
    private readonly listener: RequestListener,
    port: number,
  ) {
    this.boundPort = port;
  }

  get port(): number {
    return this.boundPort;
  }

  get running(): boolean {
    return this.servers.length > 0;
  }

  async start(): Promise<void> {
    if (this.running) return;
    const [first, ...others] = LOOPBACK_HOSTS;
    const primary = await listen(this.listener, this.boundPort, first);
    this.boundPort = (primary.address() as { port: number }).port;
    this.servers = [primary];
    for (const host of others) {
      // A PC without IPv6 loopback, or with the port taken there, still serves on 127.0.0.1.
      try {
        this.servers.push(await listen(this.listener, this.boundPort, host));
      } catch {
        /* IPv4 is enough */
      }
    }
  }

  async stop(): Promise<void> {
    const servers = this.servers;
    this.servers = [];
    await Promise.all(
      servers.map(
        (server) =>
          new Promise<void>((resolve) => {
            server.close(() => resolve());
            // Open keep-alive connections would keep a "stopped" server answering.
            server.closeAllConnections();
          }),
      ),
    );
  }
}

function listen(listener: RequestListener, port: number, host: string): Promise<Server> {
  return new Promise((resolve, reject) => {
    const server = createServer(listener);
    server.keepAliveTimeout = 5000;
    server.once("error", reject);
    server.listen({ port, host, exclusive: true }, () => {
      server.off("error", reject);
      resolve(server);
    });
  });
}
