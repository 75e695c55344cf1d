import { describe, expect, it, vi } from "vitest";
import { ApiError } from "./ApiError";
import { createTillQueryClient } from "./queryClient";

describe("the page's data cache policy", () => {
  it.each([
    ["server", 2],
    ["offline", 1],
    ["unauthenticated", 1],
  ])("a load failing with %s is tried %i time(s)", async (code, tries) => {
    const onUnauthenticated = vi.fn();
    const client = createTillQueryClient(onUnauthenticated);
    client.setDefaultOptions({ queries: { ...client.getDefaultOptions().queries, retryDelay: 0 } });
    const load = vi.fn(() => Promise.reject(new ApiError(code, "x")));
    await client.fetchQuery({ queryKey: [code], queryFn: load }).catch(() => undefined);
    expect(load).toHaveBeenCalledTimes(tries);
    expect(onUnauthenticated).toHaveBeenCalledTimes(code === "unauthenticated" ? 1 : 0);
  });

  it("keeps answers fresh for 30 seconds, does not reload on focus, and loads whatever the online flag says", () => {
    const { queries } = createTillQueryClient(() => undefined).getDefaultOptions();
    expect(queries).toMatchObject({ staleTime: 30_000, refetchOnWindowFocus: false, networkMode: "always" });
  });
});
