// The six departments of the counter with their colours. The business's sales settings may give a
// department another label or another colour of the table; anything unknown reads as "other".
import type { SalesSettings } from "../../../lib/api/types";

export interface DepartmentLook {
  key: string;
  label: string;
  /** The dot and the text. */
  ink: string;
  /** The background behind it. */
  soft: string;
}

const colours: Record<string, { ink: string; soft: string }> = {
  green: { ink: "#1f9d57", soft: "#e7f5ec" },
  orange: { ink: "#e08a1e", soft: "#fff1e0" },
  purple: { ink: "#8a4fd8", soft: "#f3ebfc" },
  pink: { ink: "#d6457a", soft: "#fbe9f0" },
  blue: { ink: "#2f6fde", soft: "#e8f0fd" },
  teal: { ink: "#1a9a9a", soft: "#e6f6f6" },
};

/** In display order. */
export const departmentTable = [
  { key: "medicines", label: "Medicines", colour: "green" },
  { key: "groceries", label: "Groceries", colour: "orange" },
  { key: "cosmetics", label: "Cosmetics and personal care", colour: "purple" },
  { key: "baby", label: "Baby and mother", colour: "pink" },
  { key: "household", label: "Household", colour: "blue" },
  { key: "other", label: "Other", colour: "teal" },
] as const;

/** Each department's label and colours, the settings' choices over the table's. */
export function departmentLooks(settings?: SalesSettings | null): Map<string, DepartmentLook> {
  const looks = new Map<string, DepartmentLook>();
  for (const row of departmentTable) {
    const set = settings?.departments?.find((department) => department.key === row.key);
    const colour = colours[String(set?.colour ?? "").toLowerCase()] ?? colours[row.colour]!;
    looks.set(row.key, { key: row.key, label: set?.label?.trim() || row.label, ...colour });
  }
  return looks;
}

export const lookOf = (looks: Map<string, DepartmentLook>, key: string) => looks.get(key) ?? looks.get("other")!;

/** The departments present among `keys`, in display order and each once. */
export function departmentsPresent(looks: Map<string, DepartmentLook>, keys: string[]): DepartmentLook[] {
  const present = new Set(keys.map((key) => lookOf(looks, key).key));
  return departmentTable.filter((row) => present.has(row.key)).map((row) => looks.get(row.key)!);
}
