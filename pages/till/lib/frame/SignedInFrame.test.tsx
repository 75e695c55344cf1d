import { act, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { http, HttpResponse } from "msw";
import { beforeEach, describe, expect, it, vi } from "vitest";
import * as priming from "../offline/primeOfflineCache";
import { deviceRecord } from "../device/deviceRecord";
import { offlineQueue } from "../offline/offlineQueue";
import { sessionKey } from "../session/sessionStore";
import { api, useFakeBackEnd } from "../test/backEnd";
import { makeSession, notATill, tillDevice, tillToken } from "../test/fixtures";
import { renderPage, watchNavigation } from "../test/renderPage";
import { SignedInFrame } from "./SignedInFrame";
import { shouldPrime } from "./usePrimeOfflineCache";

const server = useFakeBackEnd();

describe("when the frame fills the offline cache", () => {
  const session = makeSession();
  it.each([
    ["a signed-in person at this till's branch, online", session, false, tillDevice(), true, true],
    ["offline", session, false, tillDevice(), false, false],
    ["a locked till", session, true, tillDevice(), true, false],
    ["a PC that is not a till", session, false, notATill, true, false],
    ["platform staff", { ...session, platform: { staff: true } }, false, tillDevice(), true, false],
    ["a session at another branch", makeSession({ branchId: "br-lekki" }), false, tillDevice(), true, false],
    ["a till at a branch the person does not work at", session, false, tillDevice("br-abuja"), true, false],
    ["nobody signed in", null, false, tillDevice(), true, false],
  ])("%s: %s", (_name, who, locked, device, online, expected) => {
    expect(shouldPrime(who, locked, device, online)).toBe(expected);
  });
});

describe("the signed-in frame", () => {
  beforeEach(async () => {
    await deviceRecord.set({ token: tillToken, branchId: "br-ikeja", branchName: "Ikeja GRA Branch", tillName: "Till 2" });
    localStorage.setItem(sessionKey, JSON.stringify({ session: makeSession(), locked: false }));
  });

  it("shows the place and the person, and primes the cache once for them", async () => {
    const prime = vi.spyOn(priming, "primeOfflineCache").mockResolvedValue();
    renderPage(<SignedInFrame layout="till">Sale screen</SignedInFrame>);
    expect(await screen.findByText("Sale screen")).toBeTruthy();
    expect(screen.getByText("Ikeja GRA Branch · Till 2")).toBeTruthy();
    expect(screen.getByText("Ada Obi")).toBeTruthy();
    expect(prime).toHaveBeenCalledTimes(1);
    expect(prime.mock.calls[0]![0].user.id).toBe("u-ada");
  });

  it("Sign Out signs out at the back end, forgets the return path and opens sign-in", async () => {
    vi.spyOn(priming, "primeOfflineCache").mockResolvedValue();
    const signedOut = vi.fn(() => new HttpResponse(null, { status: 204 }));
    server.use(http.post(api("/auth/sign-out"), signedOut));
    localStorage.setItem("quorvia.returnTo", JSON.stringify({ path: "/pos", userId: "u-ada", branchId: "br-ikeja", at: Date.now() }));
    const navigation = watchNavigation();
    renderPage(<SignedInFrame>Dashboard</SignedInFrame>);
    await userEvent.click(await screen.findByRole("button", { name: "Sign Out" }));
    await vi.waitFor(() => expect(navigation.replace).toHaveBeenCalledWith("/sign-in"));
    expect(signedOut).toHaveBeenCalledTimes(1);
    expect(localStorage.getItem("quorvia.returnTo")).toBeNull();
    expect(localStorage.getItem(sessionKey)).toBeNull();
  });
});

describe("uploading the offline queue", () => {
  beforeEach(() => localStorage.setItem(sessionKey, JSON.stringify({ session: makeSession(), locked: false })));

  it("runs sync and prune on this branch's till, and again each time the connection returns", async () => {
    await deviceRecord.set({ token: tillToken, branchId: "br-ikeja", branchName: "Ikeja GRA Branch", tillName: "Till 2" });
    vi.spyOn(priming, "primeOfflineCache").mockResolvedValue();
    const sync = vi.spyOn(offlineQueue, "sync").mockRejectedValue(new Error("session ended"));
    const prune = vi.spyOn(offlineQueue, "prune").mockResolvedValue();
    const online = vi.spyOn(navigator, "onLine", "get").mockReturnValue(true);
    renderPage(<SignedInFrame layout="till">Sale screen</SignedInFrame>);
    await screen.findByText("Sale screen");
    expect([sync.mock.calls.length, prune.mock.calls.length]).toEqual([1, 1]);

    online.mockReturnValue(false);
    act(() => void window.dispatchEvent(new Event("offline")));
    online.mockReturnValue(true);
    act(() => void window.dispatchEvent(new Event("online")));
    expect([sync.mock.calls.length, prune.mock.calls.length]).toEqual([2, 2]);
    online.mockRestore();
  });

  it("does not upload on a PC that is not this branch's till", async () => {
    await deviceRecord.set({ token: tillToken, branchId: "br-lekki", branchName: "Lekki", tillName: "Till 1" });
    vi.spyOn(priming, "primeOfflineCache").mockResolvedValue();
    const sync = vi.spyOn(offlineQueue, "sync");
    renderPage(<SignedInFrame layout="till">Sale screen</SignedInFrame>);
    await screen.findByText("Sale screen");
    expect(sync).not.toHaveBeenCalled();
  });
});
