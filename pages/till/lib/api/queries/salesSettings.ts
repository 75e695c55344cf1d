// The business's sales settings: department labels, colours and usual taxes. Screens keep them
// with the counter's freshness rule (counterFreshness): hours, and only while online.
import { queryOptions } from "@tanstack/react-query";
import { getSalesSettings } from "../operations";

export const salesSettingsQuery = () => queryOptions({ queryKey: ["sales-settings"], queryFn: getSalesSettings });
