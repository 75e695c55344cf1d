// Which overview the person last looked at, all branches or one, kept across pages. Other parts of
// the page learn of a change through a window event of the same name.
export const overviewScopeKey = "quorvia.overview";

export type OverviewScope = "all" | "branch";

export function setOverviewScope(scope: OverviewScope): void {
  try {
    if (localStorage.getItem(overviewScopeKey) === scope) return;
    localStorage.setItem(overviewScopeKey, scope);
  } catch {
    // without storage the scope simply is not remembered
  }
  window.dispatchEvent(new CustomEvent(overviewScopeKey, { detail: scope }));
}
