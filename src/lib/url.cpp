/*
 * Writes origins as text and compares them field by field, so port 443 and port 0 count as
 * different.
 */
#include "lib/url.h"

namespace quorvia {

std::string Origin::serialize() const {
  if (opaque) return "null";
  std::string text = scheme + "://" + host;
  if (port != 0) text += ":" + std::to_string(port);
  return text;
}

bool same_origin(const Origin& a, const Origin& b) {
  if (a.opaque || b.opaque) return false;
  return a.scheme == b.scheme && a.host == b.host && a.port == b.port;
}

}  // namespace quorvia
