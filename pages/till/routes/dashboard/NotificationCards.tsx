// The "To do" and "Latest updates" cards. The notification centre itself belongs to the page
// frame; these cards read its lists and ask it to open its panel through a window event.
import { useQuery } from "@tanstack/react-query";
import { notificationListQuery, notificationSummaryQuery } from "../../lib/api/queries/notifications";
import type { NotificationItem } from "../../lib/api/types";
import { LoadErrorPanel } from "../../lib/connectivity/LoadErrorPanel";

export const openNotificationsEvent = "quorvia.notifications.open";

export interface ExtraTask {
  key: string;
  title: string;
  text: string;
  urgent: boolean;
  action: { label: string; href: string };
}

const openStates = (item: NotificationItem) => item.state !== "done" && item.state !== "cancelled";

export function countText(count: number): string {
  return count >= 99 ? "99+" : String(count);
}

function openPanel(list: "todo" | "update") {
  window.dispatchEvent(new CustomEvent(openNotificationsEvent, { detail: { list } }));
}

export function ToDoCard({ extras = [] }: { extras?: ExtraTask[] }) {
  const summary = useQuery(notificationSummaryQuery());
  const tasks = useQuery(notificationListQuery("todo"));
  const open = (tasks.data?.items ?? []).filter(openStates);
  const entries = [
    ...extras.filter((extra) => extra.urgent).map((extra) => ({ kind: "extra" as const, extra })),
    ...open.map((task) => ({ kind: "task" as const, task })),
    ...extras.filter((extra) => !extra.urgent).map((extra) => ({ kind: "extra" as const, extra })),
  ].slice(0, 5);
  const count = (summary.data?.todo ?? open.length) + extras.length;
  const urgent = (summary.data?.urgent ?? 0) > 0 || extras.some((extra) => extra.urgent);

  return (
    <section className="tile" aria-labelledby="todo-heading">
      <div className="tile-head">
        <h2 id="todo-heading">To do</h2>
        {(tasks.data || extras.length > 0) && <span className={urgent ? "pill danger" : "pill"}>{countText(count)}</span>}
        <span className="spacer" />
        {open.length > 0 && (
          <button type="button" className="button quiet small" onClick={() => openPanel("todo")}>
            View All
          </button>
        )}
      </div>
      {tasks.isError && extras.length === 0 ? (
        <LoadErrorPanel error={tasks.error} onRetry={() => void tasks.refetch()} />
      ) : tasks.isPending && extras.length === 0 ? (
        <div className="placeholder-block" aria-busy="true" />
      ) : entries.length === 0 ? (
        <p className="muted">No open tasks.</p>
      ) : (
        <ul className="entry-list">
          {entries.map((entry) =>
            entry.kind === "extra" ? (
              <li key={entry.extra.key} className={entry.extra.urgent ? "entry urgent" : "entry"}>
                <div>
                  <strong>{entry.extra.title}</strong>
                  <div className="muted small">{entry.extra.text}</div>
                </div>
                <a className="button quiet small" href={entry.extra.action.href}>
                  {entry.extra.action.label}
                </a>
              </li>
            ) : (
              <li key={entry.task.id} className={entry.task.urgent ? "entry urgent" : "entry"}>
                <div>
                  <strong>{entry.task.title}</strong>
                  {entry.task.text && <div className="muted small">{entry.task.text}</div>}
                </div>
              </li>
            ),
          )}
        </ul>
      )}
      {tasks.isError && extras.length > 0 && <LoadErrorPanel error={tasks.error} onRetry={() => void tasks.refetch()} />}
    </section>
  );
}

export function UpdatesCard() {
  const updates = useQuery(notificationListQuery("update"));
  const items = (updates.data?.items ?? []).slice(0, 4);
  return (
    <section className="tile" aria-labelledby="updates-heading">
      <div className="tile-head">
        <h2 id="updates-heading">Latest updates</h2>
        <span className="spacer" />
        {items.length > 0 && (
          <button type="button" className="button quiet small" onClick={() => openPanel("update")}>
            All Updates
          </button>
        )}
      </div>
      {updates.isError ? (
        <LoadErrorPanel error={updates.error} onRetry={() => void updates.refetch()} />
      ) : updates.isPending ? (
        <div className="placeholder-block" aria-busy="true" />
      ) : items.length === 0 ? (
        <p className="muted">No updates in the last 30 days.</p>
      ) : (
        <ul className="entry-list">
          {items.map((item) => (
            <li key={item.id} className="entry">
              <div>
                <strong>{item.title}</strong>
                {item.text && <div className="muted small">{item.text}</div>}
              </div>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}
