import { screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { http, HttpResponse } from "msw";
import { describe, expect, it, vi } from "vitest";
import { ApiError } from "../api/ApiError";
import { api, useFakeBackEnd } from "../test/backEnd";
import { makeSession } from "../test/fixtures";
import { renderPage } from "../test/renderPage";
import { codeErrorText } from "./codeErrorText";
import { StepUpDialog } from "./StepUpDialog";
import { sessionKey, sessionStore } from "./sessionStore";

const server = useFakeBackEnd();

describe("code error texts", () => {
  it.each([
    [new ApiError("invalid_code", "x", { attemptsLeft: 1 }), "Incorrect code. 1 attempt remaining."],
    [new ApiError("invalid_code", "x", { attemptsLeft: 3 }), "Incorrect code. 3 attempts remaining."],
    [new ApiError("invalid_code", "x"), "Incorrect code."],
    [new ApiError("locked", "x"), "Too many attempts. Try again in 15 minutes."],
    [new ApiError("two_step_not_set_up", "Set up two-step sign-in first."), "Set up two-step sign-in first."],
  ])("%s", (error, text) => {
    expect(codeErrorText(error)).toBe(text);
  });
});

describe("the step-up dialog", () => {
  it("sends the code, takes the confirmed session and answers true", async () => {
    sessionStorage.setItem(sessionKey, JSON.stringify({ session: { ...makeSession(), needsStepUp: true }, locked: false }));
    server.use(http.post(api("/session/step-up"), async ({ request }) => {
      const { code } = (await request.json()) as { code: string };
      return code === "123456"
        ? HttpResponse.json({ ...makeSession(), needsStepUp: false })
        : HttpResponse.json({ code: "invalid_code", message: "Wrong", details: { attemptsLeft: 2 } }, { status: 400 });
    }));
    const onDone = vi.fn();
    renderPage(<StepUpDialog onDone={onDone} />);
    const user = userEvent.setup();
    const field = screen.getByLabelText("6-digit code from your authenticator app");
    const proceed = screen.getByRole("button", { name: "Continue" });

    await user.type(field, "99999");
    expect(proceed).toHaveProperty("disabled", true);
    await user.type(field, "9");
    await user.click(proceed);
    expect((await screen.findByRole("alert")).textContent).toBe("Incorrect code. 2 attempts remaining.");
    expect(field).toHaveProperty("value", "");

    await user.type(field, "123456");
    await user.click(proceed);
    await vi.waitFor(() => expect(onDone).toHaveBeenCalledWith(true));
    expect(sessionStore.get().session?.needsStepUp).toBe(false);
  });

  it("answers false on Cancel", async () => {
    const onDone = vi.fn();
    renderPage(<StepUpDialog onDone={onDone} />);
    await userEvent.click(screen.getByRole("button", { name: "Cancel" }));
    expect(onDone).toHaveBeenCalledWith(false);
  });
});
