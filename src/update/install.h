// Putting a verified package in place of the installed program folder.
//
// The program is installed as one folder (the folder that holds the running program). A new
// version is unpacked into a private folder beside it, on the same file system, and then swapped
// with the installed one in one step. The previous version is kept beside it until the new one
// has proved that it starts, and is swapped back in if it does not (installation.h, guard.h). If
// anything fails before the swap, the installed folder is left exactly as it was. There is no
// administrator prompt on Linux: a folder the user cannot write fails the install.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "lib/result.h"
#include "update/guard.h"
#include "update/installation.h"

namespace quorvia::update {

// Whether a package could be installed in place of `install_dir` at all: the folder is known and
// both it and the folder holding it can be written. Checked before anything is downloaded.
Status check_install_location(const std::filesystem::path& install_dir, const std::filesystem::path& program_name);

struct InstallRequest {
  std::filesystem::path install_dir;
  std::filesystem::path program_name;  // the program inside it, which the package must contain
  std::string version;                 // the version the package holds
  // Test builds only: told of each step ("unpacked", "recorded", "swapped"), to stop there.
  std::function<void(std::string_view step)> on_step;
};

// Installs `tar_gz` (already verified) in place of the install folder, holding `lock`. The new
// version is then on trial: the answer restarts into it, and the previous version comes back if
// the answer is dropped without restarting or the new program ends before it confirms.
Result<std::unique_ptr<PendingRestart>> install_package(InstallLock lock, const InstallRequest& request,
                                                        std::span<const std::uint8_t> tar_gz);

// Swaps the two folders: afterwards `installed` holds what `replacement` held, and `replacement`
// the old version. On failure both are as they were.
Status swap_folders(const std::filesystem::path& installed, const std::filesystem::path& replacement);

}  // namespace quorvia::update
