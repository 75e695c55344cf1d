// Faults that tests arm through the control API to catch the exact moment a request is in flight,
// instead of sleeping: hold a request before or after the back end handles it until released,
// drop its connection, or answer 500. Every request of the back end is logged as a series of
// events ("arrived", "held", "handled", ...), and a test can wait for one to happen.
//
// A request held before it is handled whose client has gone away meanwhile is never handled:
// as far as the back end knows, it never arrived. A request held after it was handled keeps
// what it did; only its answer is lost when the client has gone.

export type FaultWhen = "before" | "after";
export type FaultAction = "hold" | "drop" | "fail";

export interface Fault {
  method: string;
  path: string;
  when: FaultWhen;
  action: FaultAction;
  /** How many matching requests it applies to. */
  times: number;
}

export type RequestEventName = "arrived" | "held" | "disconnected" | "handled" | "answered" | "dropped" | "failed" | "abandoned";

export interface RequestEvent {
  /** Number of the request, the same in all of its events. */
  request: number;
  method: string;
  path: string;
  event: RequestEventName;
  status?: number;
  at: string;
}

export interface EventFilter {
  method?: string;
  path?: string;
  event?: RequestEventName;
}

/** The most events kept; the oldest go first. */
const EVENT_LOG_LIMIT = 10_000;

export class FaultPlan {
  private faults: Fault[] = [];
  private held = new Set<() => void>();
  private waiters = new Set<() => void>();
  private requestCount = 0;
  events: RequestEvent[] = [];

  arm(fault: Fault): void {
    this.faults.push({ ...fault });
  }

  /** Lets every held request go on; gives how many there were. */
  release(): number {
    const releases = [...this.held];
    this.held.clear();
    for (const release of releases) release();
    return releases.length;
  }

  /** Disarms every fault, lets held requests go on and forgets the event log. */
  clear(): void {
    this.faults = [];
    this.release();
    this.events = [];
  }

  matching(filter: EventFilter): RequestEvent[] {
    return this.events.filter(
      (e) =>
        (!filter.method || e.method === filter.method) &&
        (!filter.path || e.path === filter.path) &&
        (!filter.event || e.event === filter.event),
    );
  }

  /** Resolves with the matching events once there are at least `count`, or with null after the time limit. */
  async waitFor(filter: EventFilter, count: number, timeoutMs: number): Promise<RequestEvent[] | null> {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const found = this.matching(filter);
      if (found.length >= count) return found;
      const left = deadline - Date.now();
      if (left <= 0) return null;
      await new Promise<void>((resolve) => {
        const wake = () => {
          clearTimeout(timer);
          this.waiters.delete(wake);
          resolve();
        };
        const timer = setTimeout(wake, left);
        this.waiters.add(wake);
      });
    }
  }

  /** A new request: its number, for the events that follow. */
  arrive(method: string, path: string): number {
    this.requestCount += 1;
    this.record(this.requestCount, method, path, "arrived");
    return this.requestCount;
  }

  record(request: number, method: string, path: string, event: RequestEventName, status?: number): void {
    this.events.push({ request, method, path, event, ...(status === undefined ? {} : { status }), at: new Date().toISOString() });
    if (this.events.length > EVENT_LOG_LIMIT) this.events.splice(0, this.events.length - EVENT_LOG_LIMIT);
    for (const wake of [...this.waiters]) wake();
  }

  /** The action of the first armed fault that matches, using up one of its times. */
  take(method: string, path: string, when: FaultWhen): FaultAction | undefined {
    const fault = this.faults.find((f) => f.when === when && f.method === method && f.path === path);
    if (!fault) return undefined;
    fault.times -= 1;
    if (fault.times <= 0) this.faults = this.faults.filter((f) => f !== fault);
    return fault.action;
  }

  /** Waits until `release()` (or `clear()`). */
  hold(): Promise<void> {
    return new Promise((resolve) => this.held.add(resolve));
  }
}
