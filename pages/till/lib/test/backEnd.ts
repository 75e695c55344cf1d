// A fake back end for page tests (msw, intercepting fetch in the test process: nothing leaves
// the machine). Each test adds the handlers it needs; unexpected calls fail the test.
import { setupServer } from "msw/node";
import { afterAll, afterEach, beforeAll } from "vitest";

export const apiUrl = "http://localhost:3001";
export const api = (path: string) => `${apiUrl}${path}`;

export function useFakeBackEnd() {
  const server = setupServer();
  beforeAll(() => server.listen({ onUnhandledRequest: "error" }));
  afterEach(() => server.resetHandlers());
  afterAll(() => server.close());
  return server;
}
