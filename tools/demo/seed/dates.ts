// Calendar helpers for seed data. The demo pharmacy is in Lagos, so "today" is Lagos's date.

export function lagosDate(at: Date): string {
  return new Intl.DateTimeFormat("en-CA", { timeZone: "Africa/Lagos", year: "numeric", month: "2-digit", day: "2-digit" }).format(at);
}

export function addDays(date: string, days: number): string {
  const at = new Date(`${date}T00:00:00Z`);
  at.setUTCDate(at.getUTCDate() + days);
  return at.toISOString().slice(0, 10);
}

/** An ISO time at a Lagos wall-clock time (Lagos is UTC+1 all year, with no summer time). */
export function lagosTime(date: string, hour: number, minute: number): string {
  return new Date(Date.UTC(
    Number(date.slice(0, 4)), Number(date.slice(5, 7)) - 1, Number(date.slice(8, 10)), hour - 1, minute,
  )).toISOString();
}

export const NO_EXPIRY = "2999-12-31";
