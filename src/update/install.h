// Putting a verified package in place of the installed program folder.
//
// The program is installed as one folder (the folder that holds the running program). A new
// version is unpacked into a private folder beside it, on the same file system, and then swapped
// with the installed one in one step; the old version is deleted only once the new one is in
// place. If anything fails before that, the installed folder is left exactly as it was. There is
// no administrator prompt on Linux: a folder the user cannot write fails the install.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "lib/result.h"

namespace quorvia::update {

// Whether a package could be installed in place of `install_dir` at all: the folder is known and
// both it and the folder holding it can be written. Checked before anything is downloaded.
Status check_install_location(const std::filesystem::path& install_dir, const std::filesystem::path& program_name);

// Installs `tar_gz` (already verified) in place of `install_dir`. Returns the program to start:
// `program_name` inside the newly installed folder, which the package must contain.
Result<std::filesystem::path> install_package(const std::filesystem::path& install_dir,
                                              const std::filesystem::path& program_name,
                                              std::span<const std::uint8_t> tar_gz);

// Swaps the two folders: afterwards `installed` holds what `replacement` held, and `replacement`
// the old version. On failure both are as they were.
Status swap_folders(const std::filesystem::path& installed, const std::filesystem::path& replacement);

}  // namespace quorvia::update
