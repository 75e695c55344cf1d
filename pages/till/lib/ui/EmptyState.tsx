import type { ReactNode } from "react";
import { PageIcon } from "./icons";

/** A centred block for a page or list with nothing to show. */
export function EmptyState({ title, children, icon }: { title: string; children?: ReactNode; icon?: ReactNode }) {
  return (
    <div className="panel">
      <div className="panel-picture">{icon ?? <PageIcon size={28} />}</div>
      <h2>{title}</h2>
      {children}
    </div>
  );
}
