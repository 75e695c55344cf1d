// The line in the till bar while nobody is on duty, with the panel that says how to unlock.
import { useId, useState } from "react";
import { useOnline } from "../connectivity/online";
import type { DeviceRecord } from "../device/deviceRecord";
import { idleLockApplies, lockTill } from "../session/idleLock";
import { useSession } from "../session/SessionProvider";
import { useDuty } from "./DutyProvider";
import { barLineMore, barLineText, panelOfflineSwitchText, panelSignOnText, panelSwitchText, signOnButton } from "./texts";

export function DutyBarLine({ device }: { device: DeviceRecord }) {
  const { show, canSignOn, signOn } = useDuty();
  const { session } = useSession();
  const online = useOnline();
  const [open, setOpen] = useState(false);
  const panelId = useId();
  if (!show) return null;
  // Switching user only makes sense on a till of this branch: the pharmacist signs in here.
  const canSwitch = idleLockApplies(session, device) && device.branchId === session.branch?.id;

  return (
    <div className="duty-bar" role="region" aria-label="Duty">
      <span>
        <strong>{barLineText}</strong>
        {barLineMore}
      </span>
      <button
        type="button"
        className="button quiet"
        aria-label="Duty status"
        aria-expanded={open}
        aria-controls={panelId}
        onClick={() => setOpen((was) => !was)}
      >
        Duty Status
      </button>
      {open && (
        <div id={panelId} className="duty-panel">
          <p>
            <strong>{barLineText}</strong>
          </p>
          {canSignOn ? (
            <>
              <p>{panelSignOnText}</p>
              <button type="button" className="button primary" onClick={signOn}>
                {signOnButton}
              </button>
            </>
          ) : (
            <>
              <p>{online ? panelSwitchText : panelOfflineSwitchText}</p>
              {canSwitch && (
                <button type="button" className="button" onClick={() => lockTill(session)}>
                  Switch
                </button>
              )}
            </>
          )}
        </div>
      )}
    </div>
  );
}
