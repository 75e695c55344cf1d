// Quick picks: tiles of the counter's everyday sellers, in the empty cart and, once the sale has
// something, in a pop-over opened from the search box.
import "./quickPicks.css";
import { useEffect, useRef, useState, type CSSProperties } from "react";
import type { QuickPick } from "../../../lib/api/types";
import { formatNaira } from "../../../lib/money/money";
import { EmptyState } from "../../../lib/ui/EmptyState";
import { LockIcon } from "../../../lib/ui/icons";
import { departmentsPresent, lookOf, type DepartmentLook } from "./departments";
import type { QuickPicks } from "./useQuickPicks";

interface TileProps {
  quick: QuickPicks;
  /** No pharmacist is on duty: prescription-only picks show a lock. */
  pomLocked: boolean;
  onPick(pick: QuickPick): void;
}

const lookStyle = (look: DepartmentLook) => ({ "--department-ink": look.ink, "--department-soft": look.soft }) as CSSProperties;

function QuickPickTile({ pick, look, locked, onPick }: { pick: QuickPick; look: DepartmentLook; locked: boolean; onPick(): void }) {
  const price = typeof pick.priceKobo === "number" ? formatNaira(pick.priceKobo) : "No price";
  return (
    <button type="button" className="quick-pick" style={lookStyle(look)} onClick={onPick}>
      <span className="quick-pick-name">
        <span className="department-dot" aria-hidden="true" />
        <span>{pick.name}</span>
      </span>
      <span className="quick-pick-foot">
        <span className="quick-pick-price">
          {price} · {pick.packName}
        </span>
        {pick.schedule === "pom" && <span className="quick-pick-rx">Rx</span>}
        {locked && (
          <span className="quick-pick-lock" title="Locked until a pharmacist signs on">
            <LockIcon size={16} />
            <span className="visually-hidden">, locked</span>
          </span>
        )}
      </span>
    </button>
  );
}

function QuickPickGrid({ quick, pomLocked, onPick }: TileProps) {
  return (
    <div className="quick-pick-grid">
      {quick.picks.map((pick) => (
        <QuickPickTile
          key={`${pick.productId}:${pick.packId}`}
          pick={pick}
          look={lookOf(quick.looks, pick.department)}
          locked={pomLocked && pick.schedule === "pom"}
          onPick={() => onPick(pick)}
        />
      ))}
    </div>
  );
}

/** The empty cart: the quick picks with a legend of their departments, or only the invitation to start. */
export function EmptyCart(props: TileProps) {
  const { quick } = props;
  if (quick.picks.length === 0) return <EmptyState title="Scan or search to start" />;
  const legend = departmentsPresent(
    quick.looks,
    quick.picks.map((pick) => pick.department),
  );
  return (
    <section className="quick-picks" aria-labelledby="quick-picks-title">
      <h2 id="quick-picks-title">Quick picks</h2>
      <div className="quick-picks-intro">
        <p>Scan or search to start</p>
        <ul className="department-legend" aria-label="Departments">
          {legend.map((look) => (
            <li key={look.key} style={lookStyle(look)}>
              <span className="department-dot" aria-hidden="true" />
              {look.label.toLowerCase()}
            </li>
          ))}
        </ul>
      </div>
      <QuickPickGrid {...props} />
    </section>
  );
}

/** "Quick picks" inside the search box: the tiles in a pop-over that closes on a pick, Escape or a press outside. */
export function QuickPicksPopover(props: TileProps & { onClose(): void }) {
  const [open, setOpen] = useState(false);
  const holder = useRef<HTMLSpanElement>(null);
  const panel = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!open) return;
    panel.current?.querySelector<HTMLElement>("button")?.focus();
    const onPress = (event: MouseEvent) => {
      if (!holder.current?.contains(event.target as Node)) setOpen(false);
    };
    document.addEventListener("mousedown", onPress);
    return () => document.removeEventListener("mousedown", onPress);
  }, [open]);

  if (props.quick.picks.length === 0) return null;
  return (
    <span ref={holder} className="quick-picks-holder">
      <button
        type="button"
        className="button quiet quick-picks-button"
        aria-expanded={open}
        aria-haspopup="dialog"
        onClick={() => setOpen((was) => !was)}
      >
        Quick picks
      </button>
      {open && (
        <div
          ref={panel}
          className="quick-picks-popover"
          role="dialog"
          aria-label="Quick picks"
          onKeyDown={(event) => {
            if (event.key !== "Escape") return;
            event.preventDefault();
            event.stopPropagation();
            setOpen(false);
            props.onClose();
          }}
        >
          <QuickPickGrid
            {...props}
            onPick={(pick) => {
              setOpen(false);
              props.onPick(pick);
            }}
          />
        </div>
      )}
    </span>
  );
}
