// A parsed web address and its origin, as the WHATWG URL standard defines them. Parsing itself is
// a platform service (the web view's own parser), so that the program and its web view never
// disagree on what an address means.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvia {

struct Origin {
  // An opaque origin (data:, about:, mailto:, bundle:, ...) equals no origin, itself included.
  bool opaque = true;
  std::string scheme;  // lower case
  std::string host;    // as the parser normalised it (lower-case names, canonical IP addresses)
  uint16_t port = 0;   // 0 = the scheme's default port

  // scheme "://" host [":" port], or "null" for an opaque origin.
  std::string serialize() const;
};

bool same_origin(const Origin& a, const Origin& b);

struct Url {
  std::string href;    // the whole address as the parser normalised it
  std::string scheme;  // lower case, without ":"
  std::string host;    // empty when the address has none
  std::string path;
  Origin origin;
};

// Parses an absolute address; nullopt when it is not one. Implemented by the platform layer.
std::optional<Url> parse_url(std::string_view text);

}  // namespace quorvia
