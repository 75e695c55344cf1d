// Signing the person out: the back end first (its failure changes nothing here), then what this
// PC keeps for that person's screens, then the page's session.
import { signOut as signOutRequest } from "../api/operations";
import { tillStorage } from "../storage/tillStorage";
import { sessionStore } from "./sessionStore";

// Saved screen data of the hosted app that belongs to one signed-in person.
const personalCachePrefixes = ["head-office:", "inbox:"];

export async function signOut(reason?: string): Promise<void> {
  await signOutRequest(reason).catch(() => undefined);
  const keys = await tillStorage.keys("cache");
  const personal = keys.filter((key) => personalCachePrefixes.some((prefix) => key.startsWith(prefix)));
  await Promise.all(personal.map((key) => tillStorage.delete("cache", key)));
  sessionStore.clear();
}
