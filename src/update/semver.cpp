/*
 * Parses version strings and orders them by Semantic Versioning precedence. parse_version()
 * refuses malformed text instead of repairing it, and the comparison relies on that: numeric
 * identifiers reach it without leading zeros. Build metadata is kept for text() but plays no part
 * in the order.
 */
#include "update/semver.h"

#include <algorithm>
#include <charconv>
#include <tuple>

namespace quorvia::update {
namespace {

bool is_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

// A numeric part: digits, no leading zero unless it is "0", and small enough to hold.
std::optional<std::uint64_t> parse_number(std::string_view s) {
  // from_chars reports a value beyond 64 bits as an error, so it is refused rather than wrapped
  // round.
  if (!is_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

// Empty parts are kept, so "1..2" gives three parts and the callers can refuse the empty one. The
// parts point into the caller's text.
std::vector<std::string_view> split(std::string_view s, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    auto at = s.find(separator);
    parts.push_back(s.substr(0, at));
    if (at == std::string_view::npos) return parts;
    s.remove_prefix(at + 1);
  }
}

std::strong_ordering compare_identifiers(const std::string& a, const std::string& b) {
  const bool a_numeric = is_digits(a), b_numeric = is_digits(b);
  if (a_numeric && b_numeric) {
    // No leading zeros (checked when parsed), so the longer number is the greater one.
    if (a.size() != b.size()) return a.size() <=> b.size();
    return a.compare(b) <=> 0;
  }
  // A numeric identifier ranks below one with letters or hyphens: 1.0.0-1 comes before
  // 1.0.0-alpha.
  if (a_numeric != b_numeric) return a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;  // ASCII order
}

}  // namespace

// A leading "v" is not restored: "v1.2.3" comes back as "1.2.3".
std::string Version::text() const {
  std::string out = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  for (std::size_t i = 0; i < pre_release.size(); ++i) out += (i == 0 ? "-" : ".") + pre_release[i];
  if (!build.empty()) out += "+" + build;
  return out;
}

std::optional<Version> parse_version(std::string_view text) {
  if (!text.empty() && text.front() == 'v') text.remove_prefix(1);
  Version version;

  // The build part is cut off first because it may contain hyphens: in "1.2.3+a-b" the hyphen does
  // not start a pre-release.
  if (auto plus = text.find('+'); plus != std::string_view::npos) {
    std::string_view build = text.substr(plus + 1);
    for (auto id : split(build, '.'))
      if (!is_identifier(id)) return std::nullopt;
    version.build = std::string(build);
    text = text.substr(0, plus);
  }
  // Only the first hyphen separates; later ones belong to the identifiers. "1.2.3-" leaves one
  // empty identifier and is refused.
  if (auto dash = text.find('-'); dash != std::string_view::npos) {
    for (auto id : split(text.substr(dash + 1), '.')) {
      if (!is_identifier(id) || (is_digits(id) && !parse_number(id))) return std::nullopt;
      version.pre_release.emplace_back(id);
    }
    text = text.substr(0, dash);
  }
  auto core = split(text, '.');
  if (core.size() != 3) return std::nullopt;
  auto major = parse_number(core[0]), minor = parse_number(core[1]), patch = parse_number(core[2]);
  if (!major || !minor || !patch) return std::nullopt;
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  return version;
}

std::strong_ordering compare_precedence(const Version& a, const Version& b) {
  if (auto c = std::tie(a.major, a.minor, a.patch) <=> std::tie(b.major, b.minor, b.patch); c != 0) return c;
  // A release outranks any of its pre-releases.
  if (a.pre_release.empty() || b.pre_release.empty())
    return a.pre_release.empty() <=> b.pre_release.empty();
  const std::size_t common = std::min(a.pre_release.size(), b.pre_release.size());
  // The first differing identifier decides: rc.9 comes before rc.10, as 9 has fewer digits than
  // 10.
  for (std::size_t i = 0; i < common; ++i)
    if (auto c = compare_identifiers(a.pre_release[i], b.pre_release[i]); c != 0) return c;
  // With all shared identifiers equal, the longer list is greater: alpha comes before alpha.1.
  return a.pre_release.size() <=> b.pre_release.size();
}

}  // namespace quorvia::update
