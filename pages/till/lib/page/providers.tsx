import { QueryClientProvider, type QueryClient } from "@tanstack/react-query";
import type { ReactNode } from "react";
import { createTillQueryClient } from "../api/queryClient";
import { endSession } from "../session/endSession";
import { SessionProvider } from "../session/SessionProvider";

/** The page's data cache; a load that finds the sign-in over ends the session. */
export function createPageQueryClient(): QueryClient {
  return createTillQueryClient((error) => endSession(error.details));
}

export function PageProviders({ client, children }: { client: QueryClient; children: ReactNode }) {
  return (
    <QueryClientProvider client={client}>
      <SessionProvider>{children}</SessionProvider>
    </QueryClientProvider>
  );
}
