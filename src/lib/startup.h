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

// Everything start-up takes from the build, in one value: the hosted app address and the updater's
// configuration. `built_in_settings()` gives this program's; tests may start with others.
struct ShellSettings {
  std::string hosted_app;  // QUORVIA_APP_URL, exactly as set
  UpdateSettings update;   // feed, key, platform and current version; the install place is left empty
};

// The settings this program was built with (the generated lib/build_settings.h).
ShellSettings built_in_settings();

struct StartedShell {
  ShellSettings settings;
  Url hosted;
  std::unique_ptr<store::Store> store;
  PermissionTable permissions;
  std::string offline_script;
  std::filesystem::path data_dir;
  std::filesystem::path config_dir;
};

// Runs, in order: parse the hosted address, resolve and create the data folder, open the store,
// build the permission table (built-in pages and the hosted origin), build the offline till script.
Expected<StartedShell, StartupFailure> set_up_shell(ShellSettings settings, const UserFolders& folders);

// The shared state commands see, built from a started shell.
CommandContext command_context(StartedShell& shell);

}  // namespace quorvia
