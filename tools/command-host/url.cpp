// The command host's address parser: libcurl's URL API (the updater's HTTP library), so that the
// host links no toolkit. The window uses the web view's own parser instead; the two agree on every
// address of tests/lib/url_cases.h, which both are tested against. What this one adds to curl is
// the web address standard's reading where curl's differs: a backslash is a slash in an http(s),
// ws(s) or ftp address, hosts are lower case, a scheme's default port is no port, and an address
// without "//" (about:, data:, blob:, ...) has an opaque origin (a blob: address takes the origin
// of the address inside it). Internationalised host names are refused: curl here cannot convert
// them to the form the web view compares.
#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>

#include "lib/url.h"

namespace quorvia {

namespace {

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

struct Special {
  const char* scheme;
  uint16_t default_port;
};
constexpr Special kSpecialSchemes[] = {{"http", 80}, {"https", 443}, {"ws", 80}, {"wss", 443}, {"ftp", 21}};

const Special* special_scheme(const std::string& scheme) {
  auto found = std::find_if(std::begin(kSpecialSchemes), std::end(kSpecialSchemes),
                            [&](const Special& s) { return scheme == s.scheme; });
  return found == std::end(kSpecialSchemes) ? nullptr : found;
}

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

bool valid_scheme(std::string_view scheme) {
  if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme[0]))) return false;
  return std::all_of(scheme.begin(), scheme.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '+' || c == '-' || c == '.';
  });
}

// Spaces, controls and non-ASCII bytes are refused anywhere, as the window's parser refuses them.
bool plain_text(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](unsigned char c) { return c > 0x20 && c < 0x7f; });
}

std::string part(CURLU* url, CURLUPart which) {
  char* text = nullptr;
  if (curl_url_get(url, which, &text, 0) != CURLUE_OK || !text) return {};
  std::string value(text);
  curl_free(text);
  return value;
}

// An address with an authority ("scheme://..."), read by curl.
std::optional<Url> parse_hierarchical(const std::string& scheme, std::string text) {
  const Special* special = special_scheme(scheme);
  if (special) {
    const size_t end = std::min(text.find('?'), text.find('#'));
    std::replace(text.begin(), end == std::string::npos ? text.end() : text.begin() + end, '\\', '/');
  }
  std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return std::nullopt;
  Url url;
  url.scheme = scheme;
  url.host = lower(part(parsed.get(), CURLUPART_HOST));
  url.path = part(parsed.get(), CURLUPART_PATH);
  if (!special) {
    url.href = scheme + text.substr(scheme.size());
    return url;
  }
  if (url.host.empty()) return std::nullopt;
  const std::string port_text = part(parsed.get(), CURLUPART_PORT);
  const uint16_t port = port_text.empty() ? 0 : static_cast<uint16_t>(std::stoi(port_text));
  url.origin = Origin{.opaque = false, .scheme = scheme, .host = url.host,
                      .port = port == special->default_port ? uint16_t{0} : port};

  std::string user = part(parsed.get(), CURLUPART_USER);
  const std::string password = part(parsed.get(), CURLUPART_PASSWORD);
  if (!password.empty()) user += ":" + password;
  const std::string query = part(parsed.get(), CURLUPART_QUERY);
  const std::string fragment = part(parsed.get(), CURLUPART_FRAGMENT);
  url.href = scheme + "://" + (user.empty() ? "" : user + "@") + url.origin.host +
             (url.origin.port ? ":" + std::to_string(url.origin.port) : "") + url.path +
             (query.empty() ? "" : "?" + query) + (fragment.empty() ? "" : "#" + fragment);
  return url;
}

}  // namespace

std::optional<Url> parse_url(std::string_view text) {
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos || !plain_text(text) || !valid_scheme(text.substr(0, colon)))
    return std::nullopt;
  const std::string scheme = lower(std::string(text.substr(0, colon)));
  const std::string_view rest = text.substr(colon + 1);
  if (rest.starts_with("//")) return parse_hierarchical(scheme, std::string(text));
  if (special_scheme(scheme)) return std::nullopt;

  Url url;
  url.scheme = scheme;
  url.path = std::string(rest);
  url.href = scheme + ":" + url.path;
  if (scheme == "blob") {
    auto inner = parse_url(rest);
    if (inner && inner->scheme != "blob") url.origin = inner->origin;
  }
  return url;
}

}  // namespace quorvia
