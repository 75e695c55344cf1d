// Readers for untrusted JSON input. Each one either returns a value of the promised type or throws
// a `validation_failed` answer naming the field, so handlers never meet a surprise shape.
import { ApiFailure, invalid } from "./errors.ts";

export type Json = Record<string, unknown>;

export function isObject(value: unknown): value is Json {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

export function objectBody(value: unknown): Json {
  if (value === undefined) return {};
  if (!isObject(value)) {
    throw new ApiFailure(400, "bad_request", "The request body must be a JSON object.");
  }
  return value;
}

export function asObject(value: unknown, field: string): Json {
  if (!isObject(value)) throw invalid(field, "must be an object.");
  return value;
}

interface TextRules {
  max?: number;
  min?: number;
}

export function text(obj: Json, key: string, rules: TextRules = {}, field = key): string {
  const value = obj[key];
  if (typeof value !== "string") throw invalid(field, "is required.");
  const trimmed = value.trim();
  if (trimmed.length < (rules.min ?? 1)) {
    throw invalid(field, rules.min ? `needs at least ${rules.min} characters.` : "is required.");
  }
  if (trimmed.length > (rules.max ?? 200)) throw invalid(field, `is too long.`);
  return trimmed;
}

export function optionalText(obj: Json, key: string, rules: TextRules = {}, field = key): string | undefined {
  const value = obj[key];
  if (value === undefined || value === null || value === "") return undefined;
  return text(obj, key, rules, field);
}

export function integer(obj: Json, key: string, min: number, max: number, field = key): number {
  const value = obj[key];
  if (typeof value !== "number" || !Number.isInteger(value)) throw invalid(field, "must be a whole number.");
  if (value < min || value > max) throw invalid(field, `must be between ${min} and ${max}.`);
  return value;
}

export function optionalInteger(obj: Json, key: string, min: number, max: number, field = key): number | undefined {
  const value = obj[key];
  if (value === undefined || value === null) return undefined;
  return integer(obj, key, min, max, field);
}

export function optionalNumber(obj: Json, key: string, min: number, max: number, field = key): number | undefined {
  const value = obj[key];
  if (value === undefined || value === null) return undefined;
  if (typeof value !== "number" || !Number.isFinite(value)) throw invalid(field, "must be a number.");
  if (value < min || value > max) throw invalid(field, `must be between ${min} and ${max}.`);
  return value;
}

export function optionalBoolean(obj: Json, key: string, field = key): boolean | undefined {
  const value = obj[key];
  if (value === undefined || value === null) return undefined;
  if (typeof value !== "boolean") throw invalid(field, "must be true or false.");
  return value;
}

export function oneOf<T extends string>(obj: Json, key: string, allowed: readonly T[], field = key): T {
  const value = obj[key];
  if (typeof value !== "string" || !(allowed as readonly string[]).includes(value)) {
    throw invalid(field, `must be one of ${allowed.map((a) => `"${a}"`).join(", ")}.`);
  }
  return value as T;
}

export function list(obj: Json, key: string, min: number, max: number, field = key): unknown[] {
  const value = obj[key];
  if (!Array.isArray(value)) throw invalid(field, "must be a list.");
  if (value.length < min) throw invalid(field, min === 1 ? "must not be empty." : `needs at least ${min} entries.`);
  if (value.length > max) throw invalid(field, `has more than ${max} entries.`);
  return value;
}

/** An ISO 8601 time text, as the pages send it (`new Date().toISOString()`). */
export function isoTime(obj: Json, key: string, field = key): string {
  const value = text(obj, key, { max: 40 }, field);
  if (!/^\d{4}-\d{2}-\d{2}T/.test(value) || Number.isNaN(Date.parse(value))) {
    throw invalid(field, "must be an ISO 8601 time.");
  }
  return value;
}

export function queryText(query: URLSearchParams, key: string, max = 200): string {
  const value = (query.get(key) ?? "").trim();
  if (value.length > max) throw invalid(key, "is too long.");
  return value;
}

export function queryInteger(query: URLSearchParams, key: string, fallback: number, min: number, max: number): number {
  const raw = query.get(key);
  if (raw === null || raw === "") return fallback;
  if (!/^\d+$/.test(raw)) throw invalid(key, "must be a whole number.");
  return Math.min(max, Math.max(min, Number(raw)));
}
