// Stands in for a till screen that this build does not have yet, inside the signed-in frame, so
// that every route of the till loads and guards its page like the finished screen will.
import { EmptyState } from "../ui/EmptyState";
import { SignedInFrame } from "./SignedInFrame";

export function ScreenPlaceholder({ title, layout = "standard" }: { title: string; layout?: "standard" | "till" }) {
  return (
    <SignedInFrame layout={layout}>
      <EmptyState title={title}>
        <p>This screen isn’t ready on this till yet.</p>
      </EmptyState>
    </SignedInFrame>
  );
}
