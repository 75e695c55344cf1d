// The hosted app's till settings, as far as the demo needs them: register this PC as a till of a
// branch, or remove it. The device record is written the way the till pages keep it: as JSON text
// under "quorvia.device" in local storage, and in the program's "local" store when this page runs
// inside the desktop program, so the offline till (another origin) finds it too.
"use strict";

const { DEVICE_KEY, call, shell, readDeviceRecord } = window.demoApi;
const byId = (id) => document.getElementById(id);

async function writeDeviceRecord(record) {
  const text = JSON.stringify(record);
  try {
    localStorage.setItem(DEVICE_KEY, text);
  } catch {
    /* the store keeps it */
  }
  const bridge = shell();
  if (!bridge) return "This page is open outside the desktop program, so only this browser knows the till.";
  try {
    await bridge.invoke("store_set", { part: "local", key: DEVICE_KEY, value: text });
    return null;
  } catch (error) {
    return error && typeof error.message === "string" ? error.message : "This PC couldn't save the till for offline use.";
  }
}

function tillIdOf(record) {
  return typeof record?.token === "string" ? (record.token.split(".")[2] ?? "") : "";
}

function showDevice(record) {
  const status = byId("device-status");
  if (record && typeof record.token === "string" && record.token && record.branchId) {
    status.textContent = `This PC is ${record.tillName || "a till"} at ${record.branchName || "its branch"}.`;
    byId("remove").hidden = false;
  } else {
    status.textContent = "This PC isn’t registered as a till.";
    byId("remove").hidden = true;
  }
}

function showMessage(text, tone) {
  const message = byId("message");
  message.textContent = text;
  message.className = tone;
}

async function loadTills(branchId, record) {
  const choices = byId("till-choices");
  choices.replaceChildren();
  const tills = await call(`/tills?branchId=${encodeURIComponent(branchId)}`);
  const current = tillIdOf(record);
  for (const till of tills) {
    const label = document.createElement("label");
    label.className = "choice";
    const radio = document.createElement("input");
    radio.type = "radio";
    radio.name = "till";
    radio.value = till.id;
    radio.dataset.name = till.name;
    radio.checked = till.id === current;
    label.append(radio, ` ${till.name}${till.id === current ? " (this PC)" : till.registered ? " (registered on another PC)" : ""}`);
    choices.append(label);
  }
  if (!choices.querySelector("input:checked")) {
    const first = choices.querySelector("input");
    if (first) first.checked = true;
  }
}

async function start() {
  let record = await readDeviceRecord();
  showDevice(record);
  let session;
  try {
    session = await call("/session");
  } catch (error) {
    if (error.code === "unauthenticated") {
      byId("signed-out").hidden = false;
      return;
    }
    showMessage(error.message, "error");
    return;
  }
  byId("signed-in-as").textContent = `Signed in as ${session.user.name} (${session.user.roleLabel}).`;
  const branches = await call("/me/branches");
  const select = byId("branch");
  for (const branch of branches.filter((b) => b.kind === "pharmacy")) {
    const option = document.createElement("option");
    option.value = branch.id;
    option.textContent = branch.name;
    select.append(option);
  }
  select.value = record?.branchId || session.branch?.id || select.value;
  await loadTills(select.value, record);
  select.addEventListener("change", () => loadTills(select.value, record).catch((e) => showMessage(e.message, "error")));
  byId("register").hidden = false;

  byId("register").addEventListener("submit", async (event) => {
    event.preventDefault();
    const chosen = document.querySelector('input[name="till"]:checked');
    const body = { branchId: select.value };
    if (!chosen || chosen.value === "new") body.tillName = byId("new-till").value.trim();
    else body.tillId = chosen.value;
    try {
      const answer = await call("/tills/register", { method: "POST", body });
      record = { token: answer.deviceToken, branchId: answer.branch.id, branchName: answer.branch.name, tillName: answer.till.name };
      const problem = await writeDeviceRecord(record);
      showDevice(record);
      await loadTills(select.value, record);
      showMessage(
        `This PC is now ${answer.till.name} at ${answer.branch.name}. ${problem ?? "Everyone who signs in here from now on can also sell offline."}`,
        problem ? "error" : "success",
      );
    } catch (error) {
      showMessage(error.message, "error");
    }
  });

  byId("remove").addEventListener("click", async () => {
    const tillId = tillIdOf(record);
    try {
      if (tillId) await call(`/tills/${encodeURIComponent(tillId)}/remove`, { method: "POST" });
      record = { none: true };
      const problem = await writeDeviceRecord(record);
      showDevice(record);
      await loadTills(select.value, record);
      showMessage(problem ?? "This PC is no longer a till.", problem ? "error" : "success");
    } catch (error) {
      showMessage(error.message, "error");
    }
  });
}

start().catch((error) => showMessage(error?.message || "Action failed. Try again.", "error"));
