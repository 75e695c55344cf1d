// Builds a fresh demo database: the Greenleaf Pharmacy business with its branches, staff, price
// list, stock, patients and the work already waiting at the counter. Everything random comes from
// one seeded generator, so the same seed and product count always give the same pharmacy (dates
// are relative to today, so expiry dates and shift times stay believable).
import {
  indexData,
  type Batch,
  type CustomerHold,
  type DemoData,
  type HeldCart,
  type HeldSale,
  type Patient,
  type PrescriptionToPay,
  type Product,
  type StaffMember,
  type Till,
} from "../backend/model.ts";
import { productName } from "../backend/backend.ts";
import { heldSummary } from "../backend/counter.ts";
import { hashPassword, makePinVerifier } from "../backend/secrets.ts";
import { buildCatalogue, type ProductTraits } from "./catalogue.ts";
import { arrangeCounterStock } from "./counterStock.ts";
import { addDays, lagosDate, lagosTime, NO_EXPIRY } from "./dates.ts";
import {
  BRANCHES,
  BUSINESS,
  DEMO_PASSWORD,
  HMOS,
  locationsFor,
  PATIENT_NAMES,
  STAFF,
  staffProfile,
  tillsFor,
  type StaffSeed,
} from "./people.ts";
import { Prng } from "./prng.ts";

export const DEFAULT_PRODUCT_COUNT = 2000;
export const LARGE_PRODUCT_COUNT = 20000;
export const DEFAULT_SEED = 20240917;

export interface SeedOptions {
  products?: number;
  seed?: number;
  now?: Date;
}

export async function buildDemoData(options: SeedOptions = {}): Promise<DemoData> {
  const now = options.now ?? new Date();
  const seed = options.seed ?? DEFAULT_SEED;
  const today = lagosDate(now);
  const prng = new Prng(seed);
  const { products, traits } = buildCatalogue(options.products ?? DEFAULT_PRODUCT_COUNT, seed, now.getTime());
  const branches = BRANCHES.map((b) => ({ ...b, receiptCounter: 1040, pharmacistOnDutyUserId: null as string | null }));
  const locations = branches.flatMap((b) => locationsFor(b.id));
  const staff = await Promise.all(STAFF.map((s) => staffMember(s, today, now)));
  for (const seedMember of STAFF.filter((s) => s.onDutyAtStart)) {
    const branch = branches.find((b) => b.id === seedMember.branchIds[0]);
    if (branch) branch.pharmacistOnDutyUserId = seedMember.id;
  }
  const batches = arrangeCounterStock(products, buildStock(products, traits, prng, today), today);
  const tills = withOpenShifts(tillsFor(), today);
  const patients = buildPatients(prng, today);

  const data: Omit<DemoData, "index"> = {
    business: { ...BUSINESS },
    branches,
    locations,
    staff,
    products,
    batches,
    tills,
    devices: [],
    patients,
    prescriptions: [],
    quickPicks: {},
    sales: [],
    syncResults: new Map(),
    clashes: [],
    heldSales: [],
    customerHolds: [],
    transfers: [],
    sessions: new Map(),
    received: { sales: [], syncRequests: [], syncOps: [], clientErrors: [], countLines: [] },
    seededAt: now.getTime(),
    counters: {},
  };
  const full: DemoData = { ...data, index: indexData(data) };
  full.quickPicks = buildQuickPicks(full);
  full.prescriptions = buildPrescriptions(full, today);
  full.transfers = buildTransfers(full, today);
  full.customerHolds = buildCustomerHolds(full, today, now);
  full.heldSales = buildHeldSales(full, now);
  return full;
}

// Hashing is the slow part of a reset; the demo's PINs and password never change, so the hashes
// of one run are reused by the next reset of the same process.
const hashCache = new Map<string, Promise<string>>();

function cachedHash(key: string, make: () => Promise<string>): Promise<string> {
  let hash = hashCache.get(key);
  if (!hash) hashCache.set(key, (hash = make()));
  return hash;
}

async function staffMember(seed: StaffSeed, today: string, now: Date): Promise<StaffMember> {
  const profile = staffProfile(seed, today);
  const [passwordHash, pinVerifier] = await Promise.all([
    cachedHash(`password:${seed.id}`, () => hashPassword(DEMO_PASSWORD)),
    cachedHash(`pin:${seed.id}:${seed.pin}`, () => makePinVerifier(seed.pin)),
  ]);
  return {
    id: seed.id,
    name: seed.name,
    initials: profile.initials,
    email: seed.email,
    role: seed.role,
    roleLabel: profile.roleLabel,
    branchIds: [...seed.branchIds],
    permissions: [...profile.permissions],
    limits: { ...profile.limits },
    ...(profile.pcnLicence ? { pcnLicence: profile.pcnLicence } : {}),
    passwordHash,
    pinVerifier,
    ...(seed.twoStepSecret ? { twoStepSecret: seed.twoStepSecret } : {}),
    lastActiveAt: new Date(now.getTime() - 3 * 3600_000).toISOString(),
    failedPins: 0,
    failedCodes: 0,
  };
}

function withOpenShifts(tills: Till[], today: string): Till[] {
  const open = (tillId: string, openedById: string, hour: number, floatCountedKobo: number, leftOpen = false) => {
    const till = tills.find((t) => t.id === tillId);
    if (till) till.shift = { openedAt: lagosTime(leftOpen ? addDays(today, -1) : today, hour, 5), openedById, leftOpen, floatCountedKobo };
  };
  open("till_ig2", "usr_chiamaka", 7, 2000000);
  open("till_lp1", "usr_tunde", 8, 2500000);
  open("till_wu1", "usr_musa", 8, 2000000, true);
  return tills;
}

function buildStock(products: Product[], traits: Map<string, ProductTraits>, prng: Prng, today: string): Batch[] {
  const batches: Batch[] = [];
  let serial = 1;
  for (const branch of BRANCHES) {
    const [frontShop, dispensary, storeRoom, coldRoom] = locationsFor(branch.id);
    const warehouse = branch.kind === "warehouse";
    for (const product of products) {
      const trait = traits.get(product.id);
      if (prng.chance(warehouse ? 0.35 : 0.07)) continue; // out of stock here
      const batchCount = prng.chance(0.5) ? 1 : prng.chance(0.7) ? 2 : 3;
      const countPack = product.packs[0]!;
      for (let i = 0; i < batchCount; i++) {
        const location =
          trait?.cold ? coldRoom : product.schedule !== "otc" ? dispensary : i === 0 ? frontShop : storeRoom;
        const wholePacks = prng.int(1, warehouse ? 200 : 24);
        const loose = countPack.units > 1 && prng.chance(0.25) ? prng.int(1, countPack.units - 1) : 0;
        batches.push({
          id: `bt_${serial++}`,
          productId: product.id,
          branchId: branch.id,
          batchNumber: batchNumber(trait?.makerCode ?? "GEN", prng, today),
          expiresOn: expiryFor(product, trait, prng, today),
          locationId: (location ?? frontShop)!.id,
          units: wholePacks * countPack.units + loose,
        });
      }
    }
  }
  return batches;
}

function batchNumber(makerCode: string, prng: Prng, today: string): string {
  const made = addDays(today, -prng.int(60, 900));
  return `${makerCode}${made.slice(2, 4)}${made.slice(5, 7)}${String.fromCharCode(65 + prng.int(0, 7))}${prng.int(10, 99)}`;
}

function expiryFor(product: Product, trait: ProductTraits | undefined, prng: Prng, today: string): string {
  if (trait?.noExpiry) return NO_EXPIRY;
  switch (product.department) {
    case "medicines":
      // A few batches are past their date, as on any real shelf, so expiry checks have work to do.
      return prng.chance(0.03) ? addDays(today, -prng.int(1, 60)) : addDays(today, prng.int(20, 1100));
    case "groceries":
    case "baby":
      return addDays(today, prng.int(45, 540));
    default:
      return addDays(today, prng.int(180, 1100));
  }
}

function buildPatients(prng: Prng, today: string): Patient[] {
  const { FIRST_NAMES_F, FIRST_NAMES_M, SURNAMES } = PATIENT_NAMES;
  const allergyChoices = ["Penicillin", "Sulfonamides", "Aspirin", "Ibuprofen", "Codeine", "Peanuts"];
  const patients: Patient[] = [];
  const perBranch: [string, number][] = [["br_ikeja", 46], ["br_lekki", 22], ["br_wuse", 14]];
  let number = 10231;
  for (const [branchId, count] of perBranch) {
    for (let i = 0; i < count; i++) {
      const female = prng.chance(0.55);
      const isChild = prng.chance(0.18);
      const age = isChild ? prng.int(1, 15) : prng.int(18, 84);
      const first = prng.pick(female ? FIRST_NAMES_F : FIRST_NAMES_M);
      const surname = prng.pick(SURNAMES);
      const title = isChild ? "" : female ? prng.pick(["Mrs ", "Ms ", ""]) : prng.pick(["Mr ", "", "Chief "]);
      const hmo = prng.chance(0.35) ? prng.pick(HMOS) : null;
      const allergyState = prng.next();
      const allergies = allergyState < 0.15 ? [prng.pick(allergyChoices)] : [];
      patients.push({
        id: `P-${number++}`,
        recordId: `pat_${String(number).padStart(6, "0")}`,
        branchId,
        name: `${title}${first} ${surname}`,
        sex: female ? "F" : "M",
        age,
        isChild,
        phone: `080${prng.int(2, 9)}${prng.int(100, 999)}${prng.int(1000, 9999)}`,
        hmo: hmo ? { name: hmo.name, plan: prng.pick(hmo.plans) } : null,
        allergies,
        allergiesNoneKnown: allergies.length === 0 && allergyState < 0.7,
        lastVisit: prng.chance(0.9) ? addDays(today, -prng.int(0, 120)) : null,
        activePrescriptions: prng.chance(0.4) ? prng.int(1, 3) : 0,
        repeatDue: prng.chance(0.15),
        balanceKobo: prng.chance(0.12) ? prng.int(5, 120) * 10000 : 0,
      });
    }
  }
  return patients;
}

/** A barcode that no product carries: scanning it at the till opens quick add. */
export const UNKNOWN_GTIN = "6001234500018";

/**
 * The counter's favourites: the first sellable, priced, in-stock products matching each name,
 * across the departments and with one prescription-only medicine, and then one front-shop product
 * that this branch has run out of, so a tap can show the not-in-stock way too.
 */
function buildQuickPicks(data: DemoData): Record<string, string[]> {
  // Matched against "{generic} {strength} {form}": the counter's everyday sellers.
  const wanted = [
    /^Paracetamol 500mg Tablet/, /^Ibuprofen 400mg/, /^Oral Rehydration Salts/, /^Ascorbic Acid 100mg/, /^Loratadine 10mg/,
    /^Multivitamin Adult/, /^Artemether and Lumefantrine 20mg\/120mg/, /^Milo Chocolate Malt Drink 400g/, /^Eva Table Water 75cl/,
    /^Dettol Antiseptic Liquid 250ml/, /^Pampers Premium Care Diapers, Size 3/, /^Durex Condoms/, /^Always Ultra Sanitary Pads/,
    /^Gold Circle Condoms/, /^Paracetamol 120mg\/5ml/,
  ];
  const picks: Record<string, string[]> = {};
  for (const branch of data.branches) {
    const stockByProduct = data.index.batchesByBranch.get(branch.id);
    const inStock = (p: Product) => stockByProduct?.get(p.id)?.some((b) => b.units > 0) ?? false;
    const onSale = (p: Product) => p.status === "active" && p.packs[0]?.priceKobo != null;
    const everyday = wanted
      .map((pattern) => data.products.find((p) => pattern.test(`${p.genericName} ${p.strength} ${p.form}`) && onSale(p) && inStock(p)))
      .filter((p): p is Product => Boolean(p))
      .slice(0, 13);
    const frontShop = data.products.filter((p) => p.department !== "medicines" && onSale(p) && !inStock(p));
    const runOut = frontShop.find((p) => p.department === "cosmetics") ?? frontShop[0];
    picks[branch.id] = [...everyday, ...(runOut ? [runOut] : [])].map((p) => p.id);
  }
  return picks;
}

function buildPrescriptions(data: DemoData, today: string): PrescriptionToPay[] {
  const pomInStock = data.products.filter(
    (p) =>
      p.schedule === "pom" &&
      p.status === "active" &&
      p.packs[0]?.priceKobo != null &&
      (data.index.batchesByBranch.get("br_ikeja")?.get(p.id)?.some((b) => b.units >= p.packs[0]!.units) ?? false),
  );
  const patients = data.patients.filter((p) => p.branchId === "br_ikeja" && !p.isChild).slice(0, 3);
  return patients.map((patient, i) => {
    const chosen = [pomInStock[(i * 37) % pomInStock.length], pomInStock[(i * 53 + 11) % pomInStock.length]].filter(
      (p): p is Product => Boolean(p),
    );
    const lines = chosen.slice(0, i === 0 ? 2 : 1).map((product, j) => {
      const pack = product.packs[0]!;
      const batch = data.index.batchesByBranch.get("br_ikeja")?.get(product.id)?.[0];
      const packs = j + 1;
      return {
        lineId: `rxl_${i + 1}_${j + 1}`,
        name: `${product.genericName} ${product.strength} ${product.form.toLowerCase()}`,
        packName: pack.name,
        packUnits: pack.units,
        batchNumber: batch?.batchNumber ?? "",
        packs,
        unitPriceKobo: pack.priceKobo ?? 0,
        totalKobo: (pack.priceKobo ?? 0) * packs,
      };
    });
    const checkedAt = lagosTime(today, 9 + i, 20);
    return {
      prescriptionId: `rx_${i + 1}`,
      number: `RX-IG-${String(3051 + i)}`,
      branchId: "br_ikeja",
      patient: { id: patient.recordId, number: patient.id, name: patient.name },
      lines,
      totalKobo: lines.reduce((sum, l) => sum + l.totalKobo, 0),
      checkedBy: { name: "Pharm. Adebayo Ogunleye" },
      checkedAt,
      signOff: { by: { name: "Pharm. Adebayo Ogunleye" }, at: checkedAt },
    };
  });
}

/**
 * Over-the-counter products that a counter at Ikeja can sell by name: priced, with a name no
 * other product shares, and with enough unexpired stock there for `packs` packs.
 */
function sellableAtIkeja(data: DemoData, today: string, packs: number): Product[] {
  const nameOf = (p: Product) => `${p.genericName} ${p.strength}`.trim().toLowerCase();
  const named = new Map<string, number>();
  for (const p of data.products) named.set(nameOf(p), (named.get(nameOf(p)) ?? 0) + 1);
  const unitsAtIkeja = (p: Product) =>
    (data.index.batchesByBranch.get("br_ikeja")?.get(p.id) ?? []).filter((b) => b.expiresOn > today).reduce((s, b) => s + b.units, 0);
  return data.products.filter(
    (p) =>
      p.schedule === "otc" && p.status === "active" && !p.detailsToFinish && p.packs[0]?.priceKobo != null && p.packs[0].canSell &&
      named.get(nameOf(p)) === 1 && unitsAtIkeja(p) >= packs * p.packs[0].units,
  );
}

function buildTransfers(data: DemoData, today: string) {
  const otc = sellableAtIkeja(data, today, 6);
  const item = (p: Product | undefined, packs: number) =>
    p ? [{ productId: p.id, packId: p.packs[0]!.id, name: `${p.genericName} ${p.strength}`.trim(), packs }] : [];
  return [
    { id: "to_1042", number: "TO-1042", fromBranchId: "br_lekki", toBranchId: "br_ikeja", status: "received" as const,
      items: [...item(otc[5], 2), ...item(otc[9], 1)] },
    { id: "to_1043", number: "TO-1043", fromBranchId: "br_isolo", toBranchId: "br_ikeja", status: "in_transit" as const,
      items: item(otc[13], 6) },
    { id: "to_1039", number: "TO-1039", fromBranchId: "br_lekki", toBranchId: "br_ikeja", status: "collected" as const,
      items: item(otc[3], 1) },
  ];
}

/**
 * Items held for customers: two that Lekki referred to Ikeja, waiting at Ikeja's counter, and
 * one that Ikeja referred to Lekki this morning ("Sent to Branches" at Ikeja).
 */
function buildCustomerHolds(data: DemoData, today: string, now: Date): CustomerHold[] {
  const otc = sellableAtIkeja(data, today, 3);
  const lekkiStock = (p: Product) => data.index.batchesByBranch.get("br_lekki")?.get(p.id)?.find((b) => b.expiresOn > today && b.units >= 2 * p.packs[0]!.units);
  const made = new Date(now.getTime() - 5 * 60_000).toISOString();
  const hold = (id: string, number: string, product: Product | undefined, qty: number, fromBranchId: string, toBranchId: string): CustomerHold[] => {
    const pack = product?.packs[0];
    const batch = product && (fromBranchId === "br_ikeja" ? data.index.batchesByBranch.get("br_ikeja")?.get(product.id)?.find((b) => b.expiresOn > today && b.units >= qty * pack!.units) : lekkiStock(product));
    if (!product || !pack || !batch) return [];
    return [{
      id, number, productId: product.id, packId: pack.id, qty, fromBranchId, toBranchId, createdById: toBranchId === "br_ikeja" ? "usr_chiamaka" : "usr_tunde",
      createdAt: made, undoUntil: new Date(now.getTime() - 3 * 60_000).toISOString(), status: "held",
      batches: [{ batchId: batch.id, locationId: batch.locationId, packs: qty }],
    }];
  };
  return [
    ...hold("hold_seed_1", "SH-IG-0001", otc[7], 2, "br_ikeja", "br_lekki"),
    ...hold("hold_seed_2", "SH-IG-0002", otc[15], 1, "br_ikeja", "br_lekki"),
    ...hold("hold_seed_3", "SH-LP-0001", otc.find((p) => lekkiStock(p)), 2, "br_lekki", "br_ikeja"),
  ];
}

/** Two sales put aside at Ikeja: a walk-in's, and a known customer's with a discount. */
function buildHeldSales(data: DemoData, now: Date): HeldSale[] {
  const sellable = (p: Product) => p.status === "active" && p.schedule === "otc" && p.packs[0]?.priceKobo != null;
  const paracetamol = data.products.find((p) => p.genericName === "Paracetamol" && sellable(p));
  // Counter goods of two departments where the catalogue has them (a small one has only groceries).
  const goods = data.products.filter((p) => p.department !== "medicines" && sellable(p));
  const grocery = goods.find((p) => p.department === "groceries") ?? goods[0];
  const cosmetic = goods.find((p) => p.department === "cosmetics") ?? goods.find((p) => p !== grocery);
  const customer = data.patients.filter((p) => p.branchId === "br_ikeja").at(-1);
  const line = (product: Product, qty: number): HeldCart["lines"][number] => {
    const pack = product.packs[0]!;
    return {
      productId: product.id, packId: pack.id, name: productName(product), packName: pack.name, packUnits: pack.units,
      unitPriceKobo: pack.priceKobo!, qty, batch: null, department: product.department,
      ...(product.brand ? { brand: product.brand } : {}),
    };
  };
  const held = (id: string, cart: HeldCart, heldById: string, tillId: string, minutesAgo: number, patientId?: string): HeldSale => ({
    id, branchId: "br_ikeja", cart, heldById, tillId, heldAt: new Date(now.getTime() - minutesAgo * 60_000).toISOString(),
    ...(patientId ? { patientId } : {}), ...heldSummary(cart),
  });
  const sales: HeldSale[] = [];
  if (paracetamol) sales.push(held("held_1", { lines: [line(paracetamol, 2)] }, "usr_tunde", "till_ig1", 25));
  if (cosmetic && grocery && customer) {
    const cart: HeldCart = { lines: [line(cosmetic, 1), line(grocery, 3)], discount: { kind: "percent", value: 5 } };
    sales.push(held("held_2", cart, "usr_chiamaka", "till_igfc", 70, customer.id));
  }
  return sales;
}

export { DEMO_PASSWORD, STAFF };
