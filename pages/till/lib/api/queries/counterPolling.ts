// How the sale screen keeps the lists the back end holds for the counter. The lists that change
// through the day (held sales, prescriptions to pay, holds sent) poll every 30 s; what changes
// rarely (quick picks, the sales settings) stays fresh for 6 hours. Both load only while the
// browser reports itself online: offline there is nothing to ask, and the screen says so instead.
//
// Spread the answer into the query's options, with the online flag of the screen:
//   useQuery({ ...heldSalesQuery(branchId), ...counterPolling(online) })

export const counterPollMs = 30_000;
export const counterFreshMs = 6 * 60 * 60 * 1000;

/** The 30 s polling of a list the counter watches all day; nothing is asked offline. */
export function counterPolling(online: boolean) {
  return {
    enabled: online,
    refetchInterval: online ? counterPollMs : false,
    // The till's window is the cashier's whole screen: keep the counts true even when another
    // program has the focus for a moment.
    refetchIntervalInBackground: true,
  } as const;
}

/** Six hours of freshness for what the back end rarely changes; nothing is asked offline. */
export function counterFreshness(online: boolean) {
  return { enabled: online, staleTime: counterFreshMs, gcTime: counterFreshMs } as const;
}
