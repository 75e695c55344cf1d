// The back end's route table, in one place so it reads as the API's table of contents.
import type { FaultPlan } from "../lib/faults.ts";
import { apiRequestListener, Router } from "../lib/http.ts";
import { registerAuthRoutes } from "./auth.ts";
import type { Backend } from "./backend.ts";
import { registerCatalogueRoutes } from "./catalogue.ts";
import { registerCounterRoutes } from "./counter.ts";
import { registerCredentialRoutes } from "./credentials.ts";
import { registerDeviceRoutes } from "./devices.ts";
import { registerMiscRoutes } from "./misc.ts";
import { registerNetworkRoutes } from "./network.ts";
import { registerPeopleRoutes } from "./people.ts";
import { registerSaleRoutes } from "./sales.ts";
import { registerSyncRoutes } from "./sync.ts";

/** The largest request body taken: a sync batch is the biggest thing a till sends. */
export const BODY_LIMIT_BYTES = 5 * 1024 * 1024;

export function backendListener(
  b: Backend,
  allowedOrigin: () => string,
  onBug: (e: unknown, method: string, path: string) => void,
  faults?: FaultPlan,
) {
  // Routes close over the Backend; a reset swaps the data inside it, so the table is built once.
  const router = new Router();
  registerAuthRoutes(router, b);
  registerCredentialRoutes(router, b);
  registerDeviceRoutes(router, b);
  registerCatalogueRoutes(router, b);
  registerSaleRoutes(router, b);
  registerCounterRoutes(router, b);
  registerSyncRoutes(router, b);
  registerPeopleRoutes(router, b);
  registerNetworkRoutes(router, b);
  registerMiscRoutes(router, b);
  return apiRequestListener({ router, allowedOrigin, bodyLimit: BODY_LIMIT_BYTES, onBug, faults });
}
