// Runs in the bridge's own script world in every frame: pages cannot see or change it. It takes
// calls from the page globals and sends them on after this frame's own address: the message is
// the address, a line feed, then the page's text untouched (the native side reads it once). An
// address never holds a line feed (the URL parser drops them), so nothing the page writes can
// stand in for it; one string is also the cheapest message to send.
(() => {
  const handler = window.webkit?.messageHandlers?.quorvia;
  if (!handler) return;
  const CALL = "__quorvia_bridge_call";
  const REPLY = "__quorvia_bridge_reply";

  const answer = (text) => window.dispatchEvent(new CustomEvent(REPLY, { detail: text }));

  // Only when the message could not be delivered: the call's id is read from its text then.
  const rejection = (text, error) => {
    let id = null;
    try {
      id = JSON.parse(text)?.id ?? null;
    } catch {
      // not a call the page globals wrote: nobody waits for its answer
    }
    return JSON.stringify({ id, rejected: String(error?.message ?? error) });
  };

  window.addEventListener(CALL, (event) => {
    const text = event.detail;
    if (typeof text !== "string") return;
    handler.postMessage(location.href + "\n" + text).then(answer, (error) => answer(rejection(text, error)));
  });
})();
