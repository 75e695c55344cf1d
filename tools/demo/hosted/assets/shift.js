// The hosted app's shift screens, as far as the demo needs them: open a shift on this till with
// the float counted, or take the till over from whoever's shift it is on by counting the drawer
// (that closes their shift with this count and opens one for the person signed in).
"use strict";

const { call, readDeviceRecord } = window.demoApi;
const byId = (id) => document.getElementById(id);
const takeOver = document.body.dataset.kind === "take-over";

const naira = (kobo) => `₦${(kobo / 100).toLocaleString("en-NG", { maximumFractionDigits: 2 })}`;

/** "1,350" or "1350.50" as kobo; null when it is not an amount. */
function koboOf(text) {
  const plain = text.replace(/[₦,\s]/g, "");
  if (!/^\d{1,9}(\.\d{1,2})?$/.test(plain)) return null;
  return Math.round(Number(plain) * 100);
}

function showMessage(text, tone) {
  const message = byId("message");
  message.textContent = text;
  message.className = tone;
}

async function start() {
  const record = await readDeviceRecord();
  const deviceToken = record && typeof record.token === "string" ? record.token : "";
  if (!deviceToken) {
    byId("till-status").textContent = "This PC isn’t registered as a till. A manager registers it in Till Settings.";
    return;
  }
  let state;
  try {
    await call("/session");
    state = await call("/tills/current/shift", { deviceToken });
  } catch (error) {
    if (error.code === "unauthenticated") byId("signed-out").hidden = false;
    else showMessage(error.message, "error");
    return;
  }
  const shift = state.shift;
  if (takeOver) {
    if (!shift) {
      byId("till-status").textContent = `${state.till.name} has no open shift: open one instead.`;
      return;
    }
    byId("till-status").textContent = `${state.till.name} is on ${shift.openedBy.name}’s shift, float ${naira(shift.floatCountedKobo)}.`;
    byId("counted-label").textContent = "Cash counted in the drawer (₦)";
  } else {
    if (shift) {
      byId("till-status").textContent = `${state.till.name} already has a shift open by ${shift.openedBy.name}.`;
      return;
    }
    byId("till-status").textContent = `${state.till.name} · no shift open · float ${naira(state.floatKobo)}`;
    byId("counted").value = String(state.floatKobo / 100);
  }
  byId("count").hidden = false;
  byId("counted").focus();

  byId("count").addEventListener("submit", async (event) => {
    event.preventDefault();
    const counted = koboOf(byId("counted").value);
    if (counted === null) {
      showMessage("Enter the amount counted, like 20,000.", "error");
      return;
    }
    try {
      const body = takeOver ? { countedKobo: counted, floatCountedKobo: state.floatKobo } : { floatCountedKobo: counted };
      await call(takeOver ? "/tills/current/shift/take-over" : "/tills/current/shift/open", { method: "POST", body, deviceToken });
      window.location.assign("/pos");
    } catch (error) {
      showMessage(error.message, "error");
    }
  });
}

start().catch((error) => showMessage(error?.message || "Action failed. Try again.", "error"));
