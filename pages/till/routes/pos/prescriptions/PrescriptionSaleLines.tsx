// The lines of the prescriptions joined to the sale: as the pharmacist prepared them, so the
// cashier sees who checked them and cannot change the packs.
import type { PrescriptionToPay } from "../../../lib/cart";
import { formatNaira } from "../../../lib/money/money";
import { LockIcon } from "../../../lib/ui/icons";
import { checkedText, rxPackText, rxTexts } from "./rxTexts";
import "./rx.css";

export function PrescriptionSaleLines({ prescriptions }: { prescriptions: PrescriptionToPay[] | undefined }) {
  return (prescriptions ?? []).flatMap((rx) =>
    rx.lines.map((line) => (
      <li key={`${rx.prescriptionId}:${line.lineId}`} className="sale-line rx-line" aria-label={`${line.name}, ${rx.number}`}>
        <div className="sale-line-name">
          <strong>{line.name}</strong>
          <span className="muted">{rxPackText(line)}</span>
          <span className="muted">{checkedText(rx)}</span>
          <span className="tag info">Rx</span>
        </div>
        <span className="rx-packs" title="The pharmacist set the packs: they cannot be changed at the counter.">
          <LockIcon size={14} /> {line.packs} · {rxTexts.setByPharmacist}
        </span>
        <div className="sale-line-money">
          <span className="muted">Each {formatNaira(line.unitPriceKobo)}</span>
          <strong>{formatNaira(line.totalKobo)}</strong>
        </div>
        <span aria-hidden="true" />
      </li>
    )),
  );
}
