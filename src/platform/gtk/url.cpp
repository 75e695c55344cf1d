// Address parsing with the web view's own URL parser (through its security-origin API) and GLib's
// URI parser for the normalised text, so that the navigation rule and the permission check see an
// address exactly as the web view does.
#include <glib.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <memory>

#include "lib/url.h"

namespace quorvia {

namespace {

struct GUriDeleter {
  void operator()(GUri* uri) const { g_uri_unref(uri); }
};
struct OriginDeleter {
  void operator()(WebKitSecurityOrigin* origin) const { webkit_security_origin_unref(origin); }
};
struct GFreeDeleter {
  void operator()(char* text) const { g_free(text); }
};

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

constexpr const char* kTupleSchemes[] = {"http", "https", "ws", "wss", "ftp"};

bool has_tuple_origin(const std::string& scheme) {
  return std::any_of(std::begin(kTupleSchemes), std::end(kTupleSchemes), [&](const char* s) { return scheme == s; });
}

Origin origin_of(const std::string& scheme, const std::string& text) {
  Origin origin;
  if (scheme == "blob") {
    // A blob: address has the origin of the address inside it.
    auto inner = parse_url(std::string_view(text).substr(5));
    if (inner && inner->scheme != "blob") return inner->origin;
    return origin;
  }
  if (!has_tuple_origin(scheme)) return origin;
  std::unique_ptr<WebKitSecurityOrigin, OriginDeleter> parsed(webkit_security_origin_new_for_uri(text.c_str()));
  if (!parsed) return origin;
  const char* protocol = webkit_security_origin_get_protocol(parsed.get());
  const char* host = webkit_security_origin_get_host(parsed.get());
  if (!protocol || !host || !*host) return origin;
  origin.opaque = false;
  origin.scheme = protocol;
  origin.host = host;
  origin.port = webkit_security_origin_get_port(parsed.get());
  return origin;
}

}  // namespace

std::optional<Url> parse_url(std::string_view text) {
  const std::string input(text);
  GError* error = nullptr;
  std::unique_ptr<GUri, GUriDeleter> uri(
      g_uri_parse(input.c_str(), static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_SCHEME_NORMALIZE), &error));
  if (!uri) {
    g_clear_error(&error);
    return std::nullopt;
  }
  Url url;
  url.scheme = lower(g_uri_get_scheme(uri.get()));
  const char* host = g_uri_get_host(uri.get());
  url.host = host ? lower(host) : std::string();
  url.path = g_uri_get_path(uri.get());
  std::unique_ptr<char, GFreeDeleter> href(g_uri_to_string(uri.get()));
  url.href = href.get();
  if (has_tuple_origin(url.scheme) && url.host.empty()) return std::nullopt;
  url.origin = origin_of(url.scheme, url.href);
  if (!has_tuple_origin(url.scheme)) return url;
  if (url.origin.opaque) return std::nullopt;
  // Take the web view's canonical host (lower case, canonical IP addresses) into the text too.
  url.host = url.origin.host;
  std::string bare_host = url.host;
  if (bare_host.size() > 2 && bare_host.front() == '[') bare_host = bare_host.substr(1, bare_host.size() - 2);
  std::unique_ptr<char, GFreeDeleter> canonical(g_uri_join(
      G_URI_FLAGS_ENCODED, url.scheme.c_str(), g_uri_get_userinfo(uri.get()), bare_host.c_str(),
      url.origin.port == 0 ? -1 : url.origin.port, g_uri_get_path(uri.get()), g_uri_get_query(uri.get()),
      g_uri_get_fragment(uri.get())));
  url.href = canonical.get();
  return url;
}

}  // namespace quorvia
