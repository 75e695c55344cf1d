// The frame of every signed-in till page: the guard, the bar with the place and the connection,
// the offline banner, the step-up dialog for PIN sessions, filling the offline cache and uploading
// the offline sales queue.
import type { ReactNode } from "react";
import { ConnectionIndicator } from "../connectivity/ConnectionIndicator";
import { offlineRouter } from "../connectivity/offlineRouter";
import { OfflineBanner } from "../connectivity/OfflineBanner";
import { DutyBarLine, DutyProvider } from "../duty";
import { useOnline } from "../connectivity/online";
import { useDeviceRecord } from "../device/useDeviceRecord";
import { useOfflineSync } from "../offline/useOfflineQueue";
import { RequireSession } from "../session/RequireSession";
import { idleLockApplies, lockTill, useIdleLock } from "../session/idleLock";
import { CarriedNotice } from "../session/pageNotice";
import { clearReturnPath } from "../session/returnPath";
import { useSession } from "../session/SessionProvider";
import { StepUpHost } from "../session/StepUpDialog";
import { KeyboardHelp } from "../ui/KeyboardHelp";
import { Logo } from "../ui/Logo";
import { shouldPrime, usePrimeOfflineCache } from "./usePrimeOfflineCache";

export function SignedInFrame({ children, layout = "standard" }: { children: ReactNode; layout?: "standard" | "till" }) {
  return (
    <RequireSession>
      <DutyProvider>
        <FrameBody layout={layout}>{children}</FrameBody>
      </DutyProvider>
    </RequireSession>
  );
}

function FrameBody({ children, layout }: { children: ReactNode; layout: "standard" | "till" }) {
  const { session, locked, signOut } = useSession();
  const device = useDeviceRecord();
  const online = useOnline();
  usePrimeOfflineCache(session, locked, device, online);
  useIdleLock(session, locked, device);
  // The upload runs for the same people on the same till as the priming; it watches the
  // connection itself.
  useOfflineSync(shouldPrime(session, locked, device, true));

  const place = [session?.branch?.name, layout === "till" ? device.tillName : ""].filter(Boolean).join(" · ");

  async function signOutHere() {
    clearReturnPath();
    await signOut();
    offlineRouter.replace("/sign-in");
  }

  return (
    <div className={layout === "till" ? "frame frame-till" : "frame"}>
      <header className="top-bar">
        <Logo />
        {place && <span className="place">{place}</span>}
        <span className="spacer" />
        <ConnectionIndicator />
        <span className="person">{session?.user.name}</span>
        {layout === "till" && <KeyboardHelp />}
        {idleLockApplies(session, device) && (
          <button type="button" className="button quiet" onClick={() => lockTill(session)}>
            Switch User
          </button>
        )}
        <button type="button" className="button quiet" onClick={() => void signOutHere()}>
          Sign Out
        </button>
      </header>
      <OfflineBanner />
      {layout === "till" && <DutyBarLine device={device} />}
      <main className="frame-main">{children}</main>
      {session?.needsStepUp && <StepUpHost />}
      <CarriedNotice />
    </div>
  );
}
