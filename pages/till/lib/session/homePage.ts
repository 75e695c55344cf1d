// The page a person lands on after signing in.
import type { Session } from "../api/types";
import type { DeviceRecord } from "../device/deviceRecord";

type Home = readonly [atThisTill: string, elsewhere: string];

const homeByRole: Record<string, Home> = {
  cashier: ["/pos", "/pos"],
  technician: ["/pos", "/prescriptions"],
  pharmacist: ["/pos", "/prescriptions"],
  hospital_pharmacist: ["/prescriptions", "/prescriptions"],
  superintendent: ["/dashboard", "/dashboard"],
  branch_manager: ["/dashboard", "/dashboard"],
  procurement: ["/purchase-orders", "/purchase-orders"],
  storekeeper: ["/receiving", "/receiving"],
  area_manager: ["/chain/branches", "/chain/branches"],
  regional_manager: ["/chain/branches", "/chain/branches"],
};

const warehouseRoles = new Set(["warehouse_supervisor", "warehouse_staff"]);

/** This PC is a till at the session's branch. */
export function isAtThisTill(session: Session, device: DeviceRecord): boolean {
  const branchId = session.branch?.id;
  return device.sharedTill && Boolean(branchId) && (device.branchId === "" || device.branchId === branchId);
}

/** Pages a person's navigation offers only with a permission. */
function offered(path: string, session: Session): boolean {
  if (path === "/pos") return (session.permissions ?? []).includes("sell");
  return true;
}

export function homePageFor(session: Session, device: DeviceRecord): string {
  if (session.branch?.kind === "warehouse" || warehouseRoles.has(session.user.role)) return "/warehouse";
  const home = homeByRole[session.user.role];
  if (!home) return "/dashboard";
  const path = isAtThisTill(session, device) ? home[0] : home[1];
  return offered(path, session) ? path : "/dashboard";
}
