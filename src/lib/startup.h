// The set-up step of start-up: everything that must be in place before the main window exists.
// Each failure carries the text start-up writes to standard error before it ends the process.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "lib/commands.h"
#include "lib/permissions.h"
#include "lib/url.h"
#include "store/store.h"

namespace quorvia {

struct StartupFailure {
  std::string text;
};

// What the platform knows of the user's folders; nullopt where it has none.
struct UserFolders {
  std::optional<std::filesystem::path> data_home;    // e.g. $XDG_DATA_HOME
  std::optional<std::filesystem::path> config_home;  // e.g. $XDG_CONFIG_HOME
};

struct StartedShell {
  std::string hosted_text;  // exactly as built in
  Url hosted;
  std::unique_ptr<store::Store> store;
  PermissionTable permissions;
  std::string offline_script;
  std::filesystem::path data_dir;
  std::filesystem::path config_dir;
};

// Runs, in order: parse the hosted address, resolve and create the data folder, open the store,
// build the permission table (built-in pages and the hosted origin), build the offline till script.
Expected<StartedShell, StartupFailure> set_up_shell(std::string_view hosted_text, const UserFolders& folders);

// The shared state commands see, built from a started shell.
CommandContext command_context(StartedShell& shell);

}  // namespace quorvia
