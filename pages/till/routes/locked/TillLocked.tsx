// The lock screen of a shared till. The locked session stays stored; a PIN signs the same or
// another person in: through the back end while online, against the offline credential
// otherwise. Online the back end keeps its own limit of wrong PINs; offline they are counted per
// person on this PC (pinAttempts.ts).
import { useQuery } from "@tanstack/react-query";
import { useEffect, useRef, useState } from "react";
import { ApiError } from "../../lib/api/ApiError";
import { switchUser } from "../../lib/api/operations";
import type { Session, TillStaffMember } from "../../lib/api/types";
import { LoadErrorPanel } from "../../lib/connectivity/LoadErrorPanel";
import { offlineRouter } from "../../lib/connectivity/offlineRouter";
import { isOnline, useOnline } from "../../lib/connectivity/online";
import { formatClock } from "../../lib/format/time";
import { deviceRecord, isSharedTillFor } from "../../lib/device/deviceRecord";
import { tillStaffQuery } from "../../lib/offline/tillQueries";
import { useDeviceRecord } from "../../lib/device/useDeviceRecord";
import { pinAttempts, pinWaitText, waitLeft } from "../../lib/pin/pinAttempts";
import { lockPadKeys, PinDots, PinPad } from "../../lib/pin/PinPad";
import { usePinEntry } from "../../lib/pin/usePinEntry";
import { authLimits } from "../../lib/session/authLimits";
import { homePageFor } from "../../lib/session/homePage";
import { offlinePeople, signInOffline } from "../../lib/session/offlineSignIn";
import { leaveNotice } from "../../lib/session/pageNotice";
import { takeReturnPath } from "../../lib/session/returnPath";
import { useSession } from "../../lib/session/SessionProvider";
import { Logo } from "../../lib/ui/Logo";

const { idleLockMinutes, offlinePinDays } = authLimits;
export const clockRefreshMs = 15_000;
export const fingerprintText = "Fingerprint not set up on this till. Enter your PIN.";

const sameLocalDay = (a: Date, b: Date) =>
  a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();

/** The till's staff: from the back end, or the list saved on this PC when offline. */
function failureText(error: unknown): string {
  return error instanceof Error && error.message ? error.message : "Action failed. Try again.";
}

/** Signs `member` in with `pin`; answers the session, or the message to show. */
async function unlockAs(member: TillStaffMember, pin: string): Promise<Session | string> {
  if (isOnline()) {
    try {
      return await switchUser({ userId: member.id, pin });
    } catch (error) {
      // The browser reads online whenever the local network is up, even when the back end is out
      // of reach: then the PIN is checked on this PC, as it would be offline.
      if (!(error instanceof ApiError && error.code === "offline")) return failureText(error);
    }
  }
  return unlockOffline(member, pin);
}

async function unlockOffline(member: TillStaffMember, pin: string): Promise<Session | string> {
  const person = (await offlinePeople()).find((candidate) => candidate.session.user.id === member.id);
  if (!person) {
    return `${member.name} hasn’t signed in on this tablet while online in the last ${offlinePinDays} days, so can’t sign in offline.`;
  }
  const session = await signInOffline(person, pin);
  if (session) return session;
  const left = waitLeft(await pinAttempts.read(member.id));
  return left > 0 ? pinWaitText(left) : "Incorrect PIN.";
}

function useClock(): Date {
  const [now, setNow] = useState(() => new Date());
  useEffect(() => {
    const timer = window.setInterval(() => setNow(new Date()), clockRefreshMs);
    return () => window.clearInterval(timer);
  }, []);
  return now;
}

export function TillLocked() {
  const { ready, session, locked, update, signOut } = useSession();
  const device = useDeviceRecord();
  const [deviceLoaded, setDeviceLoaded] = useState(false);
  const [staying, setStaying] = useState(false);
  const decided = useRef(false);

  // The offline till starts with empty local storage: whether this PC is a till is known only
  // once the record has been fetched from the shell.
  useEffect(() => {
    void deviceRecord.load().then(() => setDeviceLoaded(true));
  }, []);

  useEffect(() => {
    if (!ready || !deviceLoaded || decided.current) return;
    decided.current = true;
    const current = deviceRecord.current();
    if (!session) offlineRouter.replace("/sign-in");
    else if (!session.branch) offlineRouter.replace("/branch");
    else if (!isSharedTillFor(current, session.user.branchIds)) {
      if (locked) update(session);
      offlineRouter.replace("/dashboard");
    } else setStaying(true);
  }, [ready, deviceLoaded, session, locked, update]);

  if (!staying || !session?.branch) return <div className="waiting" aria-busy="true" />;
  return <LockScreen session={session} place={[session.branch.name, device.tillName].filter(Boolean).join(" · ")} update={update} signOut={signOut} />;
}

function LockScreen({
  session,
  place,
  update,
  signOut,
}: {
  session: Session;
  place: string;
  update(session: Session): void;
  signOut(): Promise<void>;
}) {
  const branchId = session.branch!.id;
  const now = useClock();
  const staff = useQuery({ ...tillStaffQuery(branchId), retry: false });
  const [chosenId, setChosenId] = useState(session.user.id);
  const members = staff.data ?? [];
  const chosen = members.find((member) => member.id === chosenId) ?? null;

  async function check(pin: string): Promise<string | null> {
    if (!chosen) return "";
    const answer = await unlockAs(chosen, pin);
    if (typeof answer === "string") return answer;
    leaveNotice({ title: `Signed in as ${answer.user.name}` });
    update(answer);
    const branch = answer.branch?.id ?? null;
    offlineRouter.replace(takeReturnPath(answer.user.id, branch) ?? homePageFor(answer, deviceRecord.current()));
    return null;
  }
  const online = useOnline();
  const pin = usePinEntry({
    ready: Boolean(chosen),
    check,
    waitFor: online ? null : (chosen?.id ?? null),
    otherKey: (key) => (key === "fingerprint" ? fingerprintText : undefined),
  });
  const { digits, message, checking, open: padOpen, press } = pin;

  function choose(member: TillStaffMember) {
    if (checking) return;
    setChosenId(member.id);
    pin.clear();
  }

  function roleLine(member: TillStaffMember): string {
    if (member.id !== session.user.id || !member.lastActiveAt) return member.roleLabel;
    const lastActive = new Date(member.lastActiveAt);
    if (Number.isNaN(lastActive.getTime()) || !sameLocalDay(lastActive, now)) return member.roleLabel;
    return `${member.roleLabel} · last at ${formatClock(lastActive)}`;
  }

  async function signInWithPassword() {
    await signOut();
    offlineRouter.push("/sign-in");
  }

  return (
    <div className="center-page">
      <main className="card pin-card">
        <div className="pin-card-top">
          <Logo />
          <span className="place">
            {place} · {formatClock(now)}
          </span>
        </div>
        <div className="pin-layout">
          <div>
            <div className="pin-intro">
              <h1>Till Locked</h1>
              <p>Tap your name and enter your PIN. Everything you do is recorded under your name.</p>
            </div>
            {staff.isPending ? (
              <div className="people" aria-busy="true">
                {[0, 1, 2, 3].map((index) => (
                  <div key={index} className="person-placeholder" />
                ))}
              </div>
            ) : staff.isError ? (
              <LoadErrorPanel error={staff.error} onRetry={() => void staff.refetch()} />
            ) : (
              <div className="people" role="radiogroup" aria-label="Who is signing in">
                {members.map((member) => (
                  <label key={member.id} className="person-choice">
                    <input type="radio" name="person" checked={member.id === chosenId} disabled={checking} onChange={() => choose(member)} />
                    <span className="initials" aria-hidden="true">
                      {member.initials}
                    </span>
                    <span className="name">{member.name}</span>
                    <span className="role">{roleLine(member)}</span>
                  </label>
                ))}
              </div>
            )}
            <p className="notice pin-note">
              The till locks after {idleLockMinutes} minutes without use. A sale in progress is kept for the next person who signs
              in.
            </p>
          </div>
          <section className="pin-entry" aria-label="PIN entry" aria-busy={checking}>
            <div className="who">
              {chosen ? (
                <>
                  <span className="initials" aria-hidden="true">
                    {chosen.initials}
                  </span>
                  <span className="name">{chosen.name}</span>
                  <p className="prompt">Enter your 4-digit PIN</p>
                </>
              ) : (
                <p className="prompt">Tap your name first.</p>
              )}
            </div>
            <PinDots count={digits.length} />
            {message && (
              <p className="notice danger" role="alert">
                {message}
              </p>
            )}
            <PinPad keys={lockPadKeys} disabled={!padOpen} onKey={press} />
          </section>
        </div>
        <div className="pin-footer">
          <span />
          <button type="button" className="button" onClick={() => void signInWithPassword()}>
            Sign In with Password
          </button>
        </div>
      </main>
    </div>
  );
}
