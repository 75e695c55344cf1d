/*
 * Decides whether a failed load opens the start page; an address that cannot be parsed counts as a
 * no.
 */
#include "lib/load_failure.h"

#include "lib/navigation.h"

namespace quorvia {

bool open_start_page_after(const std::string& failing_address, LoadFailure failure, const Url& hosted) {
  if (failure != LoadFailure::network) return false;
  auto url = parse_url(failing_address);
  if (!url || is_builtin_page(*url)) return false;
  return same_origin(url->origin, hosted.origin);
}

}  // namespace quorvia
