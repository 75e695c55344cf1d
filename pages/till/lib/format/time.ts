// How people see times: 24-hour, British conventions; in the Lagos zone where a zone is given.

/** "14:05" in the PC's local time, or in `timeZone` when given. */
export function formatClock(time: Date | number, timeZone?: string): string {
  return new Intl.DateTimeFormat("en-GB", { hour: "2-digit", minute: "2-digit", hourCycle: "h23", timeZone }).format(time);
}
