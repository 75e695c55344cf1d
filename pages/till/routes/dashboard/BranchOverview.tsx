// One branch's figures for the chosen period, asked again every minute. Figures loaded earlier in
// this page stay on screen when the connection drops, marked with the time they were loaded.
import { useQuery } from "@tanstack/react-query";
import { useState } from "react";
import { overviewQuery } from "../../lib/api/queries/dashboard";
import type { BusinessOverview, OverviewPeriod, Session } from "../../lib/api/types";
import { LoadErrorPanel } from "../../lib/connectivity/LoadErrorPanel";
import { useOnline } from "../../lib/connectivity/online";
import { greetingFor } from "../../lib/format/greeting";
import { formatClock } from "../../lib/format/time";
import { formatNaira } from "../../lib/money/money";
import { ToDoCard, UpdatesCard, type ExtraTask } from "./NotificationCards";
import { TillLinks } from "./TillLinks";

export const overviewRefreshMs = 60_000;
const lagos = "Africa/Lagos";

const periods: readonly { value: OverviewPeriod; label: string }[] = [
  { value: "today", label: "Today" },
  { value: "week", label: "This week" },
  { value: "month", label: "This month" },
];

const noSalesText: Record<OverviewPeriod, string> = {
  today: "No sales yet today",
  week: "No sales yet this week",
  month: "No sales yet this month",
};

const salesOfText: Record<OverviewPeriod, string> = {
  today: "today’s sales",
  week: "this week’s sales",
  month: "this month’s sales",
};

/** A date or time from the back end; a bare date is read as midday, so no zone moves its day. */
const instant = (text: string) => new Date(/^\d{4}-\d{2}-\d{2}$/.test(text) ? `${text}T12:00:00Z` : text);

/** "▲ 12% on last Tuesday", "Same on last week", or nothing when there is nothing to compare. */
export function changeText(overview: BusinessOverview): string | null {
  const pct = overview.sales.changePct;
  if (pct === null || pct === undefined || overview.sales.kobo === 0) return null;
  const change = pct === 0 ? "Same" : pct > 0 ? `▲ ${Math.abs(pct)}%` : `▼ ${Math.abs(pct)}%`;
  const from = instant(overview.window.previousFrom);
  const against =
    overview.period === "today"
      ? `last ${new Intl.DateTimeFormat("en-GB", { weekday: "long", timeZone: lagos }).format(from)}`
      : overview.period === "week"
        ? "last week"
        : new Intl.DateTimeFormat("en-GB", { month: "long", timeZone: lagos }).format(from);
  return `${change} on ${against}`;
}

export function pendingText(prescriptions: BusinessOverview["prescriptions"]): string {
  if (!prescriptions.waiting) return "None pending";
  const minutes = prescriptions.oldestWaitingMinutes;
  if (minutes === null || minutes === undefined) return `${prescriptions.waiting} pending`;
  const oldest = minutes < 60 ? `${minutes} min` : `${Math.floor(minutes / 60)} h ${minutes % 60} min`;
  return `${prescriptions.waiting} pending · oldest ${oldest}`;
}

const healthLabels: Record<string, string> = {
  pharmacist: "Pharmacist on duty",
  fridges: "Fridges",
  cd_count: "Controlled-drug count",
  stock_counts: "Stock counts",
  licences: "Licences",
};
const toneOf = (status: string) => (["ok", "warning", "danger"].includes(status) ? (status === "ok" ? "success" : status) : "");

function extraTasks(overview: BusinessOverview | undefined): ExtraTask[] {
  if (!overview) return [];
  const noPharmacist = overview.needsALook
    .filter((look) => look.kind === "no_pharmacist")
    .map<ExtraTask>((look) => ({
      key: `no-pharmacist-${look.branch.id}`,
      title: `No pharmacist on duty at ${look.branch.name}`,
      text: look.since
        ? `Prescriptions and controlled drugs are locked there since ${formatClock(new Date(look.since), lagos)}.`
        : "Prescriptions and controlled drugs are locked there.",
      urgent: true,
      action: { label: "View Branch", href: `/dashboard?branch=${encodeURIComponent(look.branch.id)}` },
    }));
  const notLive = overview.branches
    .filter((branch) => branch.now === "not_live")
    .map<ExtraTask>((branch) => ({
      key: `not-live-${branch.id}`,
      title: `${branch.name} isn’t live yet${overview.onboarding ? `: ${overview.onboarding.done} of ${overview.onboarding.total} done` : ""}`,
      text: "",
      urgent: false,
      action: { label: "View Set-up", href: "/settings/getting-started" },
    }));
  return [...noPharmacist, ...notLive];
}

export function BranchOverview({ session }: { session: Session }) {
  const [period, setPeriod] = useState<OverviewPeriod>("today");
  const branch = session.branch!;
  const online = useOnline();
  const overview = useQuery({
    ...overviewQuery(period, branch.id),
    refetchInterval: overviewRefreshMs,
    refetchIntervalInBackground: true,
  });
  const figures = overview.data;
  const stale = figures && (!online || overview.isError);

  return (
    <div className="dashboard">
      <header className="page-head">
        <div>
          <h1>{greetingFor(session.user.name)}</h1>
          <p className="muted">
            {[figures?.businessName, branch.name, new Intl.DateTimeFormat("en-GB", { weekday: "long", day: "numeric", month: "long", timeZone: lagos }).format(new Date())]
              .filter(Boolean)
              .join(" · ")}
          </p>
        </div>
        <div role="radiogroup" aria-label="Period" className="segmented">
          {periods.map(({ value, label }) => (
            <button key={value} type="button" role="radio" aria-checked={period === value} className="segment" onClick={() => setPeriod(value)}>
              {label}
            </button>
          ))}
        </div>
        <TillLinks session={session} />
      </header>

      {stale && (
        <p className="notice warning stale-note" role="status">
          {!online ? "Offline." : "Couldn’t refresh."} Figures as of {formatClock(overview.dataUpdatedAt)}.
        </p>
      )}

      {overview.isError && !figures ? (
        <LoadErrorPanel error={overview.error} onRetry={() => void overview.refetch()} />
      ) : (
        <FigureCards overview={figures} period={period} />
      )}

      <div className="two-columns">
        <ToDoCard extras={extraTasks(figures)} />
        <UpdatesCard />
      </div>

      <section className="tile status-card" aria-labelledby="status-heading">
        <h2 id="status-heading">{branch.name} status</h2>
        {overview.isError && !figures ? (
          <LoadErrorPanel error={overview.error} onRetry={() => void overview.refetch()} />
        ) : !figures ? (
          <div aria-busy="true">
            {[0, 1, 2, 3, 4].map((n) => (
              <div key={n} className="placeholder-block short" />
            ))}
          </div>
        ) : (
          <ul className="health-list">
            {figures.health.map((entry) => (
              <li key={entry.key}>
                <a href={entry.route} className="health-row">
                  <span className="health-label">{healthLabels[entry.key] ?? entry.key}</span>
                  <span className="muted small health-detail">{entry.detail}</span>
                  <span className={`pill ${toneOf(entry.status)}`}>{entry.word}</span>
                </a>
              </li>
            ))}
          </ul>
        )}
      </section>
    </div>
  );
}

function FigureCards({ overview, period }: { overview: BusinessOverview | undefined; period: OverviewPeriod }) {
  const loading = <div className="figure">…</div>;
  const change = overview ? changeText(overview) : null;
  return (
    <div className="card-grid">
      <section className="tile">
        <h2>Sales</h2>
        {!overview ? (
          loading
        ) : overview.sales.kobo === 0 ? (
          <div className="figure quiet">{noSalesText[period]}</div>
        ) : (
          <>
            <div className="figure">{formatNaira(overview.sales.kobo)}</div>
            {change && <div className="muted small">{change}</div>}
          </>
        )}
      </section>
      <section className="tile">
        <h2>Prescriptions</h2>
        {!overview ? (
          loading
        ) : (
          <>
            <div className="figure">{overview.prescriptions.dispensed}</div>
            <div className="muted small">{pendingText(overview.prescriptions)}</div>
          </>
        )}
      </section>
      {(!overview || overview.margin) && (
        <section className="tile">
          <h2>Gross margin</h2>
          {!overview?.margin ? (
            loading
          ) : (
            <>
              <div className="figure">{overview.margin.pct === null ? "—" : `${overview.margin.pct}%`}</div>
              <div className="muted small">
                {formatNaira(overview.margin.kobo)} on {salesOfText[period]}
                {overview.margin.costMissingKobo > 0 ? ` · ${formatNaira(overview.margin.costMissingKobo)} left out, cost missing` : ""}
              </div>
            </>
          )}
        </section>
      )}
      <section className="tile">
        <h2>Cash in tills</h2>
        {!overview ? (
          loading
        ) : (
          <>
            <div className="figure">{formatNaira(overview.tills.cashKobo)}</div>
            <div className="muted small">
              {overview.tills.open > 0 ? `${overview.tills.open} ${overview.tills.open === 1 ? "till" : "tills"} open` : "No till open"}
            </div>
          </>
        )}
      </section>
    </div>
  );
}
