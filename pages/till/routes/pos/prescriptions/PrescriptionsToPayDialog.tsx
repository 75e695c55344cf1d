// The prescriptions the pharmacist signed off, waiting for the customer to pay: the cashier joins
// the customer's to the sale, or takes one out again.
import { useRef, useState } from "react";
import { offlineError } from "../../../lib/api/ApiError";
import type { PrescriptionToPay } from "../../../lib/cart";
import { LoadErrorPanel } from "../../../lib/connectivity/LoadErrorPanel";
import { Dialog } from "../SaleDialogs";
import { otherPatientTitle, rxContents, rxHeading, rxTexts, signedOffText } from "./rxTexts";
import { usePrescriptionsToPay } from "./usePrescriptionsToPay";
import "./rx.css";

export interface PrescriptionsToPayDialogProps {
  branchId: string;
  online: boolean;
  /** The prescriptions already in the sale. */
  joined: PrescriptionToPay[];
  /** Joins one to the sale; false when the sale is another patient's. */
  onAdd(rx: PrescriptionToPay): boolean;
  onRemove(prescriptionId: string): void;
  onClose(): void;
}

export function PrescriptionsToPayDialog({ branchId, online, joined, onAdd, onRemove, onClose }: PrescriptionsToPayDialogProps) {
  const { query, waiting } = usePrescriptionsToPay(branchId, online, joined);
  const [refused, setRefused] = useState<PrescriptionToPay | null>(null);
  const closeButton = useRef<HTMLButtonElement>(null);

  // A row that joins or leaves the sale takes its button with it: the keyboard goes on from Close.
  function add(rx: PrescriptionToPay) {
    const joinedNow = onAdd(rx);
    setRefused(joinedNow ? null : rx);
    if (joinedNow) closeButton.current?.focus();
  }

  function remove(rx: PrescriptionToPay) {
    onRemove(rx.prescriptionId);
    setRefused(null);
    closeButton.current?.focus();
  }

  return (
    <Dialog title={rxTexts.title} onEscape={onClose}>
      <p>{rxTexts.note}</p>
      {refused && (
        <p className="notice warning rx-refused" role="alert">
          <strong>{otherPatientTitle(refused)}</strong> — {rxTexts.otherPatient}
        </p>
      )}
      {!online ? (
        <LoadErrorPanel error={offlineError()} />
      ) : query.isError ? (
        <LoadErrorPanel error={query.error} onRetry={() => void query.refetch()} />
      ) : !query.isSuccess ? (
        <p className="muted" aria-busy="true">
          Loading…
        </p>
      ) : waiting.length === 0 ? (
        <p className="muted">{rxTexts.empty}</p>
      ) : (
        <ul className="rx-list" aria-label="Awaiting payment">
          {waiting.map((rx) => (
            <li key={rx.prescriptionId} className="rx-row" aria-label={rxHeading(rx)}>
              <span className="rx-row-text">
                <strong>{rxHeading(rx)}</strong>
                <span>{rxContents(rx)}</span>
                <span className="muted small">{signedOffText(rx)}</span>
              </span>
              <button type="button" className="button primary" onClick={() => add(rx)}>
                Add to Sale
              </button>
            </li>
          ))}
        </ul>
      )}
      {joined.length > 0 && (
        <section className="rx-joined" aria-label={rxTexts.inThisSale}>
          <h3>{rxTexts.inThisSale}</h3>
          <ul className="rx-list">
            {joined.map((rx) => (
              <li key={rx.prescriptionId} className="rx-row" aria-label={rxHeading(rx)}>
                <span className="rx-row-text">
                  <strong>{rxHeading(rx)}</strong>
                  <span>{rxContents(rx)}</span>
                </span>
                <button type="button" className="button" aria-label={`Remove ${rx.number}`} onClick={() => remove(rx)}>
                  Remove
                </button>
              </li>
            ))}
          </ul>
        </section>
      )}
      <div className="actions end">
        <button ref={closeButton} type="button" className="button" onClick={onClose}>
          Close
        </button>
      </div>
    </Dialog>
  );
}
