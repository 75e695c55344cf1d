// What the window does when the page it was loading could not be loaded at all.
#pragma once

#include <string>

#include "lib/url.h"

namespace quorvia {

// Why a top-level load failed, as the platform layer sorts the web view's errors. A page that
// answered with an HTTP error status did load: it never gets here.
enum class LoadFailure {
  network,    // no answer: no connection, refused, name lookup or transport failure
  cancelled,  // the load was stopped (a newer navigation, the navigation rule, the user)
  other,      // anything else (an unsupported address, a plug-in or download, ...)
};

// True when a failed load should take the window to the start page instead of the web view's own
// error page: only a network failure of a hosted-app page, so the cashier meets the start page's
// offline panel and "Open Offline Till" rather than a dead end. Built-in pages, other origins,
// cancelled loads and other failures keep the web view's behaviour.
bool open_start_page_after(const std::string& failing_address, LoadFailure failure, const Url& hosted);

}  // namespace quorvia
