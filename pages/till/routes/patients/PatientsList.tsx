// The patients of the session's branch: tabs, a search that follows the text, and pages of eight.
// Every row comes from the back end and none is kept for offline use, so offline the page shows
// the load-error panel and the sale screen sells to walk-in customers instead.
import "./patients.css";
import { keepPreviousData, useQuery } from "@tanstack/react-query";
import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { patientsQuery } from "../../lib/api/queries/patients";
import type { PatientCounts, PatientList, PatientRow } from "../../lib/api/types";
import { LoadErrorPanel } from "../../lib/connectivity/LoadErrorPanel";
import { offlineRouter } from "../../lib/connectivity/offlineRouter";
import { SignedInFrame } from "../../lib/frame/SignedInFrame";
import { formatNaira } from "../../lib/money/money";
import { EmptyState } from "../../lib/ui/EmptyState";

export const pageSize = 8;

export type Tab = "all" | "balance" | "repeat" | "hmo" | "no_hmo" | "insured";
const tabs: readonly Tab[] = ["all", "balance", "repeat", "hmo", "no_hmo", "insured"];

/** The tabs offered as buttons; "insured" is accepted from the address but has no button. */
const tabButtons: readonly { tab: Exclude<Tab, "insured">; label: string }[] = [
  { tab: "all", label: "All" },
  { tab: "balance", label: "With Balance" },
  { tab: "repeat", label: "Repeat Due" },
  { tab: "hmo", label: "With HMO" },
  { tab: "no_hmo", label: "No HMO" },
];

/** The tab and page the address asks for; anything unreadable is the first page of all patients. */
export function readListAddress(search: string): { tab: Tab; page: number } {
  const params = new URLSearchParams(search);
  const tabText = params.get("tab") ?? "";
  const tab = (tabs as readonly string[]).includes(tabText) ? (tabText as Tab) : "all";
  const pageText = params.get("page") ?? "";
  const page = /^\d+$/.test(pageText) && Number(pageText) >= 1 ? Number(pageText) : 1;
  return { tab, page };
}

/** The address for a tab and page: "all" and page 1 are left out. */
export function listAddress(tab: Tab, page: number): string {
  const params = new URLSearchParams();
  if (tab !== "all") params.set("tab", tab);
  if (page > 1) params.set("page", String(page));
  const query = params.toString();
  return `${window.location.pathname}${query ? `?${query}` : ""}`;
}

/** Page numbers for the pager: the first, the last and the neighbours of the current page. */
export function pagerItems(current: number, last: number): (number | "gap")[] {
  const items: (number | "gap")[] = [];
  for (let n = 1; n <= last; n++) {
    if (n === 1 || n === last || Math.abs(n - current) <= 1) items.push(n);
    else if (items[items.length - 1] !== "gap") items.push("gap");
  }
  return items;
}

const isMac = () => typeof navigator !== "undefined" && /Mac|iPhone|iPad/i.test(navigator.platform || navigator.userAgent);

function lastVisitText(date: string | null, now: Date): string {
  if (!date || !/^\d{4}-\d{2}-\d{2}/.test(date)) return "—";
  const day = date.slice(0, 10);
  const local = (d: Date) =>
    `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
  if (day === local(now)) return "Today";
  const yesterday = new Date(now);
  yesterday.setDate(now.getDate() - 1);
  if (day === local(yesterday)) return "Yesterday";
  return new Intl.DateTimeFormat("en-GB", { day: "numeric", month: "short", timeZone: "UTC" }).format(new Date(`${day}T12:00:00Z`));
}

function hmoText(hmo: PatientRow["hmo"]): string {
  if (!hmo) return "None";
  const name = hmo.name.replace(/\s*HMO$/i, "");
  return hmo.plan ? `${name} · ${hmo.plan}` : name;
}

function countSuffix(counts: PatientCounts | undefined, tab: Tab): string {
  if (!counts || tab === "all") return "";
  const count = counts[tab as keyof PatientCounts];
  return typeof count === "number" ? ` (${count})` : "";
}

export function PatientsList() {
  return (
    <SignedInFrame layout="standard">
      <PatientsBody />
    </SignedInFrame>
  );
}

function PatientsBody() {
  const [{ tab, page }, setPlace] = useState(() => readListAddress(window.location.search));
  const [search, setSearch] = useState("");
  const [filterNotice, setFilterNotice] = useState(false);
  const searchField = useRef<HTMLInputElement>(null);

  const list = useQuery({ ...patientsQuery({ tab, search, page, pageSize }), placeholderData: keepPreviousData });

  function go(nextTab: Tab, nextPage: number) {
    setPlace({ tab: nextTab, page: nextPage });
    // A replacement, not a new entry: tabs and pages are views of one page, and the list must not jump.
    window.history.replaceState(window.history.state, "", listAddress(nextTab, nextPage));
  }

  useEffect(() => {
    function onKey(event: globalThis.KeyboardEvent) {
      if ((event.metaKey || event.ctrlKey) && event.key.toLowerCase() === "f") {
        event.preventDefault();
        searchField.current?.focus();
      }
    }
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  const data = list.data;
  const failed = list.isError;
  const lastPage = Math.max(1, Math.ceil((data?.total ?? 0) / pageSize));

  // An address that names a page past the end (patients were removed, or a typed address) would
  // otherwise show an empty page as if the branch had no patients.
  useEffect(() => {
    if (!list.isPlaceholderData && data && data.total > 0 && page > lastPage) go(tab, lastPage);
    // `go` is left out: a new function each render, and it only moves to the page named here.
  }, [data, list.isPlaceholderData, page, lastPage, tab]);

  const subtitle = failed
    ? "Couldn’t load the patient list"
    : data
      ? `${data.counts.all.toLocaleString("en-GB")} patients at this branch`
      : "Loading…";

  return (
    <div className="patients-page">
      <header className="page-head">
        <div>
          <h1>Patients</h1>
          <p className="muted">{subtitle}</p>
        </div>
        <a className="button primary" href="/patients/new">
          Add Patient
        </a>
      </header>

      <div className="patients-tools">
        <div role="group" aria-label="Filter patients" className="segmented">
          {tabButtons.map(({ tab: value, label }) => (
            <button
              key={value}
              type="button"
              className="segment"
              aria-pressed={tab === value}
              onClick={() => go(value, 1)}
            >
              {label}
              {countSuffix(data?.counts, value)}
            </button>
          ))}
        </div>
        <div className="search-box">
          <input
            ref={searchField}
            className="input"
            type="search"
            aria-label="Search patients by name, ID or phone"
            placeholder="Search...."
            value={search}
            onChange={(event) => {
              setSearch(event.target.value);
              if (page !== 1) go(tab, 1);
            }}
          />
          <kbd className="key-cap" aria-hidden="true">
            {isMac() ? "⌘ + F" : "Ctrl + F"}
          </kbd>
        </div>
        <button type="button" className="button" onClick={() => setFilterNotice(true)}>
          Filter
        </button>
      </div>

      {filterNotice && (
        <div className="notice info" role="status">
          <strong>Filters</strong> — Not yet available.{" "}
          <button type="button" className="link-button" onClick={() => setFilterNotice(false)} aria-label="Dismiss">
            ×
          </button>
        </div>
      )}

      {failed ? (
        <LoadErrorPanel error={list.error} onRetry={() => void list.refetch()} />
      ) : (
        <PatientTable
          data={data}
          dimmed={list.isPlaceholderData}
          search={search}
          tab={tab}
          onClearSearch={() => setSearch("")}
          onShowAll={() => go("all", 1)}
        />
      )}

      {!failed && data && data.total > 0 && (
        <nav className="pager" aria-label="Pages">
          <span className="muted">
            Showing: {data.items.length} out of {data.total} results
          </span>
          <span className="spacer" />
          <button type="button" className="button" disabled={page <= 1} onClick={() => go(tab, page - 1)}>
            Prev
          </button>
          {pagerItems(page, lastPage).map((item, index) =>
            item === "gap" ? (
              <span key={`gap-${index}`} className="pager-gap">
                …
              </span>
            ) : (
              <button
                key={item}
                type="button"
                className="button page-number"
                aria-current={item === page ? "page" : undefined}
                aria-label={`Page ${item}`}
                onClick={() => go(tab, item)}
              >
                {item}
              </button>
            ),
          )}
          <button type="button" className="button" disabled={page >= lastPage} onClick={() => go(tab, page + 1)}>
            Next
          </button>
        </nav>
      )}
    </div>
  );
}

const columns = ["Patient", "Phone", "HMO", "Allergies", "Last Visit", "Active Prescriptions", "Balance"] as const;
const narrowHidden = new Set<string>(["Phone", "HMO", "Last Visit", "Active Prescriptions"]);
const cellClass = (column: string) => (narrowHidden.has(column) ? "wide-only" : undefined);

function PatientTable(props: {
  data: PatientList | undefined;
  dimmed: boolean;
  search: string;
  tab: Tab;
  onClearSearch: () => void;
  onShowAll: () => void;
}) {
  const { data, dimmed, search, tab } = props;
  if (data && data.items.length === 0 && !dimmed) {
    if (search) {
      return (
        <EmptyState title={`No patient matches “${search}”`}>
          <p>Check the spelling, or search by phone number or patient ID.</p>
          <div className="actions">
            <button type="button" className="button" onClick={props.onClearSearch}>
              Clear Search
            </button>
          </div>
        </EmptyState>
      );
    }
    if (tab !== "all") {
      return (
        <EmptyState title="No patient is in this list.">
          <p>Patients appear here when they match the tab.</p>
          <div className="actions">
            <button type="button" className="button" onClick={props.onShowAll}>
              Show All Patients
            </button>
          </div>
        </EmptyState>
      );
    }
    if (data.total === 0) {
      return (
        <EmptyState title="No patient has been created.">
          <p>Patients are added at the counter when they first buy or bring a prescription.</p>
          <div className="actions">
            <a className="button primary" href="/patients/new">
              Add Patient
            </a>
          </div>
        </EmptyState>
      );
    }
  }

  const now = new Date();
  return (
    <div className="table-card" style={dimmed ? { opacity: 0.6 } : undefined} aria-busy={dimmed || !data}>
      <table className="patients-table">
        <thead>
          <tr>
            {columns.map((column) => (
              <th key={column} scope="col" className={cellClass(column)}>
                {column}
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {data
            ? data.items.map((patient) => <PatientLine key={patient.id} patient={patient} now={now} />)
            : Array.from({ length: pageSize }, (_, row) => (
                <tr key={row} className="placeholder-row" aria-hidden="true">
                  {columns.map((column) => (
                    <td key={column} className={cellClass(column)}>
                      <span className="placeholder-bar" />
                    </td>
                  ))}
                </tr>
              ))}
        </tbody>
      </table>
    </div>
  );
}

function PatientLine({ patient, now }: { patient: PatientRow; now: Date }) {
  const open = () => offlineRouter.push(`/patients/${encodeURIComponent(patient.id)}`);
  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key === "Enter") open();
  };
  const phone = patient.phoneMasked ? (patient.isChild ? `Guardian ${patient.phoneMasked}` : patient.phoneMasked) : "—";
  return (
    <tr className="patient-row" tabIndex={0} aria-label={`Open ${patient.name}, ${patient.id}`} onClick={open} onKeyDown={onKeyDown}>
      <td>
        <div className="patient-name">{patient.name}</div>
        <div className="muted small">
          {patient.sex} · {patient.age} · {patient.id}
          {patient.isChild ? " · child" : ""}
        </div>
      </td>
      <td className="wide-only">{phone}</td>
      <td className="wide-only">{hmoText(patient.hmo)}</td>
      <td>
        {patient.allergies.length > 0 ? (
          <span className="tone-danger">{patient.allergies.join(", ")}</span>
        ) : patient.allergiesNoneKnown ? (
          "None known"
        ) : (
          <span className="tone-warning">Not asked</span>
        )}
      </td>
      <td className="wide-only">{lastVisitText(patient.lastVisit, now)}</td>
      <td className="wide-only">
        {patient.activePrescriptions}
        {patient.repeatDue ? " · repeat due" : ""}
      </td>
      <td className={patient.balance !== 0 ? "tone-warning number" : "number"}>{formatNaira(Math.round(patient.balance * 100))}</td>
    </tr>
  );
}
