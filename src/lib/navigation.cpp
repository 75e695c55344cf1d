/*
 * Sorts addresses into those the window loads, those the system opens and those dropped. An
 * address that cannot be parsed is dropped: neither loaded nor handed on.
 */
#include "lib/navigation.h"

#include <array>
#include <string_view>

namespace quorvia {

namespace {
constexpr std::array<std::string_view, 4> kHandedToSystem = {"http", "https", "mailto", "tel"};
}

bool is_builtin_page(const Url& url) { return url.scheme == "bundle" || url.host == "bundle.localhost"; }

bool stays_in_app(const Url& url, const Url& hosted) {
  if (url.scheme == "bundle") return true;
  if (url.host == "bundle.localhost") return true;
  if (url.href == "about:blank") return true;
  return same_origin(url.origin, hosted.origin);
}

NavigationDecision decide_navigation(const std::string& address, const Url& hosted) {
  // "about:blank" is judged on the text itself: a parser may add nothing to it, but be exact.
  if (address == "about:blank") return {.allow = true};
  auto url = parse_url(address);
  if (!url) return {};
  // Must come before the scheme loop, or the hosted app's own https pages would leave for the
  // system browser.
  if (stays_in_app(*url, hosted)) return {.allow = true};
  for (auto scheme : kHandedToSystem) {
    if (url->scheme == scheme) return {.allow = false, .hand_to_opener = url->href};
  }
  return {};
}

std::string help_address(std::string_view hosted_text) {
  while (hosted_text.ends_with('/')) hosted_text.remove_suffix(1);
  return std::string(hosted_text) + "/help";
}

}  // namespace quorvia
