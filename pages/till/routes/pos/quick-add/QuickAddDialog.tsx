// "Barcode not recognised": a product the till has never seen joins the sale at a price a manager
// approves with their PIN. The back end keeps it marked as details to finish until it is completed.
// Offline the form shows, disabled, with why.
import "./quickAdd.css";
import { useQuery } from "@tanstack/react-query";
import { useEffect, useId, useMemo, useRef, useState, type CSSProperties } from "react";
import { quickAddProduct } from "../../../lib/api/operations";
import { counterFreshness } from "../../../lib/api/queries/counterPolling";
import { salesSettingsQuery } from "../../../lib/api/queries/salesSettings";
import type { SalesSettings } from "../../../lib/api/types";
import type { NewCartLine } from "../../../lib/cart";
import { tillStaffQuery } from "../../../lib/offline/tillQueries";
import { Dialog, ManagerPinField } from "../SaleDialogs";
import { departmentLooks, departmentTable } from "../quick-picks/departments";
import { firstName, pinFailureText } from "../saleTexts";
import { addButtonText, firstUnmetRule, nameMaxLength, quickAddedLine, readPrice, taxHint } from "./quickAddRules";

export interface QuickAddDialogProps {
  gtin: string;
  online: boolean;
  branchId: string;
  userId: string;
  onAdded(line: NewCartLine, approvedBy: string): void;
  onClose(): void;
}

interface DepartmentChoice {
  key: string;
  label: string;
  usualTax?: string | null;
  ink: string;
}

/** The departments a product may be quick-added to: the enabled ones, medicines never. */
function departmentChoices(settings: SalesSettings | undefined): DepartmentChoice[] {
  const looks = departmentLooks(settings);
  return departmentTable
    .filter((row) => row.key !== "medicines")
    .map((row) => ({ row, set: settings?.departments?.find((department) => department.key === row.key) }))
    .filter(({ set }) => !settings || (set !== undefined && set.enabled !== false))
    .map(({ row, set }) => ({ key: row.key, label: looks.get(row.key)!.label, usualTax: set?.usualTax, ink: looks.get(row.key)!.ink }));
}

export function QuickAddDialog({ gtin, online, branchId, userId, onAdded, onClose }: QuickAddDialogProps) {
  const settings = useQuery({ ...salesSettingsQuery(), ...counterFreshness(online) });
  const staff = useQuery({ ...tillStaffQuery(branchId), enabled: online });
  const [name, setName] = useState("");
  const [department, setDepartment] = useState<string | null>(null);
  const [priceText, setPriceText] = useState("");
  const [managerId, setManagerId] = useState<string | null>(null);
  const [pin, setPin] = useState("");
  const [busy, setBusy] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const failureShown = useRef<HTMLParagraphElement>(null);
  // In a short window the form scrolls: a refusal is brought into view where the PIN was typed.
  useEffect(() => failureShown.current?.scrollIntoView?.({ block: "center" }), [failure]);
  const ids = { name: useId(), price: useId(), manager: useId(), rule: useId() };

  const departments = useMemo(() => departmentChoices(settings.data), [settings.data]);
  const chosenDepartment = departments.find((choice) => choice.key === department);
  const managers = online ? (staff.data ?? []).filter((person) => person.id !== userId) : [];
  const manager = managers.find((person) => person.id === managerId);
  const managerFirst = manager ? firstName(manager.name) : "";
  const price = readPrice(priceText);
  const unmet = firstUnmetRule({ name, department, priceText, managerId: manager ? managerId : null, pin }, managerFirst);

  async function add() {
    if (!online || unmet || busy || !manager || !department || price.priceKobo === null) return;
    setBusy(true);
    setFailure(null);
    const entered = { name: name.trim(), department, priceKobo: price.priceKobo };
    try {
      const answer = await quickAddProduct({ gtin, ...entered, managerId: manager.id, managerPin: pin });
      onAdded(quickAddedLine(answer, entered), answer?.approvedBy?.name || manager.name);
    } catch (error) {
      setFailure(pinFailureText(error));
    } finally {
      // A PIN is never left in the field for a second try by someone else.
      setPin("");
      setBusy(false);
    }
  }

  return (
    <Dialog title="Barcode not recognised" onEscape={onClose}>
      <p>{gtin} · scanned just now. Add it to continue the sale.</p>
      {online && (
        <p className="small">
          Setting a price needs a manager’s PIN. The product is added to this sale and marked Details to finish; the manager gets a to-do to add
          cost and expiry.
        </p>
      )}
      <fieldset disabled={!online} className="form quick-add-form">
        <div className="field">
          <label htmlFor={ids.name}>Product name, as on the pack</label>
          <input id={ids.name} className="input" maxLength={nameMaxLength} autoComplete="off" value={name} onChange={(event) => setName(event.target.value)} />
        </div>
        <fieldset className="field">
          <legend className="field-label">Department</legend>
          <div className="quick-add-departments">
            {departments.map((choice) => (
              <label key={choice.key} className="check quick-add-department" style={{ "--department-ink": choice.ink } as CSSProperties}>
                <input type="radio" name="quick-add-department" checked={department === choice.key} onChange={() => setDepartment(choice.key)} />
                <span className="department-dot" aria-hidden="true" />
                {choice.label}
              </label>
            ))}
          </div>
          <p className="small hint">Medicines can’t be added here. A pharmacist adds them in full.</p>
        </fieldset>
        <div className="quick-add-pair">
          <div className="field">
            <label htmlFor={ids.price}>Price</label>
            <input
              id={ids.price}
              className="input"
              inputMode="decimal"
              autoComplete="off"
              value={priceText}
              onChange={(event) => setPriceText(event.target.value)}
            />
          </div>
          <div className="field">
            <label htmlFor={ids.manager}>Manager approving the price</label>
            <select
              id={ids.manager}
              className="input"
              value={managerId ?? ""}
              onChange={(event) => {
                setManagerId(event.target.value || null);
                setPin("");
              }}
            >
              <option value="">Select a manager</option>
              {managers.map((person) => (
                <option key={person.id} value={person.id}>
                  {person.name} · {person.roleLabel}
                </option>
              ))}
            </select>
          </div>
        </div>
        {price.error && <p className="field-error">{price.error}</p>}
        {chosenDepartment && <p className="small hint">{taxHint(chosenDepartment)}</p>}
        {manager && <ManagerPinField managerName={manager.name} pin={pin} onPin={setPin} onEnter={() => void add()} className="field quick-add-pin" />}
      </fieldset>
      {failure && (
        <p role="alert" className="field-error" ref={failureShown}>
          {failure}
        </p>
      )}
      {!online && (
        <div className="notice warning">
          <p>Quick add needs a connection. Sell it once the till is back online, or put it aside.</p>
        </div>
      )}
      {online && unmet && (
        <p id={ids.rule} className="small quick-add-rule">
          {unmet}
        </p>
      )}
      <div className="actions end">
        <button type="button" className="button" onClick={onClose}>
          Cancel
        </button>
        <button
          type="button"
          className="button primary"
          disabled={!online || Boolean(unmet) || busy}
          aria-describedby={online && unmet ? ids.rule : undefined}
          onClick={() => void add()}
        >
          {online ? addButtonText(price.priceKobo) : "Connection Required"}
        </button>
      </div>
    </Dialog>
  );
}
