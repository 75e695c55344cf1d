/*
 * Turns the settings into a feed request, decides whether the version found there is worth
 * offering, and downloads, verifies and installs its package. create() parses the key and the
 * running version once, so check() and install() can rely on both. install() does not compare
 * versions again; it relies on being given an entry that check() returned. Each step returns its
 * error at once, so a later step runs only when those before it succeeded.
 */
#include "update/updater.h"

#include "update/http.h"
#include "update/install.h"

namespace quorvia::update {
namespace {

// Far more than any feed document; a package may hold the whole program.
constexpr std::size_t kMaxFeedBytes = 1 << 20;
// The package is held in memory whole, because the signature is checked over all of its bytes
// before unpacking starts.
constexpr std::size_t kMaxPackageBytes = std::size_t{1} << 30;

// The search resumes after the inserted value, so a value that contains its own placeholder is not
// expanded again and the loop ends.
void replace_all(std::string& text, std::string_view placeholder, const std::string& value) {
  for (auto at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size()))
    text.replace(at, placeholder.size(), value);
}

bool is_success(long status) { return status >= 200 && status < 300; }

}  // namespace

// Fixed at compile time. Updater itself reads config_.allow_loopback_http, so whoever fills the
// Config has to copy this answer into it.
bool loopback_http_allowed_in_this_build() {
#ifdef QUORVIA_UPDATE_LOOPBACK_HTTP
  return true;
#else
  return false;
#endif
}

Result<Updater> Updater::create(Config config) {
  if (config.feed_url.empty()) return Error{"config", "no feed address"};
  QUORVIA_ASSIGN_OR_RETURN(PublicKey key, parse_public_key(config.public_key));
  auto current = parse_version(config.current_version);
  if (!current) return Error{"config", "current version is not a semantic version"};
  return Updater(std::move(config), key, std::move(*current));
}

std::string Updater::feed_address() const {
  std::string address = config_.feed_url;
  replace_all(address, "{{target}}", config_.target);
  replace_all(address, "{{arch}}", config_.arch);
  // The normalised text goes into the address: a configured "v0.2.0" is sent as "0.2.0".
  replace_all(address, "{{current_version}}", current_.text());
  return address;
}

// A target of "linux" and an arch of "x86_64" give the single key "linux-x86_64".
std::vector<std::string> Updater::platform_keys() const {
  // This build defines no package kind, so only the operating-system-and-architecture key applies.
  return {config_.target + "-" + config_.arch};
}

Result<std::optional<FeedEntry>> Updater::check() const {
  QUORVIA_ASSIGN_OR_RETURN(HttpResponse response, http_get({.url = feed_address(),
                                                            .accept = "application/json",
                                                            .max_body_bytes = kMaxFeedBytes,
                                                            .allow_loopback_http = config_.allow_loopback_http}));
  // 204 also counts as a success in is_success, so it is answered first; otherwise its empty body
  // would go to parse_feed.
  if (response.status == 204) return std::optional<FeedEntry>();
  if (!is_success(response.status)) return Error{"feed_status", std::to_string(response.status)};
  QUORVIA_ASSIGN_OR_RETURN(FeedEntry entry, parse_feed(response.body, platform_keys()));
  // Equal precedence is no update either: 1.2.0+b2 is not offered to a running 1.2.0+b1.
  if (compare_precedence(entry.version, current_) <= 0) return std::optional<FeedEntry>();
  // Without an install folder there is no list of refused versions to look in. The lookup is by
  // normalised text, the same form install() passes on as .version.
  if (!config_.install_dir.empty() &&
      refused_versions(Installation::of(config_.install_dir)).contains(entry.version.text()))
    return std::optional<FeedEntry>();
  return std::optional<FeedEntry>(std::move(entry));
}

Result<std::unique_ptr<PendingRestart>> Updater::install(const FeedEntry& entry) const {
  // A folder that cannot be replaced, or one that another install is working on, fails before the
  // download, not after it.
  QUORVIA_TRY_STATUS(check_install_location(config_.install_dir, config_.program_name));
  // The lock is held across the download and then moved into install_package, so there is no gap
  // in which another install could start.
  QUORVIA_ASSIGN_OR_RETURN(InstallLock lock, InstallLock::try_take(Installation::of(config_.install_dir)));
  QUORVIA_ASSIGN_OR_RETURN(HttpResponse response, http_get({.url = entry.url,
                                                            .accept = "application/octet-stream",
                                                            .max_body_bytes = kMaxPackageBytes,
                                                            .allow_loopback_http = config_.allow_loopback_http}));
  if (!is_success(response.status)) return Error{"package_status", std::to_string(response.status)};
  // A view into response.body, not a copy: the bytes verified are the very bytes installed, and
  // response must outlive both uses.
  const std::span<const std::uint8_t> package(reinterpret_cast<const std::uint8_t*>(response.body.data()),
                                              response.body.size());
  // Nothing from the package is unpacked before its signature checks out.
  QUORVIA_TRY_STATUS(verify_signature(key_, entry.signature, package));
  return install_package(std::move(lock),
                         {.install_dir = config_.install_dir,
                          .program_name = config_.program_name,
                          .version = entry.version.text(),
                          .on_step = config_.on_install_step},
                         package);
}

}  // namespace quorvia::update
