// Values fixed when the pages are built.

/** The back end the pages call (see `apiBase` for how the page's own host can replace it). */
export const configuredApiUrl: string = __QUORVIA_API_URL__;

/** Sent with every error report, so reports can be told apart by build. */
export const releaseTag: string = __QUORVIA_RELEASE_TAG__;

/** The product's display name in page titles. */
export const productTitle = "Quorvia Pharmacy";

export function pageTitle(name: string): string {
  return `${name} · ${productTitle}`;
}
