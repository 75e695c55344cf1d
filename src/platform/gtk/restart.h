// Where the running program is installed, and restarting into a newly installed version.
#pragma once

#include <filesystem>

#include "lib/commands.h"

namespace quorvia::gtk {

// Sets the install folder (the folder holding the running program) and the program's file name.
void fill_install_location(UpdateSettings& update);

// Replaces this process with `program`. Returns only when it could not be started.
void restart_into(const std::filesystem::path& program);

}  // namespace quorvia::gtk
