// While no branch of the business is live: the set-up steps left, who acts on each, and whom to ask.
import { useQuery } from "@tanstack/react-query";
import { useState } from "react";
import { onboardingQuery } from "../../lib/api/queries/dashboard";
import type { OnboardingStep, Session } from "../../lib/api/types";
import { LoadErrorPanel } from "../../lib/connectivity/LoadErrorPanel";
import { firstName } from "../../lib/format/greeting";

/** The owner side of steps that the platform operator works on (reviews, bookings). */
export const operatorSide = "platform";

const numberWords = ["", "One", "Two", "Three", "Four", "Five", "Six", "Seven", "Eight"];

const isDone = (step: OnboardingStep) => step.status === "done";
const isBooked = (step: OnboardingStep) => step.status === "booked";
const isPersons = (step: OnboardingStep) => !isDone(step) && !isBooked(step) && step.owner?.side !== operatorSide;

export function actionLine(count: number): string {
  const lead =
    count === 0
      ? "No action required."
      : `${count <= 8 ? numberWords[count] : count} ${count === 1 ? "step requires" : "steps require"} your action.`;
  return `${lead} Quorvia activates the branch for sales once every step except Payment is complete; Payment is needed only on a paid plan.`;
}

function stepButton(step: OnboardingStep): { label: string; href: string } | null {
  switch (step.key) {
    case "payment":
    case "plan":
      return step.status === "in_progress"
        ? { label: "Open Plan and Billing", href: "/settings/plan" }
        : { label: "Choose a Paid Plan", href: "/settings/plan" };
    case "import":
    case "data_import":
      return { label: "Import Data", href: "/settings/import" };
    case "branches":
    case "staff":
    case "branches_staff":
      return { label: "Add Branches and Staff", href: "/settings/business" };
    case "documents":
    case "licence":
    case "premises_licence":
      return { label: "Upload Document", href: "/settings/business" };
    default:
      return null;
  }
}

const dayText = (date: string) =>
  new Intl.DateTimeFormat("en-GB", { weekday: "long", day: "numeric", month: "long", timeZone: "UTC" }).format(new Date(`${date.slice(0, 10)}T12:00:00Z`));

const initialsOf = (name: string) =>
  name
    .split(/\s+/)
    .filter(Boolean)
    .map((word) => word[0]!.toUpperCase())
    .slice(0, 2)
    .join("");

export function GettingStarted({ session }: { session: Session }) {
  const onboarding = useQuery(onboardingQuery());
  const [showDone, setShowDone] = useState(false);
  const data = onboarding.data;
  const branchName = session.branch?.name;
  const branchPart = branchName ? (/\bbranch$/i.test(branchName) ? branchName : `${branchName} branch`) : "";

  const steps = data?.items ?? [];
  const open = steps.filter((step) => !isDone(step));
  const done = steps.filter(isDone);
  const contact = data?.contact ?? null;

  return (
    <div className="dashboard">
      <header className="page-head">
        <div>
          <h1>Getting started</h1>
          <p className="muted">{[data?.name, branchPart, "not live yet"].filter(Boolean).join(" · ")}</p>
        </div>
      </header>
      <div className="setup-columns">
        <section className="tile" aria-labelledby="setup-heading">
          <h2 id="setup-heading" className="setup-title">
            Finish setting up to go live
          </h2>
          {onboarding.isError ? (
            <LoadErrorPanel error={onboarding.error} onRetry={() => void onboarding.refetch()} />
          ) : !data ? (
            <div className="placeholder-block" aria-busy="true" />
          ) : (
            <>
              <p className="muted">
                {data.done} of {data.total} done
              </p>
              <div
                className="progress"
                role="progressbar"
                aria-label="Set-up progress"
                aria-valuemin={0}
                aria-valuemax={data.total}
                aria-valuenow={data.done}
              >
                <span style={{ width: `${data.total ? Math.round((100 * data.done) / data.total) : 0}%` }} />
              </div>
              <p className="small">{actionLine(steps.filter(isPersons).length)}</p>
              <ul className="step-list">
                {open.map((step) => (
                  <StepRow key={step.key} step={step} contactName={contact?.name} />
                ))}
                {showDone && done.map((step) => <StepRow key={step.key} step={step} />)}
              </ul>
              {done.length > 0 && (
                <button type="button" className="button quiet small" onClick={() => setShowDone(!showDone)}>
                  {showDone ? `Hide ${done.length} Completed Steps` : `Show ${done.length} Completed Steps`}
                </button>
              )}
            </>
          )}
        </section>
        <aside className="setup-side">
          <section className="tile">
            <h2>Your onboarding contact</h2>
            {contact ? (
              <div className="contact">
                <span className="initials" aria-hidden="true">
                  {initialsOf(contact.name)}
                </span>
                <div>
                  <strong>{contact.name}</strong>
                  <div className="muted small">{[contact.title, contact.hours].filter(Boolean).join(" · ")}</div>
                  <a
                    className="button small contact-mail"
                    href={`mailto:${encodeURIComponent(contact.email)}?subject=${encodeURIComponent(`${data?.name ?? ""} · Quorvia setup`)}`}
                  >
                    Message {firstName(contact.name)}
                  </a>
                </div>
              </div>
            ) : (
              <p className="muted">Onboarding contact not yet assigned.</p>
            )}
          </section>
          <section className="tile">
            <h2>Next steps</h2>
            <ul className="link-list">
              <li>
                <a href="/settings/staff">Invite your staff</a>
              </li>
              <li>
                <a href="/settings/storage">Set up fridges and storage areas</a>
              </li>
              <li>
                <a href="/suppliers">Add your suppliers</a>
              </li>
            </ul>
          </section>
          <p className="muted small">Sales and stock figures appear here once {branchName ?? "your pharmacy"} is live.</p>
        </aside>
      </div>
    </div>
  );
}

function StepRow({ step, contactName }: { step: OnboardingStep; contactName?: string }) {
  const persons = isPersons(step);
  const pill = isDone(step)
    ? { word: "Done", tone: "success" }
    : isBooked(step)
      ? { word: "Booked", tone: "" }
      : persons
        ? { word: "Action required", tone: "warning" }
        : { word: "Under review", tone: "" };
  const who = isDone(step)
    ? step.detail ?? ""
    : isBooked(step)
      ? step.dueOn
        ? dayText(step.dueOn)
        : step.detail ?? ""
      : persons
        ? ["You", step.detail].filter(Boolean).join(" · ")
        : [step.owner?.name || contactName, step.detail].filter(Boolean).join(" · ");
  const button = persons ? stepButton(step) : null;
  return (
    <li className="step">
      <div className="step-text">
        <div className="step-title">
          <strong>{step.label}</strong> <span className={`pill ${pill.tone}`}>{pill.word}</span>
        </div>
        {who && <div className="muted small">{who}</div>}
      </div>
      {button && (
        <a className="button small" href={button.href}>
          {button.label}
        </a>
      )}
    </li>
  );
}
