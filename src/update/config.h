// The updater's settings for one call: fixed at build time, the install place found at start.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace quorvia::update {

struct Config {
  std::string feed_url;         // may hold {{target}}, {{arch}}, {{current_version}}
  std::string public_key;       // Base64 text of the minisign public key file
  std::string target;           // "linux"
  std::string arch;             // "x86_64"
  std::string current_version;  // "0.1.0"
  std::filesystem::path install_dir;   // the installed program folder
  std::filesystem::path program_name;  // the program inside it
  // Test builds only: their feed is on a loopback address. The updater module sets it from its
  // own build (loopback_http_allowed_in_this_build), whatever the caller gave.
  bool allow_loopback_http = false;
  std::function<void(std::string_view step)> on_install_step;  // test builds only, see InstallRequest
};

}  // namespace quorvia::update
