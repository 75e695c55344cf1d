// Where staff see the offline sales this till has waiting and has synced, and decide the stock
// conflicts that offline selling caused (the last pack sold here and elsewhere while the till was
// offline).
import "./sync.css";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useId, useState, type ReactNode } from "react";
import { actionFailedText } from "../../../lib/api/ApiError";
import { resolveClash, type SyncClash } from "../../../lib/api/operations";
import { syncClashesQuery } from "../../../lib/api/queries/syncClashes";
import { LoadErrorPanel } from "../../../lib/connectivity/LoadErrorPanel";
import { useOnline } from "../../../lib/connectivity/online";
import { formatClock } from "../../../lib/format/time";
import { SignedInFrame } from "../../../lib/frame/SignedInFrame";
import { isPending, isSaleEntry, offlineQueue, type OfflineSaleEntry, type QueueContents, type QueueState } from "../../../lib/offline/offlineQueue";
import { offlineQueueQuery } from "../../../lib/offline/queueQueries";
import { useOfflineQueueState } from "../../../lib/offline/useOfflineQueue";
import { useSession } from "../../../lib/session/SessionProvider";
import { formatNaira } from "../../../lib/money/money";
import { TillChip } from "../../../lib/frame/TillChip";
import { plural } from "../../../lib/texts/texts";

const clock = (time: string) => formatClock(new Date(time));
const itemCount = (entry: OfflineSaleEntry) => entry.summary.lines.reduce((sum, line) => sum + line.qty, 0);

export function statusLine(state: QueueState, online: boolean): string {
  if (!online) return "Offline · sales are saved on this till";
  if (state.last) {
    // A sync that stopped part-way must not read as done: what still waits is said too, as the
    // sale screen's chip says it.
    const waiting = state.pending > 0 ? ` · ${state.pending} pending sync` : "";
    return `Back online · ${plural(state.last.synced, "sale synced", "sales synced")} ${clock(state.last.at)}${waiting}`;
  }
  if (state.pending > 0) return `${state.pending} pending sync`;
  return "Back online · nothing pending";
}

interface OfflineSales {
  /** Sales the back end has not answered for, newest first. */
  waiting: OfflineSaleEntry[];
  /** Sales it has answered for, newest first. */
  synced: OfflineSaleEntry[];
  /** Keys of queue rows this PC cannot read. */
  damaged: string[];
}

function offlineSalesOf({ entries, unreadable }: QueueContents): OfflineSales {
  const sales = entries.filter(isSaleEntry).reverse();
  return { waiting: sales.filter(isPending), synced: sales.filter((entry) => !isPending(entry)), damaged: unreadable };
}

export const damagedEntryText = (key: string) => `Damaged entry ${key}: this sale could not be read on this PC`;

export function SyncClashes() {
  return (
    <SignedInFrame layout="till">
      <SyncPage />
    </SignedInFrame>
  );
}

function SyncPage() {
  const online = useOnline();
  const queue = useOfflineQueueState();
  // Re-read whenever a sync answers or the pending count moves, so both lists follow at once.
  const sales = useQuery({
    ...offlineQueueQuery(queue),
    select: offlineSalesOf,
    placeholderData: (previous) => previous,
  });
  const clashes = useQuery({ ...syncClashesQuery(), enabled: online });
  const openClashes = online && clashes.data ? clashes.data : [];
  const [resolved, setResolved] = useState<string | null>(null);

  return (
    <div className="sync-page">
      <nav aria-label="Breadcrumb" className="breadcrumb">
        <a href="/pos">Point of Sale</a> <span aria-hidden="true">/</span> <span aria-current="page">Offline Sync</span>
      </nav>
      <header className="sync-header">
        <div>
          <h1>Point of Sale</h1>
          <p className="muted">{statusLine(queue, online)}</p>
        </div>
        <div className="actions">
          <TillChip />
          {online && queue.pending > 0 && (
            <button type="button" className="button primary" disabled={queue.syncing} onClick={() => void offlineQueue.sync().catch(() => undefined)}>
              {queue.syncing ? "Syncing…" : "Sync Now"}
            </button>
          )}
          <a className="button" href="/pos">
            Back to Sale
          </a>
        </div>
      </header>

      {openClashes.length > 0 && (
        <div role="alert" className="notice warning">
          <p>
            <strong>{plural(openClashes.length, "sync conflict", "sync conflicts")}: decision required.</strong> While this till was
            offline, the last unit of a product was also sold elsewhere. Both sales are kept. Decide what happens to the stock.
          </p>
        </div>
      )}

      <section className="sync-card" aria-labelledby="waiting-heading">
        <h2 id="waiting-heading">Waiting to Sync</h2>
        {sales.data?.damaged.map((key) => (
          <p key={key} className="notice danger">
            {damagedEntryText(key)}
          </p>
        ))}
        <WaitingSales entries={sales.data?.waiting} />
      </section>

      <section className="sync-card" aria-labelledby="synced-heading">
        <h2 id="synced-heading">Offline Sales Synced</h2>
        <SyncedSales entries={sales.data?.synced} />
        <p className="muted small">
          Offline sales are numbered on this tablet and never lost. Card payments taken offline are confirmed with the bank when
          the connection returns.
        </p>
      </section>

      <section className="sync-card" aria-labelledby="conflicts-heading">
        <h2 id="conflicts-heading">Sync Conflicts</h2>
        {resolved !== null && (
          <div role="status" className="notice success">
            <p>
              <strong>Conflict resolved</strong> {resolved}
            </p>
          </div>
        )}
        {!online ? (
          <p className="muted">Sync conflicts show once the till is back online.</p>
        ) : clashes.isError ? (
          <LoadErrorPanel error={clashes.error} onRetry={() => void clashes.refetch()} />
        ) : !clashes.data ? (
          <p className="muted">Loading…</p>
        ) : clashes.data.length === 0 ? (
          <div className="panel bare">
            <h3>No sync conflicts.</h3>
            <p>Every synced sale found the stock it needed.</p>
          </div>
        ) : (
          <ul className="conflicts">
            {clashes.data.map((clash) => (
              <li key={clash.id}>
                <ConflictCard clash={clash} synced={sales.data?.synced ?? []} onResolved={setResolved} />
              </li>
            ))}
          </ul>
        )}
      </section>

      <p className="muted small">The branch manager sees every resolved sync conflict in the end-of-day summary.</p>
    </div>
  );
}

function SaleStatus({ entry }: { entry: OfflineSaleEntry }) {
  const result = entry.result!;
  if (result.status === "rejected") {
    return <span className="status danger">Refused · {result.error?.message ?? actionFailedText}</span>;
  }
  if (result.status === "clash" || result.original === "clash") return <span className="status warning">Sync conflict</span>;
  return <span className="status">Synced</span>;
}

function WaitingSales({ entries }: { entries: OfflineSaleEntry[] | undefined }) {
  if (!entries) return <p className="muted">Loading…</p>;
  if (entries.length === 0) return <p className="muted">No sale is waiting to sync.</p>;
  return (
    <SalesTable
      entries={entries}
      status={(entry) => (
        <>
          <span className="status unsent">Waiting to sync</span>{" "}
          <a className="receipt-link" href={`/pos/offline-receipt?n=${encodeURIComponent(entry.offlineNumber)}`} aria-label={`Open receipt ${entry.offlineNumber}`}>
            Open Receipt
          </a>
        </>
      )}
    />
  );
}

function SyncedSales({ entries }: { entries: OfflineSaleEntry[] | undefined }) {
  if (!entries) return <p className="muted">Loading…</p>;
  if (entries.length === 0) {
    return (
      <div className="panel bare">
        <h3>No offline sale yet.</h3>
        <p>Sales made without a connection appear here once they sync.</p>
      </div>
    );
  }
  return <SalesTable entries={entries.slice(0, 20)} status={(entry) => <SaleStatus entry={entry} />} />;
}

function SalesTable({ entries, status }: { entries: OfflineSaleEntry[]; status: (entry: OfflineSaleEntry) => ReactNode }) {
  return (
    <table className="sync-table">
      <thead>
        <tr>
          <th scope="col">Sale</th>
          <th scope="col">Time</th>
          <th scope="col" className="number">Items</th>
          <th scope="col" className="number">Total</th>
          <th scope="col">Status</th>
        </tr>
      </thead>
      <tbody>
        {entries.map((entry) => (
          <tr key={entry.clientOpId}>
            <td>
              <div className="strong">{entry.result?.receiptNumber ?? entry.offlineNumber}</div>
              {/* Once answered, the offline number stays beside the branch's; unsent, it is the only one. */}
              {entry.result && <div className="muted small">{entry.offlineNumber}</div>}
            </td>
            <td>{clock(entry.clientAt)}</td>
            <td className="number">{itemCount(entry)}</td>
            <td className="number">{formatNaira(entry.summary.totalKobo)}</td>
            <td>{status(entry)}</td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}

type Resolution = "found_stock" | "refund_customer";

const outcomes: Array<{ value: Resolution; label: string; note: string; permission: string; missing: string; done: string }> = [
  {
    value: "found_stock",
    label: "A pack was on the shelf but not in the system",
    note: "Recorded as found stock; a count is required later",
    permission: "approve_count",
    missing: " · manager required",
    done: "recorded as found stock",
  },
  {
    value: "refund_customer",
    label: "Only one pack existed",
    note: "Contact the customer to refund; the money owed is recorded",
    permission: "refund",
    missing: " · refund permission required",
    done: "refund recorded; contact the customer",
  },
];

const failureText = (error: unknown) => (error instanceof Error && error.message ? error.message : actionFailedText);

function ConflictCard({ clash, synced, onResolved }: { clash: SyncClash; synced: OfflineSaleEntry[]; onResolved: (text: string) => void }) {
  const { session } = useSession();
  const queryClient = useQueryClient();
  const name = useId();
  const [choice, setChoice] = useState<Resolution | null>(null);
  const [busy, setBusy] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const permissions = session?.permissions ?? [];
  const soldHere = synced.filter((entry) => entry.result?.saleId !== undefined && clash.saleIds.includes(entry.result.saleId));

  async function resolve() {
    if (!choice) return;
    setBusy(true);
    setFailure(null);
    try {
      await resolveClash(clash.id, { resolution: choice });
    } catch (error) {
      setFailure(failureText(error));
      setBusy(false);
      return;
    }
    onResolved(outcomes.find((option) => option.value === choice)!.done);
    // The card leaves the list once the reload no longer has the conflict.
    await queryClient.invalidateQueries({ queryKey: syncClashesQuery().queryKey });
    setBusy(false);
  }

  return (
    <article className="conflict" aria-label={clash.productName}>
      <h3>{clash.productName}</h3>
      <dl className="conflict-lines">
        <div>
          <dt>Stock before the outage</dt>
          <dd>{clash.stockBefore}</dd>
        </div>
        {soldHere.map((entry) => (
          <div key={entry.clientOpId}>
            <dt>
              Sold on this till ({entry.offlineNumber}, {clock(entry.clientAt)})
            </dt>
            <dd>{itemCount(entry)}</dd>
          </div>
        ))}
        <div>
          <dt>Sales involved</dt>
          <dd>{clash.saleIds.length}</dd>
        </div>
        <div>
          <dt>Stock now</dt>
          <dd className="danger">{clash.stockAfter}</dd>
        </div>
      </dl>
      <fieldset className="outcomes" aria-label={`Outcome for ${clash.productName}`}>
        <legend>Outcome</legend>
        {outcomes.map((option) => {
          const allowed = permissions.includes(option.permission);
          return (
            <label key={option.value} className={allowed ? "outcome" : "outcome disabled"}>
              <input
                type="radio"
                name={name}
                value={option.value}
                disabled={!allowed || busy}
                checked={choice === option.value}
                onChange={() => setChoice(option.value)}
              />
              <span>
                <span className="strong">{option.label}</span>
                <span className="muted small">
                  {option.note}
                  {allowed ? "" : option.missing}
                </span>
              </span>
            </label>
          );
        })}
      </fieldset>
      {failure !== null && (
        <div role="alert" className="notice danger">
          <p>
            <strong>Conflict not resolved</strong> {failure}
          </p>
        </div>
      )}
      <div className="actions">
        <button type="button" className="button primary" disabled={!choice || busy} aria-busy={busy} onClick={() => void resolve()}>
          {busy ? "Resolving…" : "Resolve"}
        </button>
      </div>
    </article>
  );
}
