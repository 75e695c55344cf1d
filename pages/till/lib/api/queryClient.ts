// The page-wide data cache policy for screens that load through `request`.
import { QueryCache, QueryClient } from "@tanstack/react-query";
import { ApiError } from "./ApiError";

const noRetryCodes = new Set(["offline", "unauthenticated"]);

export function createTillQueryClient(onUnauthenticated: (error: ApiError) => void): QueryClient {
  return new QueryClient({
    queryCache: new QueryCache({
      onError: (error) => {
        if (error instanceof ApiError && error.code === "unauthenticated") onUnauthenticated(error);
      },
    }),
    defaultOptions: {
      queries: {
        staleTime: 30_000,
        refetchOnWindowFocus: false,
        // Loads run whatever the browser's online flag says: `request` answers "offline" at once,
        // and the loads that keep an offline copy need to run to find it. A paused load would
        // leave the screen waiting instead of saying what is wrong.
        networkMode: "always",
        // One more try, unless the back end was not reached or the sign-in is over.
        retry: (failureCount, error) =>
          failureCount < 1 && !(error instanceof ApiError && noRetryCodes.has(error.code)),
      },
    },
  });
}
