// The branch's quick picks and the department looks they are drawn with. Both live on the back end
// only: offline there are none, and the counter starts from the search box.
import { useQuery } from "@tanstack/react-query";
import { useMemo } from "react";
import { counterFreshness } from "../../../lib/api/queries/counterPolling";
import { quickPicksQuery } from "../../../lib/api/queries/quickPicks";
import { salesSettingsQuery } from "../../../lib/api/queries/salesSettings";
import type { QuickPick } from "../../../lib/api/types";
import type { FoundProduct } from "../../../lib/products";
import { departmentLooks, type DepartmentLook } from "./departments";

export interface QuickPicks {
  picks: QuickPick[];
  looks: Map<string, DepartmentLook>;
}

export function useQuickPicks(branchId: string, online: boolean): QuickPicks {
  const picks = useQuery({ ...quickPicksQuery(branchId), ...counterFreshness(online) });
  const settings = useQuery({ ...salesSettingsQuery(), ...counterFreshness(online) });
  const looks = useMemo(() => departmentLooks(settings.data), [settings.data]);
  return { picks: online ? (picks.data ?? []) : [], looks };
}

/**
 * A quick pick as a found product with its one pack, so that a tap follows the same rules as a
 * search or a scan (locks, price, stock). Its name is "{name} {form}".
 */
export function quickPickProduct(pick: QuickPick): FoundProduct {
  return {
    id: pick.productId,
    genericName: pick.name,
    strength: "",
    form: pick.form,
    schedule: pick.schedule,
    department: pick.department,
    status: "active",
    detailsToFinish: false,
    availableUnits: pick.availableUnits,
    countPackId: pick.packId,
    packs: [
      {
        id: pick.packId,
        name: pick.packName,
        units: pick.packUnits,
        canSell: true,
        ...(typeof pick.priceKobo === "number" ? { price: { priceKobo: pick.priceKobo } } : {}),
      },
    ],
  };
}
