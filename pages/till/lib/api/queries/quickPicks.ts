// The branch's quick picks: the counter's everyday sellers. Screens keep them with the counter's
// freshness rule (counterFreshness): hours, and only while online.
import { queryOptions } from "@tanstack/react-query";
import { listQuickAdd } from "../operations";

export const quickPicksQuery = (branchId: string) => queryOptions({ queryKey: ["quick-picks", branchId], queryFn: listQuickAdd });
