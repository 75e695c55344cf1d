// Placed by the window at the start of every document in its top frame. In built-in till pages
// (not the start page) it makes the page read itself as offline, and shows a bar once the hosted
// app answers again so the cashier can return to the full app and sync.
(() => {
  const bundled = location.protocol === "bundle:" || location.hostname === "bundle.localhost";
  if (!bundled || location.pathname === "/" || location.pathname === "/index.html") return;

  Object.defineProperty(Navigator.prototype, "onLine", { configurable: true, get: () => false });

  const hosted = __HOSTED__;
  let shown = false;

  // The bar takes its own strip at the top of the page instead of floating over it: a floating
  // bar at the foot of the window covered Take Payment and the payment methods on the sale screen.
  function reconnectionBar() {
    const bar = document.createElement("div");
    bar.setAttribute("role", "status");
    bar.setAttribute(
      "style",
      "display:flex;flex-wrap:wrap;justify-content:center;gap:8px 16px;align-items:center;padding:10px 16px;background:#12372a;color:#fff;font:14px/1.4 system-ui,sans-serif",
    );
    const text = document.createElement("span");
    text.textContent =
      "The connection is back. Finish the sale on screen, then open the full app to sync this till\u2019s offline sales.";
    const button = document.createElement("button");
    button.type = "button";
    button.textContent = "Open Full App";
    button.setAttribute(
      "style",
      "flex:none;padding:8px 14px;border:0;border-radius:8px;background:#5bc27a;color:#0b2018;font:600 14px system-ui,sans-serif;cursor:pointer",
    );
    button.addEventListener("click", () => location.replace("/index.html"));
    bar.append(text, button);
    return bar;
  }

  async function check() {
    if (shown) return;
    try {
      await fetch(new URL("/manifest.webmanifest", hosted), { mode: "no-cors", cache: "no-store" });
    } catch {
      return; // no connection yet: the next online event or the next minute tries again
    }
    if (shown || !document.body) return;
    shown = true;
    document.body.prepend(reconnectionBar());
  }

  window.addEventListener("online", check);
  document.addEventListener("DOMContentLoaded", check);
  setInterval(check, 60000);
})();
