// The updater module's side (built into quorvia-updater.so, see updater_module.h): the whole
// check and install over the Updater, which brings libcurl, libsodium and libarchive with it.
#include "update/updater.h"
#include "update/updater_module.h"

namespace quorvia::update {
namespace {

// Plain http to a loopback feed is this module's build's decision, not the caller's.
Config under_this_builds_rules(Config config) {
  config.allow_loopback_http = loopback_http_allowed_in_this_build();
  return config;
}

Result<std::optional<Offer>> check(const Config& config) {
  QUORVIA_ASSIGN_OR_RETURN(Updater updater, Updater::create(under_this_builds_rules(config)));
  QUORVIA_ASSIGN_OR_RETURN(std::optional<FeedEntry> entry, updater.check());
  if (!entry) return std::optional<Offer>();
  return std::optional<Offer>(Offer{.version = entry->version.text(), .notes = entry->notes});
}

Result<std::unique_ptr<PendingRestart>> install_newest(const Config& config) {
  QUORVIA_ASSIGN_OR_RETURN(Updater updater, Updater::create(under_this_builds_rules(config)));
  // Checks again: the version installed is the newest on offer now, not the one the page showed.
  QUORVIA_ASSIGN_OR_RETURN(std::optional<FeedEntry> entry, updater.check());
  if (!entry) return Error{"no_update", "no newer version is on offer"};
  return updater.install(*entry);
}

constexpr UpdaterModuleEntry kEntry{
    .interface_version = kUpdaterModuleInterface,
    .check = check,
    .install_newest = install_newest,
};

}  // namespace
}  // namespace quorvia::update

extern "C" __attribute__((visibility("default"))) const quorvia::update::UpdaterModuleEntry* quorvia_updater_module() {
  return &quorvia::update::kEntry;
}
