// The dashboard's banner while nobody is on duty at the branch.
import { useDuty } from "./DutyProvider";
import { bannerText, bannerTitle, signOnButton } from "./texts";

export function DutyBanner() {
  const { show, canSignOn, signOn } = useDuty();
  if (!show) return null;
  return (
    <section className="notice warning duty-banner" aria-label={bannerTitle}>
      <div>
        <strong>{bannerTitle}</strong>
        <p>{bannerText}</p>
      </div>
      {canSignOn && (
        <button type="button" className="button primary" onClick={signOn}>
          {signOnButton}
        </button>
      )}
    </section>
  );
}
