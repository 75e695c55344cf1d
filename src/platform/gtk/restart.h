// Where the running program is installed (restarting into a new version: lib/commands_update.h).
#pragma once

#include <filesystem>
#include <optional>

#include "lib/commands.h"

namespace quorvia::gtk {

// The running program's own file; nullopt where the system does not say.
std::optional<std::filesystem::path> program_file();

// Sets the install folder (the folder holding the running program), the program's file name and
// the updater module installed beside it (opened now, loaded when an update command first runs).
void fill_install_location(UpdateSettings& update);

}  // namespace quorvia::gtk
