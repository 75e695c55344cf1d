// How a typed text matches a product by name. The offline search and the demo back end both use
// it, so a till finds the same products whether or not the back end can be reached.
//
// Every word of the text must be found in one of the product's fields (generic name, brand,
// strength, form, pack names), so "para 500" or "paracetamol tab" find the tablets. Matches are
// ranked before any limit cuts the list:
//   0. the whole text inside the name or the brand, as one phrase;
//   1. every word at the start of a word of some field ("500" in "500mg", "tab" in "Tablet");
//   2. every word somewhere inside a field.
// Within a rank the catalogue's own order stands. Nothing here imports from the pages, so the
// demo back end can use it as it is.

export const NO_MATCH = -1;
const RANKS = 3;

/** A product's searchable text, lower-cased once. */
export interface ProductText {
  /**
   * Generic name, brand, strength, form and pack names, one a line, in that order: a typed text
   * holds no line break, so nothing it matches spans two fields.
   */
  fields: string;
  /** Where the fields after the name and the brand begin. */
  nameAndBrandEnd: number;
  /** Which letters and digits occur in `fields` (see `charactersIn`). */
  characters: number;
}

/** A typed text, lower-cased, as one phrase and as its words. */
export interface TypedText {
  phrase: string;
  words: string[];
  /** Which letters and digits occur in the words: a product lacking one of them cannot match. */
  characters: number;
}

interface NamedProduct {
  genericName?: unknown;
  brand?: unknown;
  strength?: unknown;
  form?: unknown;
  packs?: unknown;
}

const lower = (value: unknown) => (typeof value === "string" ? value.toLowerCase() : "");

export function productText(product: NamedProduct): ProductText {
  const nameAndBrand = `${lower(product.genericName)}\n${lower(product.brand)}\n`;
  let fields = `${nameAndBrand}${lower(product.strength)}\n${lower(product.form)}`;
  for (const pack of Array.isArray(product.packs) ? product.packs : []) fields += `\n${lower(pack?.name)}`;
  return { fields, nameAndBrandEnd: nameAndBrand.length, characters: charactersIn(fields) };
}

export function typedText(text: string): TypedText {
  const words = text.toLowerCase().split(/\s+/).filter(Boolean);
  const phrase = words.join(" ");
  return { phrase, words, characters: charactersIn(phrase) };
}

/**
 * One bit for each lower-case letter a to z and five for the digits (two digits a bit). Most
 * products lack some letter of a typed word, and this rules them out before any text is searched.
 */
function charactersIn(text: string): number {
  let bits = 0;
  for (let at = 0; at < text.length; at++) {
    const code = text.charCodeAt(at);
    if (code >= 97 && code <= 122) bits |= 1 << (code - 97);
    else if (code >= 48 && code <= 57) bits |= 1 << (26 + ((code - 48) >> 1));
  }
  return bits;
}

/** True when every product that matches `text` also matches `earlier`, so a search can narrow. */
export function narrows(text: TypedText, earlier: TypedText): boolean {
  // Each word of the earlier text then lies inside a word of this one.
  return text.phrase.includes(earlier.phrase);
}

/** How well `product` matches `text`: 0 best, up to 2, or NO_MATCH. An empty text matches all. */
export function matchRank(product: ProductText, text: TypedText): number {
  if ((product.characters & text.characters) !== text.characters) return NO_MATCH;
  // Every word is looked for first: most products lack the first one, which ends the check.
  let rank = 1;
  let firstWordAt = 0;
  for (let which = 0; which < text.words.length; which++) {
    const word = text.words[which]!;
    const at = product.fields.indexOf(word);
    if (at === -1) return NO_MATCH;
    if (which === 0) firstWordAt = at;
    if (rank === 1 && !startsAWord(product.fields, word, at)) rank = 2;
  }
  // The first place the phrase occurs tells whether it is in the name or the brand, which come
  // first; for a text of one word that is where the word was found.
  const phraseAt = text.words.length === 1 ? firstWordAt : product.fields.indexOf(text.phrase);
  return phraseAt !== -1 && phraseAt < product.nameAndBrandEnd ? 0 : rank;
}

function startsAWord(fields: string, word: string, firstAt: number): boolean {
  for (let at = firstAt; at !== -1; at = fields.indexOf(word, at + 1)) {
    if (at === 0 || !isLetterOrDigit(fields.charCodeAt(at - 1))) return true;
  }
  return false;
}

function isLetterOrDigit(code: number): boolean {
  // Letters beyond ASCII (accented names) count as letters.
  return (code >= 48 && code <= 57) || (code >= 97 && code <= 122) || (code >= 65 && code <= 90) || code > 127;
}

/**
 * The first `limit` items by rank, each rank in the order given. `rankOf` gives NO_MATCH for an
 * item left out. The walk stops early once `limit` items of the best rank are found.
 */
export function bestMatches<T>(items: Iterable<T>, rankOf: (item: T) => number, limit: number): T[] {
  const byRank: T[][] = Array.from({ length: RANKS }, () => []);
  for (const item of items) {
    const rank = rankOf(item);
    if (rank === NO_MATCH) continue;
    byRank[rank]!.push(item);
    if (rank === 0 && byRank[0]!.length >= limit) break;
  }
  return byRank.flat().slice(0, Math.max(0, limit));
}
