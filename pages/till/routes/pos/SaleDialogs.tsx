// The sale screen's dialogs: discount with manager approval, customer, clearing the sale, and the
// inert offline forms of the features that only the back end can serve.
import { useQuery } from "@tanstack/react-query";
import { useEffect, useId, useRef, useState, type ReactNode } from "react";
import { isApiError, offlineError } from "../../lib/api/ApiError";
import { requestApproval } from "../../lib/api/operations";
import { patientsQuery } from "../../lib/api/queries/patients";
import type { Discount } from "../../lib/cart";
import { LoadErrorPanel } from "../../lib/connectivity/LoadErrorPanel";
import { useOnline } from "../../lib/connectivity/online";
import { formatNaira, nairaInputText } from "../../lib/money/money";
import { tillStaffQuery } from "../../lib/offline/tillQueries";
import {
  approvalActionWords,
  firstName,
  keepNumberText,
  limitText,
  pinFailureText,
  readDiscount,
  type DiscountLimits,
} from "./saleTexts";

const focusable = "input:not([disabled]), select:not([disabled]), textarea:not([disabled]), button:not([disabled]), a[href]";

/**
 * A modal dialog of the sale screen. The keyboard starts inside it (on the field that asked for the
 * focus, else its first control, so a cashier who opened Clear lands on Keep Sale) and Escape is
 * its way out (`onEscape`: the same as its Cancel).
 */
export function Dialog({ title, children, hidden = false, onEscape }: { title: string; children: ReactNode; hidden?: boolean; onEscape?(): void }) {
  const titleId = useId();
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const dialog = box.current;
    if (hidden || !dialog || dialog.contains(document.activeElement)) return;
    (dialog.querySelector<HTMLElement>(focusable) ?? dialog).focus();
  }, [hidden]);
  return (
    <div className="backdrop" hidden={hidden}>
      <div
        ref={box}
        tabIndex={-1}
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        className="dialog sale-dialog"
        onKeyDown={(event) => {
          if (event.key !== "Escape" || !onEscape) return;
          event.preventDefault();
          event.stopPropagation();
          onEscape();
        }}
      >
        <h2 id={titleId}>{title}</h2>
        {children}
      </div>
    </div>
  );
}

export interface DiscountDialogProps {
  subtotalKobo: number;
  current?: Discount;
  limits: DiscountLimits;
  roleLabel: string;
  branchId: string;
  userId: string;
  onApply(discount: Discount): void;
  onRemove(): void;
  onClose(): void;
}

export function DiscountDialog({ subtotalKobo, current, limits, roleLabel, branchId, userId, onApply, onRemove, onClose }: DiscountDialogProps) {
  const [kind, setKind] = useState<"percent" | "amount">(current?.kind ?? "percent");
  const [text, setText] = useState(() =>
    current ? (current.kind === "amount" ? nairaInputText(current.value) : String(current.value)) : "",
  );
  const [asking, setAsking] = useState(false);
  const entry = readDiscount(kind, text, subtotalKobo, limits);
  const over = !entry.withinLimit && entry.discountKobo > 0;
  const disabled = entry.error !== null || entry.discountKobo === 0;
  const fieldId = useId();
  const apply = () => {
    if (disabled) return;
    if (over) setAsking(true);
    else onApply({ kind, value: entry.value });
  };

  return (
    <>
      <Dialog title="Apply Discount" hidden={asking} onEscape={onClose}>
        <p>The discount is on the whole sale ({formatNaira(subtotalKobo)}).</p>
        <fieldset className="segmented">
          <legend className="field-label">Discount type</legend>
          {(["percent", "amount"] as const).map((option) => (
            <label key={option} className="check">
              <input
                type="radio"
                name="discount-kind"
                checked={kind === option}
                onChange={() => {
                  setKind(option);
                  setText("");
                }}
              />
              {option === "percent" ? "Percentage" : "Fixed Amount"}
            </label>
          ))}
        </fieldset>
        <div className="field">
          <label htmlFor={fieldId}>{kind === "percent" ? "Percentage" : "Amount (₦)"}</label>
          <input
            id={fieldId}
            className="input"
            inputMode="decimal"
            autoFocus
            value={text}
            onChange={(event) => setText(keepNumberText(event.target.value))}
            onKeyDown={(event) => {
              if (event.key !== "Enter") return;
              event.preventDefault();
              apply();
            }}
          />
          {entry.error && <p className="field-error">{entry.error}</p>}
        </div>
        <dl className="sale-rows">
          <div>
            <dt>Discount</dt>
            <dd>{formatNaira(entry.discountKobo)}</dd>
          </div>
          <div>
            <dt>New total</dt>
            <dd>{formatNaira(subtotalKobo - entry.discountKobo)}</dd>
          </div>
          <div>
            <dt>Your limit as {roleLabel.toLowerCase()}</dt>
            <dd>{limitText(limits)}</dd>
          </div>
        </dl>
        {over && (
          <div className="notice warning">
            <p>This is above your limit. A manager must approve it with their PIN.</p>
          </div>
        )}
        <p className="small">Limits are set by the business in Settings. Approved discounts show on the receipt and the shift report.</p>
        <div className="actions end">
          {current ? (
            <button type="button" className="button" onClick={onRemove}>
              Remove Discount
            </button>
          ) : (
            <button type="button" className="button" onClick={onClose}>
              Cancel
            </button>
          )}
          <button
            type="button"
            className="button primary"
            disabled={disabled}
            onClick={apply}
          >
            {over ? "Ask a Manager to Approve" : `Apply ${formatNaira(entry.discountKobo)} Discount`}
          </button>
        </div>
      </Dialog>
      {asking && (
        <ManagerApprovalDialog
          action="discount"
          amountKobo={entry.discountKobo}
          branchId={branchId}
          userId={userId}
          onClose={() => setAsking(false)}
          onApproved={(approval) => onApply({ kind, value: entry.value, approvalToken: approval.approvalToken, approvedBy: approval.approvedBy })}
        />
      )}
    </>
  );
}

interface Approval {
  approvalToken: string;
  approvedBy: string;
}

export function ManagerApprovalDialog({
  action,
  amountKobo,
  branchId,
  userId,
  subjectId,
  onApproved,
  onClose,
}: {
  action: string;
  amountKobo: number;
  branchId: string;
  userId: string;
  subjectId?: string;
  onApproved(approval: Approval): void;
  onClose(): void;
}) {
  // An approval is the back end's to give: offline the dialog says so rather than list the kept staff.
  const online = useOnline();
  const staff = useQuery({ ...tillStaffQuery(branchId), enabled: online });
  const [approverId, setApproverId] = useState<string | null>(null);
  const [pin, setPin] = useState("");
  const [code, setCode] = useState("");
  const [needsCode, setNeedsCode] = useState(false);
  const [message, setMessage] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const approvers = (staff.data ?? []).filter((person) => person.id !== userId);
  const approver = approvers.find((person) => person.id === approverId);
  const ready = Boolean(approver) && /^\d{4,6}$/.test(pin) && (!needsCode || /^\d{6}$/.test(code)) && !busy;

  async function approve() {
    if (!ready || !approver) return;
    setBusy(true);
    try {
      const answer = (await requestApproval({
        action,
        amountKobo,
        subjectId,
        approverId: approver.id,
        pin,
        code: needsCode ? code : undefined,
      })) as { approvalToken?: string; approvedBy?: { name?: string } | string };
      const by = typeof answer?.approvedBy === "string" ? answer.approvedBy : (answer?.approvedBy?.name ?? approver.name);
      onApproved({ approvalToken: String(answer?.approvalToken ?? ""), approvedBy: by });
    } catch (error) {
      if (isApiError(error) && error.code === "step_up_required") {
        setNeedsCode(true);
        setMessage(error.message);
      } else {
        setMessage(pinFailureText(error));
      }
    } finally {
      // A PIN is never left in the field for a second try by someone else.
      setPin("");
      setBusy(false);
    }
  }

  return (
    <Dialog title="Manager Approval" onEscape={onClose}>
      <p>
        A manager approves {approvalActionWords[action] ?? action} of {formatNaira(amountKobo)} on this till with their PIN. You stay signed in.
      </p>
      {!online ? (
        <LoadErrorPanel error={offlineError()} />
      ) : staff.isError ? (
        <LoadErrorPanel error={staff.error} onRetry={() => void staff.refetch()} />
      ) : (
        <>
          <fieldset className="approvers">
            <legend className="field-label">Approver</legend>
            {approvers.map((person) => (
              <label key={person.id} className="check approver">
                <input type="radio" name="approver" checked={approverId === person.id} onChange={() => setApproverId(person.id)} />
                <span className="initials" aria-hidden="true">
                  {person.initials}
                </span>
                <span>
                  {person.name} <span className="muted">{person.roleLabel}</span>
                </span>
              </label>
            ))}
          </fieldset>
          {approver && <ManagerPinField managerName={approver.name} pin={pin} onPin={setPin} onEnter={() => void approve()} className="field" />}
          {needsCode && (
            <div className="field">
              <label htmlFor="approval-code">Authenticator app code</label>
              <input
                id="approval-code"
                className="input code"
                inputMode="numeric"
                autoComplete="one-time-code"
                maxLength={6}
                value={code}
                onChange={(event) => setCode(event.target.value.replace(/\D/g, "").slice(0, 6))}
              />
            </div>
          )}
        </>
      )}
      {message && (
        <p role="alert" className="field-error">
          {message}
        </p>
      )}
      <div className="actions end">
        <button type="button" className="button" onClick={onClose}>
          Cancel
        </button>
        <button type="button" className="button primary" disabled={!ready} onClick={() => void approve()}>
          Approve {formatNaira(amountKobo)}
        </button>
      </div>
    </Dialog>
  );
}

/**
 * "{first name}’s PIN": the approving manager types it on this till. Digits only, at most 6, never
 * shown; Enter sends it.
 */
export function ManagerPinField({
  managerName,
  pin,
  onPin,
  onEnter,
  className = "field",
}: {
  managerName: string;
  pin: string;
  onPin(pin: string): void;
  onEnter(): void;
  className?: string;
}) {
  const id = useId();
  return (
    <div className={className}>
      <label htmlFor={id}>{firstName(managerName)}’s PIN</label>
      <input
        id={id}
        className="input code"
        type="password"
        inputMode="numeric"
        autoComplete="off"
        maxLength={6}
        value={pin}
        onChange={(event) => onPin(event.target.value.replace(/\D/g, "").slice(0, 6))}
        onKeyDown={(event) => {
          if (event.key !== "Enter") return;
          event.preventDefault();
          onEnter();
        }}
      />
    </div>
  );
}

export function CustomerDialog({ onPick, onWalkIn, onClose }: { onPick(patient: { id: string; name: string }): void; onWalkIn(): void; onClose(): void }) {
  const [text, setText] = useState("");
  const search = text.trim();
  const patients = useQuery({
    ...patientsQuery({ tab: "all", search, page: 1, pageSize: 8 }),
    enabled: search.length >= 2,
  });
  const rows = patients.data?.items ?? [];
  return (
    <Dialog title="Customer" onEscape={onClose}>
      <div className="field">
        <label htmlFor="patient-search">Search patients</label>
        <input
          id="patient-search"
          className="input"
          type="search"
          autoFocus
          placeholder="Name, patient ID or phone"
          value={text}
          onChange={(event) => setText(event.target.value)}
        />
      </div>
      {search.length < 2 ? (
        <p>Enter at least 2 characters. Confirm the customer’s date of birth.</p>
      ) : patients.isSuccess ? (
        rows.length === 0 ? (
          <p>No patient matches “{search}”. Sell as a walk-in, or register them from Patients.</p>
        ) : (
          <ul className="pick-list">
            {rows.map((row) => (
              <li key={row.id}>
                <button type="button" className="button block pick-row" onClick={() => onPick({ id: row.id, name: row.name })}>
                  <span className="initials" aria-hidden="true">
                    {initialsOf(row.name)}
                  </span>
                  <span>
                    <strong>{row.name}</strong>
                    <span className="muted">
                      {" "}
                      {row.id} · {row.age} · {row.sex} · {row.phoneMasked}
                    </span>
                  </span>
                </button>
              </li>
            ))}
          </ul>
        )
      ) : (
        // Offline the list cannot load: the placeholder stays and the sale goes on as a walk-in.
        <p className="muted" aria-busy="true">
          Loading…
        </p>
      )}
      <div className="actions end">
        <button type="button" className="button" onClick={onWalkIn}>
          Walk-in Customer
        </button>
        <button type="button" className="button" onClick={onClose}>
          Cancel
        </button>
      </div>
    </Dialog>
  );
}

export const initialsOf = (name: string) =>
  name
    .trim()
    .split(/\s+/)
    .slice(0, 2)
    .map((word) => word[0]?.toUpperCase() ?? "")
    .join("");

export function ClearDialog({ body, onKeep, onClear }: { body: string; onKeep(): void; onClear(): void }) {
  return (
    <Dialog title="Clear this sale?" onEscape={onKeep}>
      <p>{body}</p>
      <div className="actions end">
        <button type="button" className="button" onClick={onKeep}>
          Keep Sale
        </button>
        <button type="button" className="button primary danger" onClick={onClear}>
          Clear Sale
        </button>
      </div>
    </Dialog>
  );
}
