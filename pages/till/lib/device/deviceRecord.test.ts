import { describe, expect, it, vi } from "vitest";
import { installFakeShell } from "../test/fakeShell";
import { createDeviceRecordStore, deviceRecordKey, parseDeviceRecord } from "./deviceRecord";

const registered = { token: "qdt1.k7.till-02.sig", branchId: "br-ikeja", branchName: "Ikeja GRA Branch", tillName: "Front Counter" };
const marker = JSON.stringify({ none: true });

describe("reading the device record", () => {
  it.each([
    ["a registered till", JSON.stringify(registered), { tillId: "till-02", sharedTill: true, source: "device", tillName: "Front Counter" }],
    ["a token of two parts", JSON.stringify({ ...registered, token: "qdt1.k7" }), { tillId: "", sharedTill: true, source: "device" }],
    ["missing names", JSON.stringify({ token: registered.token, branchId: "br-1" }), { branchName: "", tillName: "", source: "device" }],
    ["a token without the version prefix", JSON.stringify({ ...registered, token: "v0.k7.till-02" }), { token: "", tillName: "Till 2", sharedTill: false, source: "none" }],
    ["an empty branch", JSON.stringify({ ...registered, branchId: "" }), { tillName: "Till 2", source: "none" }],
    ["the removed marker", marker, { token: "", tillName: "", sharedTill: false, source: "none" }],
    ["unreadable text", "{not json", { tillName: "Till 2", sharedTill: false, source: "none" }],
    ["nothing stored", null, { token: "", branchId: "", tillId: "", tillName: "Till 2", sharedTill: false, source: "none" }],
  ])("%s", (_name, text, expected) => {
    expect(parseDeviceRecord(text)).toMatchObject(expected);
  });
});

describe("the device record and the native store", () => {
  it("a marker in local storage beats an older record in the store, and load() overwrites the store", async () => {
    const shell = installFakeShell();
    shell.stores.local.set(deviceRecordKey, JSON.stringify(registered));
    localStorage.setItem(deviceRecordKey, marker);
    const device = createDeviceRecordStore();
    await device.load();
    expect(device.current().sharedTill).toBe(false);
    expect(shell.stores.local.get(deviceRecordKey)).toBe(marker);
  });

  it("copies the store's record down when local storage has none, and tells subscribers", async () => {
    const shell = installFakeShell();
    shell.stores.local.set(deviceRecordKey, JSON.stringify(registered));
    const device = createDeviceRecordStore();
    const heard = vi.fn();
    device.subscribe(heard);
    await device.load();
    expect(heard).toHaveBeenCalledTimes(1);
    expect(device.current()).toMatchObject({ tillId: "till-02", source: "device" });
    expect(localStorage.getItem(deviceRecordKey)).toBe(JSON.stringify(registered));
  });

  it("exchanges only once per page and never outside the shell", async () => {
    const device = createDeviceRecordStore();
    await device.load();
    const shell = installFakeShell();
    await device.load();
    expect(shell.calls).toEqual([]);
  });

  it("writes a new record to local storage and the store, and tells subscribers", async () => {
    const shell = installFakeShell();
    const device = createDeviceRecordStore();
    const heard = vi.fn();
    device.subscribe(heard);
    await device.load();
    await device.set(registered);
    expect(shell.stores.local.get(deviceRecordKey)).toBe(JSON.stringify(registered));
    expect(device.current().source).toBe("device");
    await device.setRemoved();
    expect(localStorage.getItem(deviceRecordKey)).toBe(marker);
    expect(heard).toHaveBeenCalledTimes(2);
  });

  it("hears of changes made by another window", () => {
    const device = createDeviceRecordStore();
    const heard = vi.fn();
    device.subscribe(heard);
    localStorage.setItem(deviceRecordKey, JSON.stringify(registered));
    window.dispatchEvent(new StorageEvent("storage", { key: deviceRecordKey }));
    window.dispatchEvent(new StorageEvent("storage", { key: "something-else" }));
    expect(heard).toHaveBeenCalledTimes(1);
    expect(device.current().tillName).toBe("Front Counter");
  });
});
