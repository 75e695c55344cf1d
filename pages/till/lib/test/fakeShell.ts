// A stand-in for the desktop shell's command bridge: native stores in memory, a record of every
// call, and failures on demand, shaped as the shell gives them.
import { vi } from "vitest";
import type { StoreName } from "../bridge/desktopBridge";

export interface FakeShell {
  stores: Record<StoreName, Map<string, unknown>>;
  calls: Array<{ command: string; args: Record<string, unknown> }>;
  /** Makes every later call of `command` reject with `failure` (until `succeed`). */
  fail(command: string, failure: unknown): void;
  succeed(command: string): void;
  /** Answers a non-store command with a fixed result. */
  answer(command: string, result: unknown): void;
  commandsCalled(): string[];
  /**
   * Makes one stored row unreadable, as a row that is not valid JSON is for the native store:
   * reading it, or the whole store, fails with "store_failed"; its key is still listed.
   */
  damage(part: StoreName, key: string): void;
}

const json = <T>(value: T): T => (value === undefined ? value : JSON.parse(JSON.stringify(value)));

export function installFakeShell(): FakeShell {
  const stores: FakeShell["stores"] = { local: new Map(), cache: new Map(), queue: new Map() };
  const failures = new Map<string, unknown>();
  const answers = new Map<string, unknown>();
  const calls: FakeShell["calls"] = [];
  const damaged = new Set<string>();
  const isDamaged = (args: Record<string, unknown>, key?: string) =>
    key === undefined ? [...damaged].some((row) => row.startsWith(`${String(args.part)}/`)) : damaged.has(`${String(args.part)}/${key}`);
  function readable(args: Record<string, unknown>, key?: string): void {
    if (isDamaged(args, key)) throw storeFailure;
  }

  function store(args: Record<string, unknown>): Map<string, unknown> {
    const part = args.part as StoreName;
    if (!(part in stores)) throw { code: "invalid_store", message: `There is no store named ${String(part)}.` };
    return stores[part];
  }
  const sortedKeys = (map: Map<string, unknown>) => [...map.keys()].sort();

  const commands: Record<string, (args: Record<string, unknown>) => unknown> = {
    store_get: (args) => (readable(args, args.key as string), json(store(args).get(args.key as string)) ?? null),
    store_set: (args) => void store(args).set(args.key as string, json(args.value)),
    store_set_many: (args) => {
      for (const [key, value] of args.entries as Array<[string, unknown]>) store(args).set(key, json(value));
    },
    store_delete: (args) => void store(args).delete(args.key as string),
    store_all: (args) => (readable(args), sortedKeys(store(args)).map((key) => json(store(args).get(key)))),
    store_keys: (args) => sortedKeys(store(args)),
  };

  async function invoke(command: string, args: Record<string, unknown> = {}): Promise<unknown> {
    calls.push({ command, args: json(args) });
    await Promise.resolve();
    if (failures.has(command)) throw failures.get(command);
    if (answers.has(command)) return json(answers.get(command));
    const run = commands[command];
    if (!run) throw `command ${command} not found`;
    return run(args) ?? null;
  }

  vi.stubGlobal("__SHELL_INTERNALS__", { invoke });
  vi.stubGlobal("isShell", true);

  return {
    stores,
    calls,
    fail: (command, failure) => void failures.set(command, failure),
    succeed: (command) => void failures.delete(command),
    answer: (command, result) => void answers.set(command, result),
    commandsCalled: () => calls.map((call) => call.command),
    damage: (part, key) => {
      if (!stores[part].has(key)) stores[part].set(key, "(damaged)");
      damaged.add(`${part}/${key}`);
    },
  };
}

export const storeFailure = { code: "store_failed", message: "This PC couldn't read or save the till's offline data." };
