// Small loopback servers the end-to-end tests play the hosted app and the update feed with.
import { createServer } from "node:http";

// Listens on both loopback addresses, since "localhost" may resolve to either.
async function listenOnLoopback(handler, port) {
  const servers = [];
  const sockets = new Set();
  for (const host of ["127.0.0.1", "::1"]) {
    const server = createServer(handler);
    server.on("connection", (socket) => {
      sockets.add(socket);
      socket.on("close", () => sockets.delete(socket));
    });
    await new Promise((resolve, reject) => {
      server.once("error", reject);
      server.listen(port, host, resolve);
    });
    servers.push(server);
  }
  return {
    async close() {
      for (const socket of sockets) socket.destroy();
      await Promise.all(servers.map((s) => new Promise((resolve) => s.close(resolve))));
    },
  };
}

export const HOSTED_PORT = 3000;
export const HOSTED = `http://localhost:${HOSTED_PORT}`;

/**
 * Plays the hosted app: `/manifest.webmanifest` answers with `manifestStatus` (or never, with
 * `hang`), and `pages` maps paths to HTML. Every request path is recorded in `requests`.
 */
export async function startHostedApp({ manifestStatus = 200, hang = false, pages = {} } = {}) {
  const requests = [];
  const defaultPage = `<!doctype html><html><head><title>Hosted app</title></head><body><h1 id="hosted">Hosted app</h1></body></html>`;
  const server = await listenOnLoopback((request, response) => {
    const path = new URL(request.url, HOSTED).pathname;
    requests.push(path);
    if (hang) return; // accepts the connection and never answers
    if (path === "/manifest.webmanifest") {
      response.writeHead(manifestStatus, { "Content-Type": "application/manifest+json" });
      response.end(JSON.stringify({ name: "Quorvia" }));
      return;
    }
    const page = pages[path] ?? (path === "/" ? defaultPage : undefined);
    if (page === undefined) {
      response.writeHead(404, { "Content-Type": "text/html" });
      response.end("<!doctype html><title>Not found</title><p>Not found</p>");
      return;
    }
    response.writeHead(200, { "Content-Type": "text/html; charset=utf-8" });
    response.end(page);
  }, HOSTED_PORT);
  return { requests, close: () => server.close() };
}

// The test build's update feed: http://127.0.0.1:38417/desktop/linux/latest.json
export const FEED_PORT = 38417;

/** Serves `feed` (an object, or a function of the request returning {status, body, delayMs}). */
export async function startUpdateFeed(feed) {
  const server = await listenOnLoopback(async (request, response) => {
    const answer = typeof feed === "function" ? feed(request) : { status: 200, body: feed };
    if (answer.delayMs) await new Promise((r) => setTimeout(r, answer.delayMs));
    response.writeHead(answer.status ?? 200, { "Content-Type": "application/json" });
    response.end(answer.body === undefined ? "" : JSON.stringify(answer.body));
  }, FEED_PORT);
  return { close: () => server.close() };
}
