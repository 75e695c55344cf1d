// Which addresses the main window may load, and what happens to the others.
#pragma once

#include <string>
#include <string_view>

#include "lib/url.h"

namespace quorvia {

// Built-in pages: the `bundle` scheme, or http at host `bundle.localhost`.
bool is_builtin_page(const Url& url);

// True when the main window may load `url`: a built-in page, exactly "about:blank", or an address
// of the hosted app's origin.
bool stays_in_app(const Url& url, const Url& hosted);

struct NavigationDecision {
  bool allow = false;
  // When set, the address to hand to the operating system's default handler.
  std::string hand_to_opener;
};

// The navigation rule for one navigation of the main window (links, redirects, frames alike).
NavigationDecision decide_navigation(const std::string& address, const Url& hosted);

// The hosted app's help pages, which the Help menu hands to the system browser: the hosted address
// (as built in, with or without a trailing slash) followed by "/help".
std::string help_address(std::string_view hosted_text);

}  // namespace quorvia
