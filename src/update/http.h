// HTTP GET over libcurl for the feed and the package.
//
// Only https, with certificate and host checks on. A test build may also use plain http, and only
// to a loopback address (127.0.0.0/8, ::1, localhost): the tests serve their feed from one.
// Redirects are followed to https addresses only.
#pragma once

#include <cstddef>
#include <string>

#include "lib/result.h"

namespace quorvia::update {

struct HttpRequest {
  std::string url;
  std::string accept;              // the Accept header
  std::size_t max_body_bytes = 0;  // a longer answer fails: a feed or package is never that big
  bool allow_loopback_http = false;
};

struct HttpResponse {
  long status = 0;
  std::string body;
};

// Any answer the server gives, whatever its status; an error only when there was no whole answer
// (refused address, network failure, TLS failure, answer too long, connection stalled).
Result<HttpResponse> http_get(const HttpRequest& request);

// Whether `url` may be fetched at all under the rule above.
bool url_allowed(const std::string& url, bool allow_loopback_http);

}  // namespace quorvia::update
