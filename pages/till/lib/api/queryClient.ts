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
        // One more try, unless the back end was not reached or the sign-in is over.
        retry: (failureCount, error) =>
          failureCount < 1 && !(error instanceof ApiError && noRetryCodes.has(error.code)),
      },
    },
  });
}
