// Named timings of the page's slow steps (the PIN check, reading the price list), kept as the
// browser's User Timing entries, where the developer tools and the benchmarks (bench/webkit) read
// them. Recording one costs microseconds and never fails the step it times.

/** Notes that `name` happened now. */
export function markTiming(name: string): void {
  try {
    performance.mark(name);
  } catch {
    // a browser without User Timing: nothing to note
  }
}

/** Notes that the step `name`, begun at `start` (performance.now()), has just ended. */
export function measureSince(name: string, start: number): void {
  try {
    performance.measure(name, { start, end: performance.now() });
  } catch {
    // as above
  }
}
