import { act, screen } from "@testing-library/react";
import { useQuery } from "@tanstack/react-query";
import { http, HttpResponse } from "msw";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ApiError } from "../api/ApiError";
import { api, useFakeBackEnd } from "../test/backEnd";
import { makeSession } from "../test/fixtures";
import { renderPage, watchNavigation } from "../test/renderPage";
import { endSession } from "./endSession";
import { deviceRemovedKey, signedOutNoteKey } from "./notes";
import { RequireSession } from "./RequireSession";
import { sessionRefreshMs, useSession } from "./SessionProvider";
import { readStoredSession, sessionKey, sessionStore } from "./sessionStore";

const server = useFakeBackEnd();
const stored = (locked = false, session = makeSession()) => JSON.stringify({ session, locked });

describe("the stored session", () => {
  it("removes a local value without a user and uses a valid session-storage value", () => {
    localStorage.setItem(sessionKey, JSON.stringify({ session: { user: {} }, locked: false }));
    sessionStorage.setItem(sessionKey, stored(true));
    expect(readStoredSession()).toMatchObject({ session: { user: { id: "u-ada" } }, locked: true, keep: false });
    expect(localStorage.getItem(sessionKey)).toBeNull();
  });

  it.each([["not json"], [JSON.stringify({ locked: true })], [JSON.stringify({ session: { user: { id: "" } } })]])(
    "removes the unusable value %s",
    (text) => {
      sessionStorage.setItem(sessionKey, text);
      expect(readStoredSession().session).toBeNull();
      expect(sessionStorage.getItem(sessionKey)).toBeNull();
    },
  );

  it("keeps a chosen session in local storage, and update and lock keep that choice", () => {
    sessionStore.reload();
    sessionStore.signIn(makeSession(), true);
    sessionStore.lock();
    expect(JSON.parse(localStorage.getItem(sessionKey)!)).toMatchObject({ locked: true });
    sessionStore.update(makeSession({ userId: "u-bola" }));
    expect(JSON.parse(localStorage.getItem(sessionKey)!)).toMatchObject({ locked: false, session: { user: { id: "u-bola" } } });
    expect(sessionStorage.getItem(sessionKey)).toBeNull();
  });

  it("keeps a session made when nobody was signed in (an offline sign-in) in session storage", () => {
    sessionStore.reload();
    sessionStore.update(makeSession());
    expect(sessionStorage.getItem(sessionKey)).not.toBeNull();
    expect(localStorage.getItem(sessionKey)).toBeNull();
  });
});

describe("ending the session on unauthenticated", () => {
  beforeEach(() => {
    localStorage.setItem(sessionKey, stored());
    sessionStore.reload();
  });

  it.each([
    ["a removed device", { reason: "device_removed", removedBy: "Chidi Eze", device: "Till 2" }, { [deviceRemovedKey]: '{"removedBy":"Chidi Eze","device":"Till 2"}' }],
    ["a removed device, names unknown", { reason: "device_removed" }, { [deviceRemovedKey]: '{"removedBy":null,"device":null}' }],
    ["idle", { reason: "idle" }, { [signedOutNoteKey]: "idle" }],
    ["an ended session", { reason: "session_ended" }, { [signedOutNoteKey]: "session_ended" }],
    ["no details", undefined, {}],
  ])("%s clears the session and leaves its note", (_name, details, notes) => {
    endSession(details);
    expect(sessionStore.get().session).toBeNull();
    expect(localStorage.getItem(sessionKey)).toBeNull();
    expect({ ...sessionStorage }).toEqual(notes);
  });

  it("ends when any screen's load fails with unauthenticated", async () => {
    function Screen() {
      const { session } = useSession();
      useQuery({
        queryKey: ["staff"],
        queryFn: () => Promise.reject(new ApiError("unauthenticated", "Please sign in again.", { reason: "idle" })),
      });
      return <p>{session ? "signed in" : "signed out"}</p>;
    }
    renderPage(<Screen />);
    expect(await screen.findByText("signed out")).toBeTruthy();
    expect(sessionStorage.getItem(signedOutNoteKey)).toBe("idle");
  });
});

describe("keeping the session current", () => {
  afterEach(() => vi.useRealTimers());

  function ShowName() {
    const { session } = useSession();
    return <p>{session?.user.name ?? "nobody"}</p>;
  }

  it("asks the back end on focus and every 5 minutes while signed in and unlocked", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    let asked = 0;
    server.use(http.get(api("/session"), () => (asked++, HttpResponse.json({ ...makeSession(), user: { ...makeSession().user, name: `Ada ${asked}` } }))));
    localStorage.setItem(sessionKey, stored());
    renderPage(<ShowName />);
    act(() => void window.dispatchEvent(new Event("focus")));
    expect(await screen.findByText("Ada 1")).toBeTruthy();
    await act(() => vi.advanceTimersByTimeAsync(sessionRefreshMs));
    expect(await screen.findByText("Ada 2")).toBeTruthy();
  });

  it("does not ask while the till is locked", async () => {
    const asked = vi.fn(() => HttpResponse.json(makeSession()));
    server.use(http.get(api("/session"), asked));
    localStorage.setItem(sessionKey, stored(true));
    renderPage(<ShowName />);
    act(() => void window.dispatchEvent(new Event("quorvia:not-on-duty")));
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(asked).not.toHaveBeenCalled();
  });

  it.each([
    ["offline is ignored", () => HttpResponse.error(), "Ada Obi"],
    ["unauthenticated ends the session", () => HttpResponse.json({ code: "unauthenticated", message: "Signed out." }, { status: 401 }), "nobody"],
  ])("a failure: %s", async (_name, answer, shown) => {
    server.use(
      http.get(api("/session"), answer),
      http.post(api("/auth/refresh"), () => HttpResponse.json({ code: "unauthenticated" }, { status: 401 })),
    );
    localStorage.setItem(sessionKey, stored());
    renderPage(<ShowName />);
    act(() => void window.dispatchEvent(new Event("focus")));
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(screen.getByText(shown)).toBeTruthy();
  });
});

describe("RequireSession", () => {
  it.each([
    ["nobody signed in", null, "/sign-in"],
    ["a locked till", stored(true), "/locked"],
  ])("sends %s to %s", async (_name, value, target) => {
    if (value) localStorage.setItem(sessionKey, value);
    const navigation = watchNavigation();
    renderPage(<RequireSession>secret</RequireSession>);
    await vi.waitFor(() => expect(navigation.replace).toHaveBeenCalledWith(target));
    expect(screen.queryByText("secret")).toBeNull();
  });

  it("shows the page to a signed-in, unlocked person", async () => {
    localStorage.setItem(sessionKey, stored());
    const navigation = watchNavigation();
    renderPage(<RequireSession>secret</RequireSession>);
    expect(await screen.findByText("secret")).toBeTruthy();
    expect(navigation.replace).not.toHaveBeenCalled();
  });
});
