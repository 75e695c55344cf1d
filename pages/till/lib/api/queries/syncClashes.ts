// The offline sales the back end could not apply as they were, waiting for a decision.
import { queryOptions } from "@tanstack/react-query";
import { listSyncClashes } from "../operations";

export const syncClashesQuery = () => queryOptions({ queryKey: ["sync-clashes"], queryFn: listSyncClashes });
