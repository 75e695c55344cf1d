// The signed-in person of this page, kept in the browser storage of the page's origin: local
// storage when they chose "Keep me signed in", session storage otherwise. One store per page;
// the provider and the non-React code (the data cache ending a sign-in) share it.
import type { Session } from "../api/types";

export const sessionKey = "quorvia-session";

export interface SessionState {
  session: Session | null;
  locked: boolean;
  /** Whether the session is kept in local storage (survives closing the window). */
  keep: boolean;
}

export const signedOut: SessionState = Object.freeze({ session: null, locked: false, keep: false });

const storages: Array<[() => Storage, boolean]> = [
  [() => localStorage, true],
  [() => sessionStorage, false],
];

const hasUserId = (value: unknown): value is { session: Session; locked?: unknown } =>
  typeof (value as { session?: { user?: { id?: unknown } } } | null)?.session?.user?.id === "string" &&
  (value as { session: Session }).session.user.id !== "";

function readFrom(storage: Storage): { session: Session; locked: boolean } | null {
  const text = storage.getItem(sessionKey);
  if (text === null) return null;
  try {
    const value: unknown = JSON.parse(text);
    if (hasUserId(value)) return { session: value.session, locked: value.locked === true };
  } catch {
    // unreadable: removed below
  }
  storage.removeItem(sessionKey);
  return null;
}

/** Local storage first; a stored value without a user is removed from its storage. */
export function readStoredSession(): SessionState {
  for (const [storage, keep] of storages) {
    try {
      const stored = readFrom(storage());
      if (stored) return { ...stored, keep };
    } catch {
      // storage that cannot be used holds no session
    }
  }
  return signedOut;
}

function persist(state: SessionState): void {
  for (const [storage, keep] of storages) {
    try {
      storage().removeItem(sessionKey);
      if (state.session && keep === state.keep) {
        storage().setItem(sessionKey, JSON.stringify({ session: state.session, locked: state.locked }));
      }
    } catch {
      // the page keeps working with what it holds in memory
    }
  }
}

let state: SessionState | null = null;
const listeners = new Set<() => void>();

function write(next: SessionState): void {
  state = next;
  persist(next);
  listeners.forEach((listener) => listener());
}

export const sessionStore = {
  get(): SessionState {
    return (state ??= readStoredSession());
  },
  subscribe(listener: () => void): () => void {
    listeners.add(listener);
    return () => listeners.delete(listener);
  },
  /** A password sign-in: the person chose whether to be kept signed in. */
  signIn(session: Session, keep: boolean): void {
    write({ session, locked: false, keep });
  },
  /** A new or renewed session for this page, unlocked; kept where the current one is kept. */
  update(session: Session): void {
    const current = sessionStore.get();
    write({ session, locked: false, keep: current.session ? current.keep : false });
  },
  lock(): void {
    const current = sessionStore.get();
    if (current.session) write({ ...current, locked: true });
  },
  clear(): void {
    write(signedOut);
  },
  /** Forgets what this page holds in memory and reads storage again. */
  reload(): void {
    state = readStoredSession();
    listeners.forEach((listener) => listener());
  },
};
