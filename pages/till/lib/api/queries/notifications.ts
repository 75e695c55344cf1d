// The notification centre's counts and lists.
import { queryOptions } from "@tanstack/react-query";
import { getNotificationSummary, listNotifications } from "../operations";

export const notificationSummaryQuery = () =>
  queryOptions({ queryKey: ["notifications", "summary"], queryFn: getNotificationSummary });

export const notificationListQuery = (list: "todo" | "update") =>
  queryOptions({ queryKey: ["notifications", list], queryFn: () => listNotifications(list) });
