// What the demo's own hosted-app pages share: calls to the back end (with the sign-in refresh
// the till pages do), and this PC's device record as the till pages keep it.
"use strict";

window.demoApi = (() => {
  const API = document.body.dataset.api;
  const DEVICE_KEY = "quorvia.device";

  class RequestFailed extends Error {
    constructor(code, message) {
      super(message);
      this.code = code;
    }
  }

  /** `deviceToken` goes with the calls that act on this PC's till. */
  async function call(path, { method = "GET", body, deviceToken } = {}) {
    const headers = { Accept: "application/json" };
    if (body !== undefined) headers["Content-Type"] = "application/json";
    if (deviceToken) headers["X-Device-Token"] = deviceToken;
    const send = () =>
      fetch(API + path, { method, credentials: "include", headers, body: body === undefined ? undefined : JSON.stringify(body) });
    let response;
    try {
      response = await send();
      if (response.status === 401) {
        const refreshed = await fetch(API + "/auth/refresh", { method: "POST", credentials: "include" });
        if (refreshed.ok) response = await send();
      }
    } catch {
      throw new RequestFailed("offline", "No internet connection");
    }
    const text = await response.text();
    let data = null;
    try {
      data = text ? JSON.parse(text) : null;
    } catch {
      data = null;
    }
    if (!response.ok) {
      throw new RequestFailed(data?.code ?? "server", data?.message ?? "Action failed. Try again.");
    }
    return data;
  }

  function shell() {
    return window.__SHELL_INTERNALS__ && typeof window.__SHELL_INTERNALS__.invoke === "function" ? window.__SHELL_INTERNALS__ : null;
  }

  function readLocalRecordText() {
    try {
      return localStorage.getItem(DEVICE_KEY);
    } catch {
      return null;
    }
  }

  /** The record as stored: local storage first, then the program's store (copied down, as the till does). */
  async function readDeviceRecord() {
    let text = readLocalRecordText();
    const bridge = shell();
    if (!text && bridge) {
      try {
        const stored = await bridge.invoke("store_get", { part: "local", key: DEVICE_KEY });
        if (typeof stored === "string") {
          text = stored;
          try {
            localStorage.setItem(DEVICE_KEY, stored);
          } catch {
            /* the store keeps it */
          }
        }
      } catch {
        /* not fatal: the page goes on without it */
      }
    }
    try {
      return text ? JSON.parse(text) : null;
    } catch {
      return null;
    }
  }

  return { DEVICE_KEY, call, shell, readDeviceRecord };
})();
