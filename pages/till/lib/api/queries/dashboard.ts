// The dashboard's figures from the back end: the business overview, stock near its expiry, and
// the person's getting-started steps.
import { queryOptions } from "@tanstack/react-query";
import { getBusinessOverview, getMyOnboarding, listExpiring } from "../operations";
import type { OverviewPeriod } from "../types";

export const overviewQuery = (period: OverviewPeriod, branchId: string) =>
  queryOptions({ queryKey: ["overview", period, branchId], queryFn: () => getBusinessOverview(period, branchId) });

export const expiringQuery = (branchId: string, days: number) =>
  queryOptions({ queryKey: ["expiring", branchId, days], queryFn: () => listExpiring(branchId, days) });

export const onboardingQuery = () => queryOptions({ queryKey: ["onboarding"], queryFn: getMyOnboarding });
