// Semantic versions (SemVer 2.0.0): parsing and precedence.
//
// The feed may write its version with a leading "v" ("v0.2.0"); the normalised text drops it.
// Precedence ignores build metadata, and a pre-release ranks below its release
// (1.0.0-alpha < 1.0.0-alpha.1 < 1.0.0-beta < 1.0.0).
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvia::update {

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;  // dot-separated identifiers, empty for a release
  std::string build;                     // build metadata, kept for the text only

  // The version as text, without a leading "v".
  std::string text() const;
};

// nullopt when `text` is not a semantic version (after an optional leading "v").
std::optional<Version> parse_version(std::string_view text);

// SemVer precedence. Two versions that differ only in build metadata are equivalent.
std::strong_ordering compare_precedence(const Version& a, const Version& b);

}  // namespace quorvia::update
