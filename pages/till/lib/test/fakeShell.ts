// A stand-in for the desktop shell's command bridge: native stores in memory, a record of every
// call, and failures on demand, shaped as the shell gives them.
import { vi } from "vitest";
import type { CommandArgs, DesktopCommand, StoreName } from "../bridge/desktopCommands";

type StoreCommand = Extract<DesktopCommand, `store_${string}`>;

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
  const isDamaged = (part: string, key?: string) =>
    key === undefined ? [...damaged].some((row) => row.startsWith(`${part}/`)) : damaged.has(`${part}/${key}`);
  function readable(part: string, key?: string): void {
    if (isDamaged(part, key)) throw storeFailure;
  }

  function store(part: string): Map<string, unknown> {
    if (!(part in stores)) throw { code: "invalid_store", message: `There is no store named ${part}.` };
    return stores[part as StoreName];
  }
  const sortedKeys = (map: Map<string, unknown>) => [...map.keys()].sort();

  // The store commands, with the arguments the pages' command list gives them.
  const commands: { [C in StoreCommand]: (args: CommandArgs<C>) => unknown } = {
    store_get: ({ part, key }) => (readable(part, key), json(store(part).get(key)) ?? null),
    store_set: ({ part, key, value }) => void store(part).set(key, json(value)),
    store_set_many: ({ part, entries }) => {
      for (const [key, value] of entries) store(part).set(key, json(value));
    },
    store_delete: ({ part, key }) => void store(part).delete(key),
    store_all: ({ part }) => (readable(part), sortedKeys(store(part)).map((key) => json(store(part).get(key)))),
    store_keys: ({ part }) => sortedKeys(store(part)),
  };
  const isStoreCommand = (command: string): command is StoreCommand => Object.hasOwn(commands, command);

  async function invoke(command: string, args: Record<string, unknown> = {}): Promise<unknown> {
    calls.push({ command, args: json(args) });
    await Promise.resolve();
    if (failures.has(command)) throw failures.get(command);
    if (answers.has(command)) return json(answers.get(command));
    if (!isStoreCommand(command)) throw `command ${command} not found`;
    // The pages' own calls are typed against the command list; a test may send anything.
    const run = commands[command] as (args: Record<string, unknown>) => unknown;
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
