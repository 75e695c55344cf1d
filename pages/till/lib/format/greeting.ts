// How the branch choice and the dashboard greet a person: by the PC's clock and first name.

/** "Good Morning" before 12:00, "Good Afternoon" before 17:00, then "Good Evening". */
export function greeting(now: Date = new Date()): string {
  const hour = now.getHours();
  if (hour < 12) return "Good Morning";
  if (hour < 17) return "Good Afternoon";
  return "Good Evening";
}

const titles = new Set(["dr", "pharm"]);

/** The first word of a name that is not a title ("Pharm. Adebayo Ogunleye" → "Adebayo"). */
export function firstName(name: string): string {
  const words = name.trim().split(/\s+/).filter(Boolean);
  const first = words.find((word) => !titles.has(word.toLowerCase().replace(/\.$/, "")));
  return first ?? words[0] ?? "";
}

/** "Good Afternoon, Adebayo". */
export function greetingFor(name: string, now?: Date): string {
  const first = firstName(name);
  return first ? `${greeting(now)}, ${first}` : greeting(now);
}
