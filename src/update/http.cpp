#include "update/http.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <optional>

namespace quorvia::update {
namespace {

// A connection that moves less than one byte a second for this long is given up, so that a dead
// download host cannot hold a worker thread forever. Long enough that a slow line still works.
constexpr long kStallSeconds = 120;
constexpr long kConnectSeconds = 60;

Error network(std::string detail) { return Error{"network", std::move(detail)}; }

void init_curl_once() {
  // curl_global_init is not thread-safe in every build; the first update call does it, once.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlFree {
  void operator()(char* text) const { curl_free(text); }
};

std::string url_part(CURLU* url, CURLUPart part) {
  char* raw = nullptr;
  if (curl_url_get(url, part, &raw, 0) != CURLUE_OK || !raw) return {};
  std::unique_ptr<char, CurlFree> owned(raw);
  return std::string(owned.get());
}

bool is_loopback_host(std::string host) {
  if (host == "localhost") return true;
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
  return false;
}

struct Download {
  std::string body;
  std::size_t limit = 0;
  bool too_long = false;
};

size_t on_data(char* data, size_t size, size_t count, void* user) {
  auto& download = *static_cast<Download*>(user);
  const size_t bytes = size * count;
  if (download.body.size() + bytes > download.limit) {
    download.too_long = true;
    return 0;  // stops the transfer
  }
  download.body.append(data, bytes);
  return bytes;
}

struct EasyDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

struct Address {
  std::string scheme;
  bool loopback = false;
};

std::optional<Address> parse_address(const std::string& text) {
  std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
  if (!url || curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return std::nullopt;
  return Address{url_part(url.get(), CURLUPART_SCHEME), is_loopback_host(url_part(url.get(), CURLUPART_HOST))};
}

bool allowed(const std::optional<Address>& address, bool allow_loopback_http) {
  if (!address) return false;
  if (address->scheme == "https") return true;
  return address->scheme == "http" && allow_loopback_http && address->loopback;
}

}  // namespace

bool url_allowed(const std::string& text, bool allow_loopback_http) {
  return allowed(parse_address(text), allow_loopback_http);
}

Result<HttpResponse> http_get(const HttpRequest& request) {
  const auto address = parse_address(request.url);
  if (!allowed(address, request.allow_loopback_http)) return network("address not allowed");
  init_curl_once();
  std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
  if (!curl) return network("no curl handle");

  std::unique_ptr<curl_slist, ListDeleter> headers(
      curl_slist_append(nullptr, ("Accept: " + request.accept).c_str()));
  Download download;
  download.limit = request.max_body_bytes;

  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_USERAGENT, "Quorvia-Desktop");
  // The address was checked above; this keeps curl itself to the same schemes.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, request.allow_loopback_http ? "http,https" : "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  // A proxy from the environment would otherwise be handed loopback addresses it cannot reach.
  if (address->loopback) curl_easy_setopt(c, CURLOPT_PROXY, "");
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);  // worker threads: no SIGALRM for name look-ups
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_data);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &download);
  // An answer that announces more than we would keep is refused before it is read.
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_body_bytes));

  const CURLcode code = curl_easy_perform(c);
  if (code != CURLE_OK) return network(download.too_long ? "answer too long" : curl_easy_strerror(code));

  HttpResponse response;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response.status);
  response.body = std::move(download.body);
  return response;
}

}  // namespace quorvia::update
