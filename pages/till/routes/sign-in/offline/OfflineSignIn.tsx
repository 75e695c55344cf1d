// Signing in on a shared till without a connection: pick your name, enter your 4-digit PIN. The
// PIN is checked on this PC against the verifier in the person's offline credential, and their
// last online session, cached here, becomes the page's session.
import { useEffect, useState } from "react";
import { offlineRouter } from "../../../lib/connectivity/offlineRouter";
import { useOnline } from "../../../lib/connectivity/online";
import { noConnectionText } from "../../../lib/connectivity/texts";
import { useDeviceRecord } from "../../../lib/device/useDeviceRecord";
import { pinAttempts } from "../../../lib/pin/pinAttempts";
import { PinDots, PinPad, pinLength, signInPadKeys } from "../../../lib/pin/PinPad";
import { usePinEntry } from "../../../lib/pin/usePinEntry";
import { authLimits } from "../../../lib/session/authLimits";
import { homePageFor } from "../../../lib/session/homePage";
import { offlinePeople, signInOffline, type OfflinePerson } from "../../../lib/session/offlineSignIn";
import { leaveNotice } from "../../../lib/session/pageNotice";
import { useSession } from "../../../lib/session/SessionProvider";
import { NoConnectionIcon } from "../../../lib/ui/icons";
import { Logo } from "../../../lib/ui/Logo";

export { offlinePeople, signInOffline };

const { codeAttempts, offlinePinDays } = authLimits;
export const tooManyAttemptsText = "Too many attempts. Wait for the connection, then sign in with your password.";

export function wrongPinText(wrongCount: number): string {
  const remaining = codeAttempts - wrongCount;
  if (remaining <= 0) return tooManyAttemptsText;
  return `Incorrect PIN. ${remaining} ${remaining === 1 ? "attempt" : "attempts"} remaining.`;
}

const firstName = (name: string) => name.trim().split(/\s+/)[0] ?? name;

export function OfflineSignIn() {
  const { ready, session, update } = useSession();
  const online = useOnline();
  const device = useDeviceRecord();
  const [people, setPeople] = useState<OfflinePerson[] | null>(null);
  const [chosenId, setChosenId] = useState<string | null>(null);
  // Wrong PINs of this visit: kept when another person is chosen, gone when the page is left.
  const [wrongCount, setWrongCount] = useState(0);

  useEffect(() => {
    let current = true;
    void offlinePeople().then((found) => {
      if (!current) return;
      setPeople(found);
      // With one person to offer there is nothing to choose.
      if (found.length === 1) setChosenId(found[0]!.session.user.id);
    });
    return () => {
      current = false;
    };
  }, []);

  // Somebody signed in already (this page just did it, or another window): on to their home page.
  useEffect(() => {
    if (!ready) return;
    if (session?.branch) offlineRouter.replace(homePageFor(session, device));
    else if (online) offlineRouter.replace("/sign-in");
  }, [ready, session, online, device]);

  const chosen = people?.find((person) => person.session.user.id === chosenId) ?? null;
  const spent = wrongCount >= codeAttempts;

  async function check(pin: string): Promise<string | null> {
    if (!chosen) return "";
    const signedIn = await signInOffline(chosen, pin);
    if (signedIn) {
      leaveNotice({ title: `Signed in offline as ${signedIn.user.name}`, text: "sales sync when the connection is back" });
      // The page moves on once the provider holds the session (the effect above).
      update(signedIn);
      return null;
    }
    const wrong = wrongCount + 1;
    setWrongCount(wrong);
    // The person's own count on this PC (earlier visits too) may leave fewer tries than this visit.
    const { failures } = await pinAttempts.read(chosen.session.user.id);
    return wrongPinText(Math.max(wrong, failures));
  }
  const pin = usePinEntry({ ready: Boolean(chosen) && !spent, check, waitFor: chosenId });
  const { digits, message, checking, open: padOpen, press } = pin;

  function choose(person: OfflinePerson) {
    if (checking) return;
    setChosenId(person.session.user.id);
    pin.clear();
  }

  const shownMessage = spent ? tooManyAttemptsText : message;

  return (
    <div className="center-page">
      <main className="card pin-card">
        <div className="pin-card-top">
          <Logo />
          <span className="chip">
            <NoConnectionIcon size={16} />
            {noConnectionText}
          </span>
        </div>
        <div className="pin-layout">
          <div>
            <div className="pin-intro">
              <h1>Sign In Offline</h1>
              <p>Staff who used this tablet in the last {offlinePinDays} days can still sign in.</p>
            </div>
            <p className="pin-label">Who Is Signing In? · {device.branchName || "this branch"} · this tablet</p>
            {people === null ? (
              <div className="people" aria-busy="true">
                {[0, 1, 2].map((index) => (
                  <div key={index} className="person-placeholder" />
                ))}
              </div>
            ) : people.length === 0 ? (
              <p className="notice warning" role="alert">
                No one has signed in on this tablet in the last {offlinePinDays} days, so offline sign-in isn’t available. Wait
                for the connection, then sign in with your password.
              </p>
            ) : (
              <div className="people" role="radiogroup" aria-label="Who is signing in">
                {people.map((person) => (
                  <label key={person.session.user.id} className="person-choice">
                    <input
                      type="radio"
                      name="person"
                      checked={person.session.user.id === chosenId}
                      disabled={checking}
                      onChange={() => choose(person)}
                    />
                    <span className="initials" aria-hidden="true">
                      {person.session.user.initials}
                    </span>
                    <span className="name">{firstName(person.session.user.name)}</span>
                    <span className="role">{person.session.user.roleLabel}</span>
                  </label>
                ))}
              </div>
            )}
            <div className="notice pin-note">
              <strong>Available offline</strong>
              <p>Sell, fill prescriptions, receive deliveries and count stock. Everything syncs when the connection returns.</p>
              <p>Approvals, network referrals and insurance checks are held until back online.</p>
            </div>
          </div>
          <section className="pin-entry" aria-label="PIN entry" aria-busy={checking}>
            <div className="who">
              {chosen ? (
                <>
                  <span className="initials" aria-hidden="true">
                    {chosen.session.user.initials}
                  </span>
                  <span className="name">{chosen.session.user.name}</span>
                  <p className="prompt">Enter your 4-digit PIN</p>
                </>
              ) : (
                <p className="prompt">Tap your name first.</p>
              )}
            </div>
            <PinDots count={digits.length} />
            {shownMessage && (
              <p className="notice danger" role="alert">
                {shownMessage}
              </p>
            )}
            <PinPad keys={signInPadKeys} disabled={!padOpen} okEnabled={digits.length === pinLength} onKey={press} />
          </section>
        </div>
        <div className="pin-footer">
          <button type="button" className="button" onClick={() => offlineRouter.replace("/sign-in")}>
            Back
          </button>
        </div>
      </main>
    </div>
  );
}
