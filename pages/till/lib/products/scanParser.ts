// Reads what a barcode scanner types into the search box: plain retail barcodes (EAN-8, UPC-A,
// EAN-13, GTIN-14) and GS1 element strings, bracketed or raw, with their group separators.
import type { ScanResult } from "./types";

const groupSeparator = "\u001d";
/** Scanners that cannot send the group separator are set up to type this instead. */
export const gsReplacement = "^";

const fixedLengths: Record<string, number> = { "00": 18, "01": 14, "02": 14, "11": 6, "13": 6, "15": 6, "17": 6, "20": 2 };
for (let ai = 410; ai <= 416; ai++) fixedLengths[String(ai)] = 13;

const knownIdentifiers = new Set<string>(["00", "01", "02", "10", "11", "13", "15", "17", "20", "21", "22", "30", "37"]);
const addRange = (from: number, to: number) => {
  for (let ai = from; ai <= to; ai++) knownIdentifiers.add(String(ai));
};
addRange(91, 99);
for (const ai of ["240", "241", "250", "251"]) knownIdentifiers.add(ai);
addRange(400, 403);
addRange(410, 416);
addRange(420, 426);
addRange(710, 714);
addRange(7001, 7010);
addRange(7020, 7023);
addRange(7030, 7039);
addRange(8001, 8008);
addRange(8010, 8013);
addRange(8017, 8020);
addRange(8110, 8112);
knownIdentifiers.add("8200");

const unknown = (raw: string): ScanResult => ({ gtin: null, expiry: null, batch: null, serial: null, raw, form: "unknown" });

/** A GS1 date YYMMDD as YYYY-MM-DD, or null. Day 00 means the month's last day. */
export function parseGs1Date(value: string, now: Date = new Date()): string | null {
  if (!/^\d{6}$/.test(value)) return null;
  const yy = Number(value.slice(0, 2));
  const month = Number(value.slice(2, 4));
  const day = Number(value.slice(4, 6));
  if (month < 1 || month > 12) return null;
  const thisYear = now.getFullYear();
  let year = Math.floor(thisYear / 100) * 100 + yy;
  if (year - thisYear > 49) year -= 100;
  else if (thisYear - year > 50) year += 100;
  const lastDay = new Date(Date.UTC(year, month, 0)).getUTCDate();
  if (day > lastDay) return null;
  const dd = day === 0 ? lastDay : day;
  return `${String(year).padStart(4, "0")}-${String(month).padStart(2, "0")}-${String(dd).padStart(2, "0")}`;
}

interface Elements {
  read: number;
  gtin: string | null;
  expiry: string | null;
  batch: string | null;
  serial: string | null;
}

function keep(elements: Elements, ai: string, value: string, now: Date): void {
  elements.read += 1;
  // A GTIN is kept only when it is one: 14 digits. Anything shorter was cut off and would find
  // the wrong product.
  if (ai === "01") elements.gtin = /^\d{14}$/.test(value) ? value : null;
  else if (ai === "17") elements.expiry = parseGs1Date(value, now);
  else if (ai === "10") elements.batch = value;
  else if (ai === "21") elements.serial = value;
}

function readBracketed(text: string, now: Date): Elements {
  const elements: Elements = { read: 0, gtin: null, expiry: null, batch: null, serial: null };
  const pattern = /\((\d{2,4})\)([^(]*)/g;
  for (const match of text.matchAll(pattern)) keep(elements, match[1]!, match[2]!.trim(), now);
  return elements;
}

function readElementString(text: string, now: Date): Elements {
  const elements: Elements = { read: 0, gtin: null, expiry: null, batch: null, serial: null };
  const separator = text.includes(groupSeparator) ? groupSeparator : text.includes(gsReplacement) ? gsReplacement : groupSeparator;
  let at = 0;
  while (at < text.length) {
    if (text[at] === separator) {
      at += 1;
      continue;
    }
    const ai = [2, 3, 4].map((length) => text.slice(at, at + length)).find((candidate) => knownIdentifiers.has(candidate));
    if (!ai) break;
    at += ai.length;
    const fixed = fixedLengths[ai];
    let value: string;
    if (fixed !== undefined) {
      // A fixed-length element that the text ends before its full length was cut off: it and
      // anything after it are not read.
      if (text.length - at < fixed) break;
      value = text.slice(at, at + fixed);
      at += fixed;
    } else {
      const end = text.indexOf(separator, at);
      value = end === -1 ? text.slice(at) : text.slice(at, end);
      at = end === -1 ? text.length : end;
    }
    keep(elements, ai, value, now);
  }
  return elements;
}

export function parseScan(input: string, now: Date = new Date()): ScanResult {
  const raw = input;
  const text = input.trim().replace(/^\][A-Za-z]\d/, "");
  if (text === "") return unknown(raw);
  if (/^(\d{8}|\d{12,14})$/.test(text)) {
    return { gtin: text.padStart(14, "0"), expiry: null, batch: null, serial: null, raw, form: "barcode" };
  }
  if (text.startsWith("(")) {
    const elements = readBracketed(text, now);
    if (elements.read === 0) return unknown(raw);
    const { gtin, expiry, batch, serial } = elements;
    return { gtin, expiry, batch, serial, raw, form: "gs1" };
  }
  const elements = readElementString(text, now);
  if (!elements.gtin) return unknown(raw);
  const { gtin, expiry, batch, serial } = elements;
  return { gtin, expiry, batch, serial, raw, form: "gs1" };
}

/** The barcode as the back end searches it: without leading zeros, but never below 8 digits. */
export function gtinForSearch(gtin: string): string {
  return gtin.replace(/^0+/, "").padStart(8, "0");
}
