// Builds the price list: products with packs, prices and barcodes from the medicine and goods
// templates. Deterministic for a given seed; the count decides how many of the possible products
// are kept (the well-known brands always are).
import type { Department, Pack, Product, Schedule } from "../backend/model.ts";
import { GOODS, type GoodsTemplate } from "./goods.ts";
import { GENERIC_MAKERS, MEDICINES, ORIGINATORS, type Maker, type MedicineTemplate } from "./medicines.ts";
import { Prng } from "./prng.ts";

/** What the stock generator needs to know about a product beyond the product itself. */
export interface ProductTraits {
  makerCode: string;
  cold: boolean;
  noExpiry: boolean;
}

export interface Catalogue {
  products: Product[];
  traits: Map<string, ProductTraits>;
}

interface Candidate {
  featured: boolean;
  genericName: string;
  brand?: string;
  strength: string;
  form: string;
  schedule: Schedule;
  department: Department;
  maker: Maker;
  /** Price in naira of the counted pack, before the maker's premium. */
  priceNaira: number;
  /** The maker's price factor applies to medicines; front-shop goods carry shelf prices already. */
  premium: number;
  packPlan: PackPlan[];
  cold: boolean;
  noExpiry: boolean;
}

interface PackPlan {
  name: string;
  units: number;
  canSell: boolean;
  /** Price of this pack relative to the counted pack. */
  priceFactor: number;
  barcode: boolean;
}

const SOLID_FORMS = /tablet|capsule|caplet|pessary/i;
const LIQUID_FORMS = /syrup|suspension|linctus|mixture|lotion|emulsion|drops|spray|shampoo/i;
const TUBE_FORMS = /cream|ointment|gel/i;

export function buildCatalogue(count: number, seed: number, seededAt: number): Catalogue {
  const prng = new Prng(seed);
  const candidates = [...medicineCandidates(), ...goodsCandidates()];
  const featured = candidates.filter((c) => c.featured);
  const others = prng.shuffle(candidates.filter((c) => !c.featured));
  const chosen = [...featured, ...others].slice(0, Math.max(count, 0));
  const byText = new Intl.Collator("en").compare;
  const byNumber = new Intl.Collator("en", { numeric: true }).compare;
  chosen.sort(
    (a, b) =>
      byText(a.genericName, b.genericName) ||
      byNumber(a.strength, b.strength) ||
      byText(a.form, b.form) ||
      byText(a.brand ?? "", b.brand ?? ""),
  );
  const barcodes = new BarcodeMaker();
  const traits = new Map<string, ProductTraits>();
  const products = chosen.map((candidate, i) => {
    const id = `prd_${String(i + 1).padStart(5, "0")}`;
    traits.set(id, { makerCode: candidate.maker.code, cold: candidate.cold, noExpiry: candidate.noExpiry });
    return makeProduct(id, candidate, prng, barcodes, seededAt);
  });
  return { products, traits };
}

/** How many products the templates can give; the large benchmark list must fit in it. */
export function catalogueCapacity(): number {
  return medicineCandidates().length + goodsCandidates().length;
}

function medicineCandidates(): Candidate[] {
  const candidates: Candidate[] = [];
  for (const template of MEDICINES) {
    template.strengths.forEach((strength, strengthIndex) => {
      for (const form of template.forms) {
        const base = {
          genericName: template.generic,
          strength,
          form,
          schedule: template.schedule,
          department: "medicines" as const,
          priceNaira: template.priceNaira * (1 + 0.35 * strengthIndex),
          packPlan: medicinePacks(template, form),
          cold: template.cold ?? false,
          noExpiry: false,
        };
        const brandMakers = new Set<string>();
        for (const [brand, makerName] of template.brands ?? []) {
          brandMakers.add(makerName);
          const maker = makerFor(makerName);
          candidates.push({ ...base, featured: true, brand, maker, premium: maker.premium });
        }
        for (const maker of [...GENERIC_MAKERS, ...ORIGINATORS]) {
          if (brandMakers.has(maker.name)) continue;
          candidates.push({ ...base, featured: false, brand: maker.name, maker, premium: maker.premium });
        }
      }
    });
  }
  return candidates;
}

function medicinePacks(template: MedicineTemplate, form: string): PackPlan[] {
  if (SOLID_FORMS.test(form)) {
    const n = template.stripOf ?? 10;
    const unitName = form.split(" ").pop() ?? form;
    const unit = { name: capitalise(unitName), units: 1, barcode: false };
    if (n === 1) {
      return [
        { ...unit, canSell: true, priceFactor: 1 },
        { name: "Box of 10", units: 10, canSell: true, priceFactor: 9.5, barcode: true },
      ];
    }
    const boxOf = n >= 20 ? n * 3 : n * 10;
    return [
      { name: `Strip of ${n}`, units: n, canSell: true, priceFactor: 1, barcode: true },
      { ...unit, canSell: template.schedule === "otc", priceFactor: 1.15 / n },
      { name: `Box of ${boxOf}`, units: boxOf, canSell: true, priceFactor: (boxOf / n) * 0.93, barcode: true },
    ];
  }
  if (LIQUID_FORMS.test(form)) {
    return [
      { name: "Bottle", units: 1, canSell: true, priceFactor: 1, barcode: true },
      { name: "Carton of 12", units: 12, canSell: true, priceFactor: 11.2, barcode: true },
    ];
  }
  if (TUBE_FORMS.test(form)) return [{ name: "Tube", units: 1, canSell: true, priceFactor: 1, barcode: true }];
  if (/injection|ampoule/i.test(form)) {
    return [
      { name: "Ampoule", units: 1, canSell: true, priceFactor: 1, barcode: false },
      { name: "Box of 10", units: 10, canSell: true, priceFactor: 9.5, barcode: true },
    ];
  }
  if (/infusion/i.test(form)) {
    return [
      { name: "Bottle", units: 1, canSell: true, priceFactor: 1, barcode: true },
      { name: "Carton of 20", units: 20, canSell: true, priceFactor: 18.5, barcode: true },
    ];
  }
  if (/sachet/i.test(form)) {
    return [
      { name: "Sachet", units: 1, canSell: true, priceFactor: 1, barcode: true },
      { name: "Box of 20", units: 20, canSell: true, priceFactor: 18.5, barcode: true },
    ];
  }
  return [{ name: capitalise(form), units: 1, canSell: true, priceFactor: 1, barcode: true }];
}

function goodsCandidates(): Candidate[] {
  const candidates: Candidate[] = [];
  for (const template of GOODS) {
    const variants = template.variants ?? [undefined];
    variants.forEach((variant, variantIndex) => {
      template.sizes.forEach(([size, priceNaira], sizeIndex) => {
        candidates.push({
          // The first size of the first variant is on every shelf; the rest fill the list.
          featured: variantIndex === 0 || sizeIndex === 0,
          genericName: variant ? `${template.name}, ${variant}` : template.name,
          brand: template.brand,
          strength: size,
          form: template.form,
          schedule: "otc",
          department: template.department,
          maker: makerFor(template.brand),
          priceNaira,
          premium: 1,
          packPlan: goodsPacks(template),
          cold: false,
          noExpiry: template.noExpiry ?? false,
        });
      });
    });
  }
  return candidates;
}

function goodsPacks(template: GoodsTemplate): PackPlan[] {
  const packs: PackPlan[] = [{ name: template.form, units: 1, canSell: true, priceFactor: 1, barcode: true }];
  if (template.cartonOf) {
    packs.push({
      name: `Carton of ${template.cartonOf}`,
      units: template.cartonOf,
      canSell: true,
      priceFactor: template.cartonOf * 0.92,
      barcode: true,
    });
  }
  return packs;
}

function makeProduct(id: string, c: Candidate, prng: Prng, barcodes: BarcodeMaker, seededAt: number): Product {
  const jitter = 0.9 + prng.next() * 0.25;
  const countPackNaira = roundNaira(c.priceNaira * c.premium * jitter);
  const packs: Pack[] = c.packPlan.map((plan, i) => ({
    id: `${id}_pk${i + 1}`,
    name: plan.name,
    units: plan.units,
    canSell: plan.canSell,
    priceKobo: plan.canSell ? roundNaira(countPackNaira * plan.priceFactor) * 100 : null,
    ...(plan.barcode ? { gtin: barcodes.next(c.maker.gtinPrefix) } : {}),
  }));
  return {
    id,
    genericName: c.genericName,
    ...(c.brand && c.brand !== c.genericName ? { brand: c.brand } : {}),
    strength: c.strength,
    form: c.form,
    schedule: c.schedule,
    department: c.department,
    status: !c.featured && prng.chance(0.015) ? "discontinued" : "active",
    detailsToFinish: false,
    countPackId: packs[0]!.id,
    packs,
    taxRateBp: c.department === "cosmetics" || c.department === "household" ? 750 : 0,
    updatedAt: seededAt,
  };
}

/** Shelf prices end in 0 or 50 naira. */
function roundNaira(naira: number): number {
  return Math.max(50, Math.round(naira / 50) * 50);
}

function capitalise(text: string): string {
  return text.charAt(0).toUpperCase() + text.slice(1);
}

const makersByName = new Map([...GENERIC_MAKERS, ...ORIGINATORS].map((m) => [m.name, m]));

/** Brands and makers outside the two lists get a stable code and barcode prefix of their own. */
function makerFor(name: string): Maker {
  const known = makersByName.get(name);
  if (known) return known;
  let hash = 0;
  for (const ch of name) hash = (hash * 31 + ch.charCodeAt(0)) % 1000;
  const code = name.replace(/[^A-Za-z]/g, "").slice(0, 3).toUpperCase().padEnd(3, "X");
  const maker = { name, code, gtinPrefix: `6158${String(hash).padStart(3, "0")}`, premium: 1.6 };
  makersByName.set(name, maker);
  return maker;
}

/** EAN-13 numbers: a 7-digit company prefix, a 5-digit item number and the check digit. */
class BarcodeMaker {
  private readonly nextItem = new Map<string, number>();

  next(prefix: string): string {
    const item = this.nextItem.get(prefix) ?? 1;
    this.nextItem.set(prefix, item + 1);
    const digits = `${prefix}${String(item).padStart(5, "0")}`;
    return digits + checkDigit(digits);
  }
}

export function checkDigit(digits: string): number {
  let sum = 0;
  for (let i = 0; i < digits.length; i++) {
    const weight = (digits.length - i) % 2 === 1 ? 3 : 1;
    sum += Number(digits[i]) * weight;
  }
  return (10 - (sum % 10)) % 10;
}
