import { act, fireEvent, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Session } from "../api/types";
import type { DeviceRecord } from "../device/deviceRecord";
import { makeSession, notATill, tillDevice } from "../test/fixtures";
import { watchNavigation } from "../test/renderPage";
import { useIdleLock } from "./idleLock";
import { returnPathKey } from "./returnPath";
import { sessionKey, sessionStore } from "./sessionStore";

function Page({ session, device }: { session: Session; device: DeviceRecord }) {
  useIdleLock(session, false, device);
  return <div>Sale screen</div>;
}

const storedLock = () => (JSON.parse(sessionStorage.getItem(sessionKey)!) as { locked: boolean }).locked;

beforeEach(() => {
  vi.useFakeTimers();
  window.history.replaceState(null, "", "/pos?tab=cart");
});
afterEach(() => vi.useRealTimers());

function start(session: Session, device: DeviceRecord) {
  sessionStore.clear();
  sessionStore.update(session);
  const navigation = watchNavigation();
  render(<Page session={session} device={device} />);
  return navigation;
}

describe("the idle lock of a shared till", () => {
  it("locks after two minutes without use, keeping where the person was", () => {
    const navigation = start(makeSession(), tillDevice());
    act(() => vi.advanceTimersByTime(119_999));
    expect(navigation.replace).not.toHaveBeenCalled();
    act(() => vi.advanceTimersByTime(1));
    expect(navigation.replace).toHaveBeenCalledWith("/locked");
    expect(storedLock()).toBe(true);
    expect(JSON.parse(localStorage.getItem(returnPathKey)!)).toMatchObject({ path: "/pos?tab=cart", userId: "u-ada", branchId: "br-ikeja" });
  });

  it.each([
    ["pointerdown", () => fireEvent.pointerDown(document.body)],
    ["keydown", () => fireEvent.keyDown(document.body, { key: "a" })],
    ["scroll inside a list", () => fireEvent.scroll(document.body)],
    ["touchstart", () => fireEvent.touchStart(document.body)],
  ])("%s starts the two minutes again", (_name, activity) => {
    const navigation = start(makeSession(), tillDevice());
    act(() => vi.advanceTimersByTime(100_000));
    act(activity);
    act(() => vi.advanceTimersByTime(119_000));
    expect(navigation.replace).not.toHaveBeenCalled();
    act(() => vi.advanceTimersByTime(1_000));
    expect(navigation.replace).toHaveBeenCalledWith("/locked");
  });

  it.each([
    ["a PC that is not a till", makeSession(), notATill],
    ["a till at a branch the person does not work at", makeSession(), tillDevice("br-abuja")],
    ["platform staff", { ...makeSession(), platform: { staff: true } }, tillDevice()],
  ])("never locks %s", (_name, session, device) => {
    const navigation = start(session, device);
    act(() => vi.advanceTimersByTime(30 * 60_000));
    expect(navigation.replace).not.toHaveBeenCalled();
    expect(storedLock()).toBe(false);
  });
});
