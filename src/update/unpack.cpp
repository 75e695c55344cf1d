#include "update/unpack.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorvia::update {
namespace {

namespace fs = std::filesystem;

Error refused(std::string detail) { return Error{"unpack_refused", std::move(detail)}; }
Error failed(std::string detail) { return Error{"unpack_failed", std::move(detail)}; }

std::vector<std::string> components(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// An entry name made safe: relative, no "..", no empty or "." parts. nullopt when it is not safe;
// "" for the folder itself ("./").
std::optional<std::string> clean_entry_name(const char* raw) {
  if (!raw) return std::nullopt;
  std::string name(raw);
  if (name.empty() || name.front() == '/') return std::nullopt;
  std::string cleaned;
  for (const auto& part : components(name)) {
    if (part.empty() || part == ".") continue;
    if (part == "..") return std::nullopt;
    cleaned += (cleaned.empty() ? "" : "/") + part;
  }
  return cleaned;
}

// Whether a symbolic link at `entry_name` with `target` stays inside the folder. Targets may climb
// only at their start ("../lib/x"): those steps go through the link's own parent folders, which are
// real folders, so where the target points can be worked out from the names alone. A ".." after a
// name could climb out of a linked folder instead, so it is refused.
bool link_stays_inside(const std::string& entry_name, const char* raw_target) {
  if (!raw_target || !*raw_target || raw_target[0] == '/') return false;
  auto depth = static_cast<long>(components(entry_name).size()) - 1;  // folders above the link
  bool climbing = true;
  for (const auto& part : components(raw_target)) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!climbing || --depth < 0) return false;
    } else {
      climbing = false;
    }
  }
  return true;
}

struct ReadDeleter {
  void operator()(archive* a) const { archive_read_free(a); }
};
struct WriteDeleter {
  void operator()(archive* a) const { archive_write_free(a); }
};

// A hard link names an entry unpacked before it. Only links to plain files inside are taken: a
// hard link to an unpacked symbolic link would be a copy of that link elsewhere, where its
// relative target may point out.
Status place_hardlink(archive_entry* entry, const fs::path& into, const char* target_name) {
  auto target = clean_entry_name(target_name);
  if (!target || target->empty()) return refused("hard link points out");
  std::error_code ec;
  if (!fs::is_regular_file(fs::symlink_status(into / *target, ec))) return refused("hard link to a non-file");
  archive_entry_set_hardlink(entry, (into / *target).c_str());
  return ok_status();
}

// Checks one entry and points it into `into`. Refuses what could land outside.
Status place_entry(archive_entry* entry, const fs::path& into, const std::string& name) {
  if (const char* hardlink = archive_entry_hardlink(entry)) {
    QUORVIA_TRY_STATUS(place_hardlink(entry, into, hardlink));
  } else {
    switch (archive_entry_filetype(entry)) {
      case AE_IFREG:
      case AE_IFDIR:
        break;
      case AE_IFLNK:
        if (!link_stays_inside(name, archive_entry_symlink(entry))) return refused("link points out");
        break;
      default:
        return refused("special file");
    }
  }
  archive_entry_set_pathname(entry, (into / name).c_str());
  // Plain permissions only: no set-user-ID, set-group-ID or sticky bits from a download.
  archive_entry_set_perm(entry, archive_entry_perm(entry) & 0777);
  return ok_status();
}

}  // namespace

Status unpack_package(std::span<const std::uint8_t> tar_gz, const fs::path& folder) {
  // libarchive refuses to write through a link anywhere on the path, the folder's own path
  // included, so it works on the folder's real path.
  std::error_code ec;
  const fs::path into = fs::canonical(folder, ec);
  if (ec) return failed("no target folder");

  std::unique_ptr<archive, ReadDeleter> reader(archive_read_new());
  std::unique_ptr<archive, WriteDeleter> writer(archive_write_disk_new());
  if (!reader || !writer) return failed("libarchive unavailable");
  archive_read_support_filter_gzip(reader.get());
  archive_read_support_format_tar(reader.get());
  archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM |
                                                   ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                   ARCHIVE_EXTRACT_SECURE_NODOTDOT);
  if (archive_read_open_memory(reader.get(), tar_gz.data(), tar_gz.size()) != ARCHIVE_OK)
    return failed("not a gzip-compressed tar");

  for (;;) {
    archive_entry* entry = nullptr;
    const int next = archive_read_next_header(reader.get(), &entry);
    if (next == ARCHIVE_EOF) break;
    if (next != ARCHIVE_OK) return failed("damaged archive");

    auto name = clean_entry_name(archive_entry_pathname(entry));
    if (!name) return refused("entry name leaves the folder");
    if (name->empty()) continue;  // "./": the folder itself, which already exists
    QUORVIA_TRY_STATUS(place_entry(entry, into, *name));

    if (archive_write_header(writer.get(), entry) != ARCHIVE_OK) return failed("cannot write entry");
    if (archive_entry_size(entry) > 0) {
      const void* block = nullptr;
      size_t size = 0;
      la_int64_t offset = 0;
      int status;
      while ((status = archive_read_data_block(reader.get(), &block, &size, &offset)) == ARCHIVE_OK)
        if (archive_write_data_block(writer.get(), block, size, offset) != ARCHIVE_OK)
          return failed("cannot write data");
      if (status != ARCHIVE_EOF) return failed("damaged archive data");
    }
    if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK) return failed("cannot finish entry");
  }
  // Folder times and modes are set last, once their contents are written.
  if (archive_write_close(writer.get()) != ARCHIVE_OK) return failed("cannot finish unpacking");
  return ok_status();
}

}  // namespace quorvia::update
