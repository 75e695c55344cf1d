import { QueryClient, QueryClientProvider, useQuery } from "@tanstack/react-query";
import { act, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { counterFreshMs, counterFreshness, counterPollMs, counterPolling } from "./counterPolling";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

/** Mounts one query with the given keeping rule and counts how often it asks the back end. */
function watchLoads(keep: (online: boolean) => object, online: boolean) {
  const load = vi.fn(async () => ["row"]);
  function List() {
    useQuery({ queryKey: ["list"], queryFn: load, ...keep(online) });
    return null;
  }
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  const view = render(
    <QueryClientProvider client={client}>
      <List />
    </QueryClientProvider>,
  );
  return { load, client, view };
}

const flush = () => act(() => vi.advanceTimersByTimeAsync(0));

describe("keeping the counter's lists", () => {
  it.each([
    ["polling, online: asks at once and every 30 s", counterPolling, true, [1, 2, 3]],
    ["polling, offline: never asks", counterPolling, false, [0, 0, 0]],
    ["freshness, online: asks once", counterFreshness, true, [1, 1, 1]],
    ["freshness, offline: never asks", counterFreshness, false, [0, 0, 0]],
  ] as const)("%s", async (_case, keep, online, loadsAtEachStep) => {
    const { load } = watchLoads(keep, online);
    await flush();
    const seen = [load.mock.calls.length];
    for (let step = 1; step < loadsAtEachStep.length; step++) {
      await act(() => vi.advanceTimersByTimeAsync(counterPollMs));
      seen.push(load.mock.calls.length);
    }
    expect(seen).toEqual(loadsAtEachStep);
  });

  it("keeps quick picks and settings fresh for six hours, then asks again on the next mount", async () => {
    const { load, client, view } = watchLoads(counterFreshness, true);
    await flush();
    view.unmount();
    const again = () => {
      function List() {
        useQuery({ queryKey: ["list"], queryFn: load, ...counterFreshness(true) });
        return null;
      }
      return render(
        <QueryClientProvider client={client}>
          <List />
        </QueryClientProvider>,
      );
    };
    await act(() => vi.advanceTimersByTimeAsync(counterFreshMs - 1_000));
    again().unmount();
    await flush();
    expect(load).toHaveBeenCalledTimes(1);
    await act(() => vi.advanceTimersByTimeAsync(2_000));
    again();
    await flush();
    expect(load).toHaveBeenCalledTimes(2);
  });
});
