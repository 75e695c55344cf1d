// The update feed document: the version on offer and where its signed package is.
//
//   {"version": "v0.2.0", "notes": "...", "pub_date": "2026-01-31T09:00:00Z",
//    "platforms": {"linux-x86_64": {"url": "https://...", "signature": "<Base64 of the .minisig file>"}}}
//
// The package may instead stand at the top level as `url` and `signature`. `platforms` wins when
// both are present, so a feed can carry a generic package beside per-platform ones.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "lib/result.h"
#include "update/semver.h"

namespace quorvia::update {

struct FeedEntry {
  Version version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::string url;        // the package
  std::string signature;  // Base64 text of the package's minisign signature file
};

// Reads a feed document. `platform_keys` are the `platforms` members to look for, most specific
// first. A body that is not such a document, or has no package for this platform, is an error.
Result<FeedEntry> parse_feed(std::string_view body, std::span<const std::string> platform_keys);

}  // namespace quorvia::update
