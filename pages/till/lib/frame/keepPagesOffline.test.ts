import { describe, expect, it, vi } from "vitest";
import { keepPagesOffline, serviceWorkerPath } from "./keepPagesOffline";

/** A window with just what the frame uses: its address, the online flag, events and a worker container. */
function fakeWindow(address: string, { online = true, workers = true } = {}) {
  const events = new EventTarget();
  const postMessage = vi.fn();
  const register = vi.fn(() => Promise.resolve({}));
  const nav = { onLine: online, serviceWorker: workers ? { register, ready: Promise.resolve({ active: { postMessage } }) } : undefined };
  const win = {
    location: new URL(address),
    navigator: nav,
    addEventListener: events.addEventListener.bind(events),
    dispatch: (type: string) => events.dispatchEvent(new Event(type)),
  };
  return { win, nav, register, postMessage };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("keeping the hosted app's pages for offline use", () => {
  it.each([
    ["a hosted page, online", "http://localhost:3000/pos?x=1", {}, true, ["http://localhost:3000/pos?x=1"]],
    ["a hosted page, offline", "http://localhost:3000/pos", { online: false }, true, []],
    ["a built-in page", "bundle://localhost/pos", {}, false, []],
    ["a built-in page over http", "http://bundle.localhost/pos", {}, false, []],
    ["a browser without service workers", "http://localhost:3000/pos", { workers: false }, false, []],
  ])("%s", async (_name, address, options, registers, kept) => {
    const { win, register, postMessage } = fakeWindow(address, options);
    keepPagesOffline(win as unknown as Window);
    await settle();
    if (registers) expect(register).toHaveBeenCalledWith(serviceWorkerPath, { scope: "/" });
    else expect(register).not.toHaveBeenCalled();
    expect(postMessage.mock.calls.map(([message]) => message.url)).toEqual(kept);
    for (const [message] of postMessage.mock.calls) expect(message.type).toBe("keep");
  });

  it("keeps the page again when the connection comes back, and not while it is gone", async () => {
    const { win, nav, postMessage } = fakeWindow("http://localhost:3000/locked", { online: false });
    keepPagesOffline(win as unknown as Window);
    win.dispatch("offline");
    await settle();
    expect(postMessage).not.toHaveBeenCalled();
    nav.onLine = true;
    win.dispatch("online");
    await settle();
    expect(postMessage).toHaveBeenCalledExactlyOnceWith({ type: "keep", url: "http://localhost:3000/locked" });
  });

  it("carries on when registering fails", async () => {
    const { win, register, postMessage } = fakeWindow("http://localhost:3000/pos");
    register.mockReturnValueOnce(Promise.reject(new Error("refused")));
    expect(() => keepPagesOffline(win as unknown as Window)).not.toThrow();
    await settle();
    expect(postMessage).toHaveBeenCalledTimes(1);
  });
});
