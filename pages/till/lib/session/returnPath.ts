// The page to reopen after the till is unlocked, for the person and branch that left it.

export const returnPathKey = "quorvia.returnTo";
const reuseWindowMs = 10_000;
const maxAgeMs = 14_400_000;
const notReturnedTo = ["/sign-in", "/locked", "/branch", "/accept-invite", "/reset"];

interface StoredReturnPath {
  path: string;
  userId: string;
  branchId: string | null;
  at: number;
}

// The page may ask twice while rendering; the second ask within a moment gets the same answer.
let lastTaken: (StoredReturnPath & { takenAt: number }) | null = null;

const isBelow = (path: string, page: string) =>
  path === page || path.startsWith(`${page}/`) || path.startsWith(`${page}?`);

function read(): StoredReturnPath | null {
  try {
    const text = localStorage.getItem(returnPathKey);
    return text === null ? null : (JSON.parse(text) as StoredReturnPath);
  } catch {
    return null;
  }
}

export function clearReturnPath(): void {
  try {
    localStorage.removeItem(returnPathKey);
  } catch {
    // nothing stored then
  }
}

export function saveReturnPath(path: string, userId: string, branchId: string | null): void {
  if (notReturnedTo.some((page) => isBelow(path, page))) return;
  try {
    localStorage.setItem(returnPathKey, JSON.stringify({ path, userId, branchId, at: Date.now() }));
  } catch {
    // the person lands on their home page instead
  }
}

export function takeReturnPath(userId: string, branchId: string | null): string | undefined {
  const now = Date.now();
  if (lastTaken && now - lastTaken.takenAt <= reuseWindowMs && lastTaken.userId === userId && lastTaken.branchId === branchId) {
    return lastTaken.path;
  }
  const stored = read();
  if (!stored) return undefined;
  if (typeof stored.at !== "number" || now - stored.at > maxAgeMs) {
    clearReturnPath();
    return undefined;
  }
  if (stored.userId !== userId || (stored.branchId ?? null) !== branchId) return undefined;
  clearReturnPath();
  const path = typeof stored.path === "string" ? stored.path : "";
  if (!path.startsWith("/") || path.startsWith("//")) return undefined;
  lastTaken = { ...stored, takenAt: now };
  return path;
}
