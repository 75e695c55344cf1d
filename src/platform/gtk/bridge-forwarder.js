// Runs in the bridge's own script world in every frame: pages cannot see or change it. It takes
// calls from the page globals and sends them on with this frame's own address.
(() => {
  const handler = window.webkit?.messageHandlers?.quorvia;
  if (!handler) return;
  const CALL = "__quorvia_bridge_call";
  const REPLY = "__quorvia_bridge_reply";

  const answer = (text) => window.dispatchEvent(new CustomEvent(REPLY, { detail: text }));

  window.addEventListener(CALL, (event) => {
    if (typeof event.detail !== "string") return;
    let call;
    try {
      call = JSON.parse(event.detail);
    } catch {
      return;
    }
    const message = JSON.stringify({ id: call.id, command: call.command, args: call.args, page: location.href });
    handler.postMessage(message).then(answer, (error) =>
      answer(JSON.stringify({ id: call.id, rejected: String(error?.message ?? error) })),
    );
  });
})();
