// "Change Batch" on a line: the batches of the product at this branch, the one the till would take,
// and the reason the cashier gives for taking another.
import { useQuery } from "@tanstack/react-query";
import { useId, useState } from "react";
import { offlineError } from "../../../lib/api/ApiError";
import { productStockQuery } from "../../../lib/api/queries/network";
import type { CartLine, ChosenBatch } from "../../../lib/cart";
import { LoadErrorPanel } from "../../../lib/connectivity/LoadErrorPanel";
import type { PackPicks } from "../../../lib/products";
import { Dialog } from "../SaleDialogs";
import {
  batchReasons,
  canUseBatch,
  chosenBatch,
  damagedReason,
  expiryText,
  offeredBatches,
  otherReason,
  packsOnHand,
  reasonFromStored,
  reasonText,
  suggestedBatchId,
  type ReasonChoice,
} from "./batchRules";
import "./batch.css";

export interface BatchDialogProps {
  line: CartLine;
  branchId: string;
  online: boolean;
  picks: PackPicks | undefined;
  /** A batch to sell the line from, or undefined to go back to the one the till picks. */
  onChoose(batch: ChosenBatch | undefined): void;
  onClose(): void;
}

export function BatchDialog({ line, branchId, online, picks, onChoose, onClose }: BatchDialogProps) {
  const stock = useQuery({ ...productStockQuery(line.productId, branchId), enabled: online });
  return (
    <Dialog title={`Choose a Batch · ${line.name}`} onEscape={onClose}>
      {!online ? (
        <LoadErrorPanel error={offlineError()} />
      ) : stock.isError ? (
        <LoadErrorPanel error={stock.error} onRetry={() => void stock.refetch()} />
      ) : stock.data ? (
        <BatchChoice line={line} offered={offeredBatches(stock.data, line.packUnits)} picks={picks} onChoose={onChoose} />
      ) : (
        <p className="muted" aria-busy="true">
          Loading…
        </p>
      )}
      {(!online || !stock.data) && (
        <div className="actions end">
          <button type="button" className="button" onClick={onClose}>
            Cancel
          </button>
        </div>
      )}
    </Dialog>
  );
}

function BatchChoice({
  line,
  offered,
  picks,
  onChoose,
}: {
  line: CartLine;
  offered: ReturnType<typeof offeredBatches>;
  picks: PackPicks | undefined;
  onChoose: BatchDialogProps["onChoose"];
}) {
  const suggestedId = suggestedBatchId(offered, picks);
  const suggested = offered.find((batch) => batch.batchId === suggestedId) ?? picks?.picks[0];
  const suggestedNumber = suggested?.batchNumber;
  const stored = reasonFromStored(line.batch?.reason);
  const [selectedId, setSelectedId] = useState(line.batch?.batchId ?? offered[0]?.batchId);
  const [choice, setChoice] = useState<ReasonChoice | null>(stored.choice);
  const [typed, setTyped] = useState(stored.typed);
  const reasonFieldId = useId();
  const selected = offered.find((batch) => batch.batchId === selectedId);
  const another = selected !== undefined && selected.batchId !== suggestedId;
  const reason = reasonText(choice, typed);
  const ready = canUseBatch(selected?.batchId, suggestedId, reason);
  const use = () => {
    if (ready && selected) onChoose(chosenBatch(selected, reason));
  };

  return (
    <>
      {offered.length === 0 ? (
        <p>No batch of this product here holds a whole {line.packName.toLowerCase()}.</p>
      ) : (
        <div className="batch-table-wrap">
          <table className="batch-table">
            <thead>
              <tr>
                <th scope="col" aria-label="Choose" />
                <th scope="col">Batch</th>
                <th scope="col">Expires</th>
                <th scope="col">Location</th>
                <th scope="col">On Hand</th>
              </tr>
            </thead>
            <tbody>
              {offered.map((batch, index) => (
                <tr key={batch.batchId} className={batch.batchId === selectedId ? "selected" : undefined} onClick={() => setSelectedId(batch.batchId)}>
                  <td>
                    <input
                      type="radio"
                      name="batch"
                      aria-label={`Batch ${batch.batchNumber}`}
                      checked={batch.batchId === selectedId}
                      // The keyboard starts on the selection once the batches are in: arrows move it.
                      autoFocus={batch.batchId === selectedId}
                      onChange={() => setSelectedId(batch.batchId)}
                    />
                  </td>
                  <td>
                    <strong>{batch.batchNumber}</strong>
                    {index === 0 && <span className="tag success">Earliest expiry</span>}
                  </td>
                  <td>{expiryText(batch.expiresOn)}</td>
                  <td>{batch.locationName}</td>
                  <td className="number">{packsOnHand(batch, line.packUnits)}</td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
      {another && (
        <fieldset className="batch-reasons">
          <legend className="field-label">Why not {suggestedNumber ?? "the earliest"}?</legend>
          {batchReasons.map((option) => (
            <label key={option} className="check">
              <input type="radio" name="batch-reason" checked={choice === option} onChange={() => setChoice(option)} />
              {option}
            </label>
          ))}
          {choice === otherReason && (
            <div className="field">
              <label htmlFor={reasonFieldId}>Reason</label>
              <input
                id={reasonFieldId}
                className="input"
                autoFocus
                maxLength={200}
                value={typed}
                onChange={(event) => setTyped(event.target.value)}
                onKeyDown={(event) => {
                  if (event.key !== "Enter") return;
                  event.preventDefault();
                  use();
                }}
              />
            </div>
          )}
          {choice === damagedReason && <p className="notice warning">Inform the pharmacist so it can be checked.</p>}
        </fieldset>
      )}
      <p className="small">
        The batch that expires first is picked for you. Using a different one needs a reason.
        <br />
        Every batch change is logged with your name, the reason and the time.
      </p>
      <div className="actions end">
        <button type="button" className="button" onClick={() => onChoose(undefined)}>
          Keep {suggestedNumber ?? "Earliest"}
        </button>
        <button type="button" className="button primary" disabled={!ready} onClick={use}>
          {another ? `Use Batch ${selected.batchNumber}` : "Select a Later Batch"}
        </button>
      </div>
    </>
  );
}
