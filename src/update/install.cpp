#include "update/install.h"

#include <fcntl.h>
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
  static Result<StagingFolder> create_beside(const Installation& installation) {
    std::string pattern = (installation.parent / (installation.work_prefix + "XXXXXX")).string();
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
  // From here on the trial owns the folder: it holds the previous version after the swap.
  void keep() { path_.clear(); }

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

}  // namespace

Status swap_folders(const fs::path& installed, const fs::path& replacement) {
  const std::string parked = replacement.string() + ".old";
  if (!exchange_folders(installed.c_str(), replacement.c_str(), parked.c_str())) return install_error("swap refused");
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

Result<std::unique_ptr<PendingRestart>> install_package(InstallLock lock, const InstallRequest& request,
                                                        std::span<const std::uint8_t> tar_gz) {
  auto step = [&](std::string_view name) {
    if (request.on_step) request.on_step(name);
  };
  std::error_code ec;
  QUORVIA_TRY_STATUS(check_install_location(request.install_dir, request.program_name));
  const Installation installation = Installation::of(request.install_dir);
  // The program installing is evidently working: a trial left without its guard is confirmed, and
  // leftovers of interrupted installs go.
  settle(installation, /*running_version_works=*/true);

  QUORVIA_ASSIGN_OR_RETURN(StagingFolder staging, StagingFolder::create_beside(installation));
  const fs::path fresh = staging.path() / installation.folder.filename();
  if (!fs::create_directory(fresh, ec)) return install_error("cannot create the new folder");
  QUORVIA_TRY_STATUS(unpack_package(tar_gz, fresh));
  // A package without the program would leave nothing to restart into.
  if (!is_executable_file(fresh / request.program_name)) return install_error("package lacks the program");
  fs::permissions(fresh, fs::status(installation.folder, ec).permissions(), ec);
  flush_file_system(fresh);
  step("unpacked");

  const TrialRecord record{.version = request.version,
                           .work_name = staging.path().filename().string(),
                           .new_folder = folder_inode(fresh)};
  QUORVIA_TRY_STATUS(write_trial(installation, record, lock.fd()));
  auto pending = PendingRestart::watch(std::move(lock), installation, record, request.program_name);
  if (!pending) {
    unlink(installation.record.c_str());
    return std::move(pending).error();
  }
  step("recorded");

  // On failure `pending` goes first and its guard drops the record; then the staging folder.
  QUORVIA_TRY_STATUS(swap_folders(installation.folder, fresh));
  flush_folder_entry(installation.parent);
  staging.keep();
  step("swapped");
  return std::move(pending).value();
}

}  // namespace quorvia::update
