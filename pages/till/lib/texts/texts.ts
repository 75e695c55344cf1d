// Wording that screens in several places share. It imports nothing, so every shared module can
// use it.

/** "1 sale", "2 sales": the count with the word that fits it. */
export const plural = (count: number, one: string, many: string) => `${count} ${count === 1 ? one : many}`;

/** A failure on this PC that brings no message of its own (the shell's bridge, printing). */
export const pcFailedText = "Something went wrong on this PC. Try again.";
