import { screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { http, HttpResponse } from "msw";
import { describe, expect, it, vi } from "vitest";
import { deviceRecord, deviceRecordKey } from "../../lib/device/deviceRecord";
import { deviceRemovedKey } from "../../lib/session/notes";
import { returnPathKey } from "../../lib/session/returnPath";
import { sessionKey } from "../../lib/session/sessionStore";
import { api, useFakeBackEnd } from "../../lib/test/backEnd";
import { makeSession, tillToken } from "../../lib/test/fixtures";
import { renderPage, watchNavigation } from "../../lib/test/renderPage";
import { SignInPage } from "./SignInPage";

const server = useFakeBackEnd();
const pinText = "Staff who signed in on this tablet in the last 7 days can still sign in with their PIN.";

const registerTill = () =>
  deviceRecord.set({ token: tillToken, branchId: "br-ikeja", branchName: "Ikeja GRA Branch", tillName: "Till 2" });
const goOffline = () => vi.spyOn(navigator, "onLine", "get").mockReturnValue(false);

async function signInAs(email: string, password: string, keep = false) {
  const user = userEvent.setup();
  await user.type(screen.getByLabelText("Email"), email);
  await user.type(screen.getByLabelText("Password"), password);
  if (keep) await user.click(screen.getByRole("checkbox", { name: "Keep me signed in" }));
  await user.click(screen.getByRole("button", { name: "Sign In" }));
}

describe("password sign-in", () => {
  it.each([
    ["kept signed in", true, localStorage],
    ["for this window only", false, sessionStorage],
  ])("stores the session %s and opens the home page", async (_name, keep, storage) => {
    await registerTill();
    let sent: unknown;
    server.use(
      http.post(api("/auth/sign-in"), async ({ request }) => {
        sent = { body: await request.json(), device: request.headers.get("X-Device-Token") };
        return HttpResponse.json({ status: "signed_in", session: makeSession() });
      }),
    );
    const navigation = watchNavigation();
    renderPage(<SignInPage />);
    await signInAs(" ada@quorvia.example ", "correct horse", keep);
    await vi.waitFor(() => expect(navigation.replace).toHaveBeenCalledWith("/pos"));
    expect(sent).toEqual({ body: { email: "ada@quorvia.example", password: "correct horse", keepSignedIn: keep }, device: tillToken });
    expect(JSON.parse(storage.getItem(sessionKey)!)).toMatchObject({ locked: false, session: { user: { id: "u-ada" } } });
  });

  it("goes back to the saved return path of that person", async () => {
    localStorage.setItem(returnPathKey, JSON.stringify({ path: "/patients?tab=recent", userId: "u-ada", branchId: "br-ikeja", at: Date.now() }));
    server.use(http.post(api("/auth/sign-in"), () => HttpResponse.json({ status: "signed_in", session: makeSession() })));
    const navigation = watchNavigation();
    renderPage(<SignInPage />);
    await signInAs("ada@quorvia.example", "pw");
    await vi.waitFor(() => expect(navigation.replace).toHaveBeenCalledWith("/patients?tab=recent"));
  });

  it("asks for the code on the next page when the back end wants a second step", async () => {
    server.use(http.post(api("/auth/sign-in"), () => HttpResponse.json({ status: "two_step" })));
    const navigation = watchNavigation();
    renderPage(<SignInPage />);
    await signInAs("ada@quorvia.example", "pw", true);
    await vi.waitFor(() => expect(navigation.push).toHaveBeenCalledWith("/sign-in/verify?keep=1"));
  });

  it.each([
    ["the back end's message", () => HttpResponse.json({ code: "invalid_credentials", message: "Email or password is wrong." }, { status: 401 }), "Email or password is wrong."],
    ["the offline text", () => HttpResponse.error(), `Offline. ${pinText}`],
  ])("shows %s when signing in fails", async (_name, answer, text) => {
    server.use(http.post(api("/auth/sign-in"), answer));
    renderPage(<SignInPage />);
    await signInAs("ada@quorvia.example", "pw");
    expect((await screen.findByRole("alert")).textContent).toBe(text);
    expect(screen.getByLabelText("Password")).toHaveProperty("value", "");
  });

  it("sends a signed-in, locked session to the lock screen", async () => {
    sessionStorage.setItem(sessionKey, JSON.stringify({ session: makeSession(), locked: true }));
    const navigation = watchNavigation();
    renderPage(<SignInPage />);
    await vi.waitFor(() => expect(navigation.replace).toHaveBeenCalledWith("/locked"));
  });
});

describe("the till and the connection", () => {
  it("offline on a till offers the PIN sign-in", async () => {
    await registerTill();
    goOffline();
    const navigation = watchNavigation();
    renderPage(<SignInPage />);
    expect(screen.getByText("No internet connection")).toBeTruthy();
    await userEvent.click(screen.getByRole("button", { name: "Sign In Offline with Your PIN" }));
    expect(navigation.push).toHaveBeenCalledWith("/sign-in/offline");
  });

  it("offline on a PC that is not a till says who can still sign in", () => {
    goOffline();
    renderPage(<SignInPage />);
    expect(screen.getByText(pinText)).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Sign In Offline with Your PIN" })).toBeNull();
  });

  it.each([
    [{ branchName: "Ikeja GRA Branch", tillName: "Till 2" }, "Ikeja GRA Branch · Till 2"],
    [{ branchName: "", tillName: "Front Counter" }, "Front Counter"],
  ])("online on a till shows its place %j", (names, text) => {
    localStorage.setItem(deviceRecordKey, JSON.stringify({ token: tillToken, branchId: "br-ikeja", ...names }));
    renderPage(<SignInPage />);
    expect(screen.getByText(text)).toBeTruthy();
  });
});

describe("a removed device", () => {
  it.each([
    [{ removedBy: "Chidi Eze", device: "Till 2" }, "This device was removed by Chidi Eze", "Everyone signed in on Till 2 was signed out. To use it again, sign in and ask for approval."],
    [{ removedBy: null, device: null }, "This device was removed", "Everyone signed in on this device was signed out. To use it again, sign in and ask for approval."],
  ])("shows the card for %j until Sign In Again", async (note, title, text) => {
    sessionStorage.setItem(deviceRemovedKey, JSON.stringify(note));
    renderPage(<SignInPage />);
    expect(screen.getByRole("heading", { name: title })).toBeTruthy();
    expect(screen.getByText(text)).toBeTruthy();
    expect(screen.queryByLabelText("Email")).toBeNull();
    await userEvent.click(screen.getByRole("button", { name: "Sign In Again" }));
    expect(screen.getByLabelText("Email")).toBeTruthy();
    expect(sessionStorage.getItem(deviceRemovedKey)).toBeNull();
  });
});
