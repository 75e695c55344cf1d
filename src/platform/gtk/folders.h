// The platform's per-user folders (XDG).
#pragma once

#include <filesystem>

#include "lib/startup.h"

namespace quorvia::gtk {

UserFolders user_folders();
std::filesystem::path user_cache_dir();

}  // namespace quorvia::gtk
