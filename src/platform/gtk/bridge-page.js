// The page globals of the command bridge, placed at document start in every frame of every page.
// Calls travel as DOM events to the bridge's own script world, which adds the frame's address
// (the only thing the native side trusts for permissions) and answers with one of
// {"ok": value}, {"error": {code, message}} or {"rejected": text}.
(() => {
  if (window.__SHELL_INTERNALS__) return;
  const CALL = "__quorvia_bridge_call";
  const REPLY = "__quorvia_bridge_reply";
  const pending = new Map();
  let nextId = 1;

  window.addEventListener(REPLY, (event) => {
    let answer;
    try {
      answer = JSON.parse(event.detail);
    } catch {
      return;
    }
    const call = pending.get(answer.id);
    if (!call) return;
    pending.delete(answer.id);
    if ("ok" in answer) {
      call.resolve(answer.ok === undefined ? null : answer.ok);
    } else if (answer.error && typeof answer.error.code === "string" && typeof answer.error.message === "string") {
      call.reject({ code: answer.error.code, message: answer.error.message });
    } else {
      call.reject(String(answer.rejected ?? "The call could not be completed."));
    }
  });

  function invoke(command, args, options) {
    void options;
    return new Promise((resolve, reject) => {
      const id = nextId++;
      let text;
      try {
        text = JSON.stringify({ id, command: String(command), args: args === undefined ? null : args });
      } catch {
        reject(`The arguments of ${String(command)} could not be sent.`);
        return;
      }
      if (text === undefined) {
        reject(`The arguments of ${String(command)} could not be sent.`);
        return;
      }
      pending.set(id, { resolve, reject });
      window.dispatchEvent(new CustomEvent(CALL, { detail: text }));
    });
  }

  const freeze = Object.freeze;
  Object.defineProperty(window, "__SHELL_INTERNALS__", { value: freeze({ invoke }), enumerable: false });
  Object.defineProperty(window, "__SHELL__", {
    value: freeze({ core: freeze({ invoke: (command, args) => invoke(command, args) }) }),
    enumerable: false,
  });
  Object.defineProperty(window, "isShell", { value: true, enumerable: false });
})();
