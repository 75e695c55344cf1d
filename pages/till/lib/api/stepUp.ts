// Confirming the person's identity with a second factor when a PIN sign-in is not enough. The
// session frame registers the handler that asks for the code; calls that need it share one ask.

export type StepUpHandler = () => Promise<boolean>;

let handler: StepUpHandler | null = null;
let asking: Promise<boolean> | null = null;

export function setStepUpHandler(next: StepUpHandler | null): void {
  handler = next;
}

/** Asks for the code once for every caller waiting at the same time; false without a handler. */
export function runStepUp(): Promise<boolean> {
  const current = handler;
  if (!current) return Promise.resolve(false);
  asking ??= current()
    .then((confirmed) => confirmed === true)
    .catch(() => false)
    .finally(() => {
      asking = null;
    });
  return asking;
}

/** Screens call this before a sensitive action with the session's `needsStepUp`. */
export function stepUpIfNeeded(needed: boolean): Promise<boolean> {
  return needed ? runStepUp() : Promise.resolve(true);
}
