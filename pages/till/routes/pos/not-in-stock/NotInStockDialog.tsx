// An unavailable line's way out: the other branches that have it (call them, ask for a transfer,
// or have one hold it for the customer) and the pharmacy network.
import { useQuery } from "@tanstack/react-query";
import { useId, useState } from "react";
import { failureMessage } from "../../../lib/api/ApiError";
import { whereElseQuery } from "../../../lib/api/queries/network";
import type { BranchWithStock } from "../../../lib/api/types";
import type { CartLine } from "../../../lib/cart";
import { LoadErrorPanel } from "../../../lib/connectivity/LoadErrorPanel";
import { Dialog } from "../SaleDialogs";
import { shortName } from "../saleTexts";
import {
  cancelNote,
  cdBody,
  cdTitle,
  holdCap,
  keepPhoneText,
  mainActionLabel,
  offlineText,
  readHoldQty,
  telHref,
  tooSoonToHold,
  type MainAction,
} from "./elsewhereRules";
import "./notInStock.css";

export interface NotInStockDialogProps {
  line: CartLine;
  online: boolean;
  action: MainAction;
  /** Sends the line to the network or the pharmacist; rejects with the back end's failure. */
  onMain(): Promise<void>;
  /** Has the branch hold the quantity for the customer; rejects with the back end's failure. */
  onRefer(branch: BranchWithStock, qty: number, phone: string): Promise<void>;
  onTransfer(branch: BranchWithStock): void;
  onClose(): void;
  now?: () => Date;
}

export function NotInStockDialog({ line, online, action, onMain, onRefer, onTransfer, onClose, now = () => new Date() }: NotInStockDialogProps) {
  const whereElse = useQuery({ ...whereElseQuery(line.productId, line.qty), enabled: online });
  const [referring, setReferring] = useState<BranchWithStock | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const controlled = line.schedule === "cd";

  async function run(work: () => Promise<void>) {
    setBusy(true);
    setFailure(null);
    try {
      await work();
    } catch (error) {
      setFailure(failureMessage(error));
    } finally {
      setBusy(false);
    }
  }

  if (referring) {
    return (
      <Dialog title={`${shortName(line.name)} not in stock here`} onEscape={() => setReferring(null)}>
        <ReferForm
          line={line}
          branch={referring}
          busy={busy}
          failure={failure}
          onBack={() => {
            setFailure(null);
            setReferring(null);
          }}
          onRefer={(qty, phone) => void run(() => onRefer(referring, qty, phone))}
        />
      </Dialog>
    );
  }

  return (
    <Dialog title={`${shortName(line.name)} not in stock here`} onEscape={onClose}>
      {controlled && (
        <div className="notice danger">
          <strong>{cdTitle(line.name)}</strong> — {cdBody}
        </div>
      )}
      {!online ? (
        <p>{offlineText}</p>
      ) : whereElse.isError ? (
        <LoadErrorPanel error={whereElse.error} onRetry={() => void whereElse.refetch()} />
      ) : !whereElse.data ? (
        <p className="muted" aria-busy="true">
          Loading…
        </p>
      ) : (
        <>
          {whereElse.data.branches.length === 0 ? (
            <p>No other branch has it in stock.</p>
          ) : (
            <ul className="elsewhere-branches" aria-label="Other branches">
              {whereElse.data.branches.map((branch) => (
                <BranchRow
                  key={branch.id}
                  branch={branch}
                  canRefer={!controlled}
                  tooSoon={tooSoonToHold(branch.opensAt, branch.closesAt, now())}
                  onTransfer={() => onTransfer(branch)}
                  onRefer={() => {
                    setFailure(null);
                    setReferring(branch);
                  }}
                />
              ))}
            </ul>
          )}
          <p className="small">
            Pharmacy network · {whereElse.data.network.status}
            {typeof whereElse.data.network.pharmacies === "number" && ` · ${whereElse.data.network.pharmacies} pharmacies`}
          </p>
        </>
      )}
      {failure && (
        <p role="alert" className="field-error">
          {failure}
        </p>
      )}
      <p className="small">{cancelNote}</p>
      <div className="actions end">
        <button type="button" className="button" onClick={onClose}>
          Cancel
        </button>
        <button type="button" className="button primary" disabled={!online || controlled || busy} onClick={() => void run(onMain)}>
          {mainActionLabel(action)}
        </button>
      </div>
    </Dialog>
  );
}

function BranchRow({
  branch,
  canRefer,
  tooSoon,
  onTransfer,
  onRefer,
}: {
  branch: BranchWithStock;
  canRefer: boolean;
  tooSoon: boolean;
  onTransfer(): void;
  onRefer(): void;
}) {
  return (
    <li className="elsewhere-branch" aria-label={branch.name}>
      <div>
        <strong>{branch.name}</strong>
        <span className="muted">
          {" "}
          {branch.distanceKm} km · {branch.bucketLabel} in stock · closes {branch.closesAt}
        </span>
      </div>
      <div className="elsewhere-actions">
        <a className="button" href={telHref(branch.phone)} aria-label={`Call ${branch.name}`}>
          Call
        </a>
        <button type="button" className="button" onClick={onTransfer}>
          Request Transfer
        </button>
        {canRefer &&
          branch.canHoldToday &&
          (tooSoon ? (
            <button type="button" className="button" disabled title="Less than 45 minutes before the branch closes">
              Too soon
            </button>
          ) : (
            <button type="button" className="button" onClick={onRefer}>
              Refer to Branch
            </button>
          ))}
      </div>
    </li>
  );
}

function ReferForm({
  line,
  branch,
  busy,
  failure,
  onBack,
  onRefer,
}: {
  line: CartLine;
  branch: BranchWithStock;
  busy: boolean;
  failure: string | null;
  onBack(): void;
  onRefer(qty: number, phone: string): void;
}) {
  const cap = holdCap(branch.bucket);
  const [qtyText, setQtyText] = useState(String(Math.min(line.qty, cap)));
  const [phone, setPhone] = useState("");
  const qtyId = useId();
  const phoneId = useId();
  const qty = readHoldQty(qtyText, cap);
  const submit = () => {
    if (qty !== null && !busy) onRefer(qty, phone.trim());
  };
  return (
    <form
      className="form refer-form"
      onSubmit={(event) => {
        event.preventDefault();
        submit();
      }}
    >
      <p>
        {branch.name} holds {line.name} for the customer to collect there today.
      </p>
      <div className="field">
        <label htmlFor={qtyId}>Quantity ({line.packName.toLowerCase()})</label>
        <input
          id={qtyId}
          className="input qty-input"
          inputMode="numeric"
          autoFocus
          autoComplete="off"
          value={qtyText}
          onChange={(event) => setQtyText(event.target.value.replace(/\D/g, "").slice(0, 4))}
        />
        <p className={qty === null ? "field-error" : "small"}>At most {cap}.</p>
      </div>
      <div className="field">
        <label htmlFor={phoneId}>Customer’s phone (optional)</label>
        <input id={phoneId} className="input" type="tel" autoComplete="off" value={phone} onChange={(event) => setPhone(keepPhoneText(event.target.value))} />
      </div>
      {failure && (
        <p role="alert" className="field-error">
          {failure}
        </p>
      )}
      <div className="actions end">
        <button type="button" className="button" onClick={onBack}>
          Back
        </button>
        <button type="submit" className="button primary" disabled={qty === null || busy}>
          Refer to Branch
        </button>
      </div>
    </form>
  );
}
