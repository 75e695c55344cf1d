#include "update/install.h"

#include <fcntl.h>
#include <stdio.h>  // renameat2 (glibc, Linux)
#include <unistd.h>

#include <cerrno>
#include <string>

#include "update/unpack.h"

namespace quorvia::update {
namespace {

namespace fs = std::filesystem;

Error install_error(std::string detail) { return Error{"install_failed", std::move(detail)}; }

// The private folder beside the installed one that holds the unpacked version and, after the swap,
// the old one. Removed when it goes out of scope, whatever happened.
class StagingFolder {
 public:
  static Result<StagingFolder> create_beside(const fs::path& install_dir) {
    std::string pattern = (install_dir.parent_path() / ("." + install_dir.filename().string() + ".update-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) return install_error("cannot create a folder beside the install folder");
    return StagingFolder(pattern);
  }
  StagingFolder(StagingFolder&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;
  StagingFolder& operator=(StagingFolder&&) = delete;
  ~StagingFolder() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  explicit StagingFolder(fs::path path) : path_(std::move(path)) {}
  fs::path path_;
};

bool writable(const fs::path& folder) { return access(folder.c_str(), W_OK) == 0; }

bool is_executable_file(const fs::path& file) {
  std::error_code ec;
  return fs::is_regular_file(file, ec) && access(file.c_str(), X_OK) == 0;
}

// Flushes the unpacked files to disk before the swap makes them the installed program, so that a
// power cut right after an update cannot leave empty files in place of the program.
void flush_file_system(const fs::path& folder) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
#ifdef __linux__
  syncfs(fd);
#else
  sync();
#endif
  close(fd);
}

void flush_folder_entry(const fs::path& folder) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

bool exchange_atomically(const fs::path& a, const fs::path& b, bool& unsupported) {
#if defined(__linux__) && defined(RENAME_EXCHANGE)
  if (renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0) return true;
  unsupported = errno == EINVAL || errno == ENOSYS || errno == ENOTSUP;
  return false;
#else
  (void)a;
  (void)b;
  unsupported = true;
  return false;
#endif
}

// "/opt/quorvia/" and "/opt/quorvia" are the same folder; the staging folder goes beside it.
fs::path normal_folder(const fs::path& folder) {
  std::error_code ec;
  fs::path normal = fs::absolute(folder, ec).lexically_normal();
  return normal.has_filename() ? normal : normal.parent_path();
}

}  // namespace

Status swap_folders(const fs::path& installed, const fs::path& replacement) {
  bool unsupported = false;
  if (exchange_atomically(installed, replacement, unsupported)) return ok_status();
  if (!unsupported) return install_error("swap refused");

  // No atomic exchange on this file system: move the old version aside, move the new one in, and
  // put the old one back if the second step fails.
  const fs::path parked = replacement.string() + ".old";
  std::error_code ec;
  fs::rename(installed, parked, ec);
  if (ec) return install_error("cannot move the installed folder aside");
  fs::rename(replacement, installed, ec);
  if (ec) {
    std::error_code restore_ec;
    fs::rename(parked, installed, restore_ec);
    return install_error("cannot move the new folder in");
  }
  fs::rename(parked, replacement, ec);  // the caller expects the old version at `replacement`
  return ok_status();
}

Status check_install_location(const fs::path& given_install_dir, const fs::path& program_name) {
  std::error_code ec;
  if (given_install_dir.empty() || program_name.empty()) return install_error("install location unknown");
  const fs::path install_dir = normal_folder(given_install_dir);
  if (!fs::is_directory(install_dir, ec)) return install_error("install location unknown");
  // Moving the folder needs both: the folder holding it, and the folder itself (its ".." entry).
  if (!writable(install_dir) || !writable(install_dir.parent_path())) return install_error("install folder not writable");
  return ok_status();
}

Result<fs::path> install_package(const fs::path& given_install_dir, const fs::path& program_name,
                                 std::span<const std::uint8_t> tar_gz) {
  std::error_code ec;
  QUORVIA_TRY_STATUS(check_install_location(given_install_dir, program_name));
  const fs::path install_dir = normal_folder(given_install_dir);

  QUORVIA_ASSIGN_OR_RETURN(StagingFolder staging, StagingFolder::create_beside(install_dir));
  const fs::path fresh = staging.path() / "new";
  if (!fs::create_directory(fresh, ec)) return install_error("cannot create the new folder");
  QUORVIA_TRY_STATUS(unpack_package(tar_gz, fresh));
  // A package without the program would leave nothing to restart into.
  if (!is_executable_file(fresh / program_name)) return install_error("package lacks the program");
  fs::permissions(fresh, fs::status(install_dir, ec).permissions(), ec);
  flush_file_system(fresh);

  QUORVIA_TRY_STATUS(swap_folders(install_dir, fresh));
  flush_folder_entry(install_dir.parent_path());
  return install_dir / program_name;
}

}  // namespace quorvia::update
