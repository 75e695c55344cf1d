// A short success notice that outlives a page load: every move between till pages is a full
// load, so a notice such as "Signed in as …" is left in session storage by the page that signs
// in and shown once by the page that opens next.
import "./pageNotice.css";
import { useEffect, useState } from "react";

export const pageNoticeKey = "quorvia.notice";
const showMs = 6_000;

export interface PageNotice {
  title: string;
  text?: string;
}

export function leaveNotice(notice: PageNotice): void {
  try {
    sessionStorage.setItem(pageNoticeKey, JSON.stringify(notice));
  } catch {
    // the next page simply shows no notice
  }
}

export function takeNotice(): PageNotice | null {
  try {
    const text = sessionStorage.getItem(pageNoticeKey);
    sessionStorage.removeItem(pageNoticeKey);
    const value = text === null ? null : (JSON.parse(text) as Partial<PageNotice>);
    return value && typeof value.title === "string" ? { title: value.title, text: typeof value.text === "string" ? value.text : undefined } : null;
  } catch {
    return null;
  }
}

let carried: { notice: PageNotice | null } | undefined;

/** Shows the notice left by the previous page, for a few seconds. */
export function CarriedNotice() {
  const [notice, setNotice] = useState<PageNotice | null>(null);
  useEffect(() => {
    // Taken once per page load, however often the frame mounts.
    carried ??= { notice: takeNotice() };
    if (!carried.notice) return;
    setNotice(carried.notice);
    const timer = window.setTimeout(() => setNotice(null), showMs);
    return () => window.clearTimeout(timer);
  }, []);
  if (!notice) return null;
  return (
    <div className="page-notice" role="status">
      <strong>{notice.title}</strong>
      {notice.text && <span>{notice.text}</span>}
    </div>
  );
}
