// The demo business, its branches, tills and staff. The passwords, PINs and two-step secrets are
// demo seed data (documented in tools/demo/README.md); they are hashed when the data is built.
import type { Branch, Location, PcnLicence, Role, Till } from "../backend/model.ts";
import { addDays } from "./dates.ts";

export const BUSINESS = { id: "biz_greenleaf", name: "Greenleaf Pharmacy Ltd", vatTin: "10428519-0001" };

export const BRANCHES: Omit<Branch, "receiptCounter" | "pharmacistOnDutyUserId">[] = [
  { id: "br_ikeja", code: "IG", name: "Ikeja GRA Branch", kind: "pharmacy", live: true, sharedTills: true,
    address: "14 Isaac John Street, Ikeja GRA, Lagos", phone: "0803 412 7755", opensAt: "08:00", closesAt: "21:00",
    floatKobo: 2000000, distanceKm: 0 },
  { id: "br_lekki", code: "LP", name: "Lekki Phase 1 Branch", kind: "pharmacy", live: true, sharedTills: false,
    address: "22 Admiralty Way, Lekki Phase 1, Lagos", phone: "0805 661 2040", opensAt: "08:00", closesAt: "22:00",
    floatKobo: 2500000, distanceKm: 24 },
  { id: "br_wuse", code: "WU", name: "Wuse II Branch", kind: "pharmacy", live: true, sharedTills: true,
    address: "Plot 1021 Aminu Kano Crescent, Wuse II, Abuja", phone: "0809 220 4318", opensAt: "08:30", closesAt: "20:00",
    floatKobo: 2000000, distanceKm: 530 },
  { id: "br_ringroad", code: "RR", name: "Ring Road Branch, Ibadan", kind: "pharmacy", live: false, sharedTills: true,
    address: "7 Ring Road, Ibadan, Oyo", phone: "0802 118 9034", opensAt: "08:00", closesAt: "20:00",
    floatKobo: 1500000, distanceKm: 125 },
  { id: "br_isolo", code: "IW", name: "Isolo Central Warehouse", kind: "warehouse", live: true, sharedTills: false,
    address: "3 Osolo Way, Isolo Industrial Estate, Lagos", phone: "0806 330 1188", opensAt: "07:00", closesAt: "18:00",
    floatKobo: 0, distanceKm: 14 },
];

export const PHARMACY_BRANCH_IDS = BRANCHES.filter((b) => b.kind === "pharmacy").map((b) => b.id);

export function locationsFor(branchId: string): Location[] {
  const names = branchId === "br_isolo"
    ? ["Bulk store", "Cold room", "Controlled drugs cage"]
    : ["Front shop", "Dispensary", "Store room", "Cold room"];
  return names.map((name, i) => ({ id: `${branchId}_loc${i + 1}`, branchId, name }));
}

export function tillsFor(): Till[] {
  return [
    { id: "till_ig1", branchId: "br_ikeja", name: "Till 1", shift: null },
    { id: "till_ig2", branchId: "br_ikeja", name: "Till 2", shift: null },
    { id: "till_igfc", branchId: "br_ikeja", name: "Front Counter", shift: null },
    { id: "till_lp1", branchId: "br_lekki", name: "Till 1", shift: null },
    { id: "till_wu1", branchId: "br_wuse", name: "Till 1", shift: null },
    { id: "till_rr1", branchId: "br_ringroad", name: "Till 1", shift: null },
  ];
}

export const ROLE_LABELS: Record<Role, string> = {
  cashier: "Cashier",
  technician: "Pharmacy Technician",
  pharmacist: "Pharmacist",
  superintendent: "Superintendent Pharmacist",
  branch_manager: "Branch Manager",
};

const ROLE_PERMISSIONS: Record<Role, string[]> = {
  cashier: ["sell", "discount"],
  technician: ["sell", "discount", "dispense"],
  pharmacist: ["sell", "discount", "dispense", "refund", "approve_discount"],
  branch_manager: ["sell", "discount", "refund", "approve_discount", "approve_count", "approve_price", "manage_tills"],
  superintendent: [
    "sell", "discount", "dispense", "refund", "approve_discount", "approve_count", "approve_price", "manage_tills",
    "view_all_branches",
  ],
};

const ROLE_LIMITS: Record<Role, { discountPct?: number; discountKobo?: number }> = {
  cashier: { discountPct: 5, discountKobo: 100000 },
  technician: { discountPct: 5, discountKobo: 150000 },
  pharmacist: { discountPct: 10, discountKobo: 500000 },
  branch_manager: {},
  superintendent: {},
};

export interface StaffSeed {
  id: string;
  name: string;
  email: string;
  role: Role;
  branchIds: string[];
  pin: string;
  twoStepSecret?: string;
  licence?: "valid" | "expired";
  licenceNumber?: string;
  /** Signed on as the pharmacist on duty at their first branch when the demo starts. */
  onDutyAtStart?: boolean;
}

/** The one password every demo account signs in with (README: "Demo accounts"). */
export const DEMO_PASSWORD = "greenleaf-demo";

export const STAFF: StaffSeed[] = [
  { id: "usr_chiamaka", name: "Chiamaka Okafor", email: "chiamaka.okafor@greenleaf.example", role: "cashier",
    branchIds: ["br_ikeja"], pin: "2580" },
  { id: "usr_tunde", name: "Tunde Bakare", email: "tunde.bakare@greenleaf.example", role: "cashier",
    branchIds: ["br_ikeja", "br_lekki"], pin: "1357" },
  { id: "usr_adebayo", name: "Pharm. Adebayo Ogunleye", email: "adebayo.ogunleye@greenleaf.example", role: "pharmacist",
    branchIds: ["br_ikeja"], pin: "4826", licence: "valid", licenceNumber: "PCN/PH/2016/07731", twoStepSecret: "KRUGKIDROVUWG2ZAMJZG653OEBTG66BA" },
  { id: "usr_ngozi", name: "Pharm. Ngozi Eze", email: "ngozi.eze@greenleaf.example", role: "pharmacist",
    branchIds: ["br_ikeja"], pin: "3691", licence: "expired", licenceNumber: "PCN/PH/2012/03318" },
  { id: "usr_ifeoma", name: "Ifeoma Nwachukwu", email: "ifeoma.nwachukwu@greenleaf.example", role: "branch_manager",
    branchIds: ["br_ikeja", "br_lekki"], pin: "7410", twoStepSecret: "JBSWY3DPEHPK3PXPJBSWY3DPEHPK3PXP" },
  { id: "usr_olumide", name: "Pharm. Olumide Adeyemi", email: "olumide.adeyemi@greenleaf.example", role: "superintendent",
    branchIds: ["br_ikeja", "br_lekki", "br_wuse", "br_ringroad"], pin: "9630", licence: "valid",
    licenceNumber: "PCN/PH/2004/00921", twoStepSecret: "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ" },
  { id: "usr_kemi", name: "Pharm. Kemi Balogun", email: "kemi.balogun@greenleaf.example", role: "pharmacist",
    branchIds: ["br_lekki"], pin: "1593", licence: "valid", licenceNumber: "PCN/PH/2018/11204", onDutyAtStart: true },
  { id: "usr_musa", name: "Musa Ibrahim", email: "musa.ibrahim@greenleaf.example", role: "technician",
    branchIds: ["br_wuse"], pin: "8520" },
  { id: "usr_halima", name: "Pharm. Halima Sani", email: "halima.sani@greenleaf.example", role: "pharmacist",
    branchIds: ["br_wuse"], pin: "6248", licence: "valid", licenceNumber: "PCN/PH/2015/06612", onDutyAtStart: true },
];

export function staffProfile(seed: StaffSeed, today: string) {
  return {
    roleLabel: ROLE_LABELS[seed.role],
    permissions: ROLE_PERMISSIONS[seed.role],
    limits: ROLE_LIMITS[seed.role],
    initials: initialsOf(seed.name),
    pcnLicence: licenceFor(seed, today),
  };
}

function licenceFor(seed: StaffSeed, today: string): PcnLicence | undefined {
  if (!seed.licence || !seed.licenceNumber) return undefined;
  // Relative to today so the valid licence stays valid and the expired one stays expired.
  const validTo = seed.licence === "valid" ? addDays(today, 420) : addDays(today, -40);
  return { number: seed.licenceNumber, validTo };
}

export function initialsOf(name: string): string {
  const words = name.replace(/^(Pharm\.|Dr\.?|Mr\.?|Mrs\.?|Ms\.?)\s+/i, "").split(/\s+/).filter(Boolean);
  return ((words[0]?.[0] ?? "") + (words[words.length - 1]?.[0] ?? "")).toUpperCase();
}

const FIRST_NAMES_F = ["Adaeze", "Funmilayo", "Ngozi", "Aisha", "Bisola", "Chioma", "Folake", "Hauwa", "Ifeoma", "Kehinde",
  "Nneka", "Oluwaseun", "Temitope", "Yetunde", "Zainab", "Amaka", "Blessing", "Esther", "Grace", "Halima", "Jumoke", "Titilayo"];
const FIRST_NAMES_M = ["Chukwuemeka", "Babatunde", "Ibrahim", "Olumide", "Emeka", "Segun", "Yusuf", "Obinna", "Tunde",
  "Kelechi", "Adewale", "Musa", "Chinedu", "Femi", "Gbenga", "Ikechukwu", "Sani", "Uche", "Victor", "Damilola"];
const SURNAMES = ["Okonkwo", "Adeyemi", "Balogun", "Eze", "Nwosu", "Ogunbiyi", "Abubakar", "Okafor", "Adebayo", "Ibekwe",
  "Lawal", "Olawale", "Nnamdi", "Oyelaran", "Danjuma", "Ekwueme", "Fashola", "Ajayi", "Obi", "Bello", "Onyeka", "Salami",
  "Akinwale", "Chukwu", "Ogundipe", "Usman", "Mbah", "Adesina"];

export const PATIENT_NAMES = { FIRST_NAMES_F, FIRST_NAMES_M, SURNAMES };

export const HMOS = [
  { name: "Hygeia HMO", plans: ["Bronze", "Silver", "Gold"] },
  { name: "AXA Mansard Health", plans: ["Essential", "Plus"] },
  { name: "Reliance HMO", plans: ["Red Beryl", "Red Beryl Plus"] },
  { name: "Leadway Health", plans: ["Pro", "Max"] },
  { name: "Avon HMO", plans: ["Standard", "Premium"] },
];
