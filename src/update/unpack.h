// Unpacking a verified package (a gzip-compressed tar of the install folder's contents) into an
// empty folder.
//
// Every entry must land inside that folder: absolute names, ".." components, links whose targets
// leave the folder and entries written through a link are refused, and so are device files, pipes
// and sockets. Set-user-ID and similar mode bits and file owners are not restored.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "lib/result.h"

namespace quorvia::update {

// On failure the folder may hold part of the package; the caller removes it.
Status unpack_package(std::span<const std::uint8_t> tar_gz, const std::filesystem::path& into);

}  // namespace quorvia::update
