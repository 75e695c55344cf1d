// The start page: finds the hosted app, offers an update at most once per load, then opens the
// hosted app; without a connection it offers the offline till.
"use strict";

const CHECK_TIMEOUT_MS = 8000;
const UPDATE_TIMEOUT_MS = 5000;
const PANELS = ["connecting", "update", "installing", "offline"];

let updateOffered = false;

function invoke(command) {
  return window.__SHELL__.core.invoke(command);
}

function hostedUrl() {
  return invoke("hosted_url");
}

async function reachable(base) {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), CHECK_TIMEOUT_MS);
  try {
    // Any answer at all, even an error page, means the server is there.
    await fetch(new URL("/manifest.webmanifest", base), {
      mode: "no-cors",
      cache: "no-store",
      signal: controller.signal,
    });
    return true;
  } catch {
    return false;
  } finally {
    clearTimeout(timer);
  }
}

function show(panel) {
  for (const id of PANELS) document.getElementById(id).hidden = id !== panel;
}

function newerVersion() {
  // The check itself is not cancelled when the timer wins; its late answer is ignored.
  const check = invoke("check_update").catch(() => null);
  const timeout = new Promise((resolve) => setTimeout(() => resolve(null), UPDATE_TIMEOUT_MS));
  return Promise.race([check, timeout]);
}

function openApp(base) {
  location.replace(new URL("/", base).href);
}

async function start() {
  show("connecting");
  const address = await hostedUrl();
  if (await reachable(address)) {
    // The offline till's outage is over; the next one records its own beginning.
    try { sessionStorage.removeItem("quorvia.offlineSince"); } catch {}
    const update = updateOffered ? null : await newerVersion();
    if (update) {
      updateOffered = true;
      document.getElementById("update-version").textContent = update.version;
      show("update");
      return;
    }
    openApp(address);
  } else {
    show("offline");
  }
}

async function install() {
  const error = document.getElementById("update-error");
  error.hidden = true;
  show("installing");
  try {
    await invoke("install_update");
  } catch (failure) {
    const message = failure && typeof failure.message === "string" ? failure.message : "";
    error.textContent = message || "The update couldn\u2019t be installed.";
    error.hidden = false;
    show("update");
  }
}

function wire() {
  document.getElementById("retry").addEventListener("click", () => start());
  document.getElementById("install").addEventListener("click", () => install());
  document.getElementById("later").addEventListener("click", async () => openApp(await hostedUrl()));
  document.getElementById("offline-till").addEventListener("click", () => location.replace("/sign-in/offline"));
  window.addEventListener("online", () => start());
  start();
}

// A failure of hosted_url leaves the connecting panel showing until the next online event.
window.addEventListener("unhandledrejection", (event) => event.preventDefault());
wire();
