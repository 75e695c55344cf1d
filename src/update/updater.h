// The updater: asks the feed whether a newer version is on offer, and installs it once its
// signature checks out against the public key built into the program.
//
// Each call builds its own Updater from the settings and keeps nothing afterwards. Failure reasons
// are returned as values for the tests; the commands fold them into one answer and show or log
// none of them.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/result.h"
#include "update/config.h"
#include "update/feed.h"
#include "update/guard.h"
#include "update/minisign.h"

namespace quorvia::update {

// Whether this build lets the updater use plain http to a loopback address.
bool loopback_http_allowed_in_this_build();

class Updater {
 public:
  // Fails when the settings are unusable: no feed address, a key that is not a minisign public
  // key, a current version that is not a semantic version.
  static Result<Updater> create(Config config);

  // The entry on offer when it is newer than the running version; nullopt for "no update" (status
  // 204, a version not strictly greater, or a version that failed to start here before). An error
  // for any other failure.
  Result<std::optional<FeedEntry>> check() const;

  // Downloads the package of `entry`, checks its signature and installs it, one install at a time
  // per install folder. The answer restarts into the new version (guard.h).
  Result<std::unique_ptr<PendingRestart>> install(const FeedEntry& entry) const;

 private:
  Updater(Config config, PublicKey key, Version current)
      : config_(std::move(config)), key_(key), current_(std::move(current)) {}

  std::string feed_address() const;
  std::vector<std::string> platform_keys() const;

  Config config_;
  PublicKey key_;
  Version current_;
};

}  // namespace quorvia::update
