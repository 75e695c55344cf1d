/*
 * Keeps the on-disk state of an update beside the install folder. Installation::of() derives the
 * paths the other functions work on. A trial is recognised by comparing the inode in the record
 * with that of the install folder, so the swap itself changes the state and no flag has to be kept
 * in step with it. settle() uses this to sort out what an interrupted install left, and expects
 * the InstallLock to be held; confirm_started() ends a trial once the new version works.
 */
#include "update/installation.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace quorvia::update {
namespace {

namespace fs = std::filesystem;

Error install_error(std::string detail) { return Error{"install_failed", std::move(detail)}; }

// Gives nullopt when the file cannot be opened, but an empty string for an empty file.
// read_trial() needs the difference: no file means no trial, an empty one counts as damaged.
std::optional<std::string> read_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Writes `text` to `file` so that a reader sees the old content or the whole new one, never a part.
Status replace_file(const fs::path& file, const fs::path& temporary, const std::string& text, int folder_fd) {
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return install_error("cannot write " + temporary.filename().string());
  // The content is flushed before the rename; otherwise a power cut could leave the final name on
  // an empty or partial file. A short write counts as a failure, and the old file stays.
  const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && fsync(fd) == 0;
  close(fd);
  if (!written || rename(temporary.c_str(), file.c_str()) != 0) {
    unlink(temporary.c_str());
    return install_error("cannot write " + file.filename().string());
  }
  // The rename changes the folder, not the file, so it needs a flush of its own.
  fsync(folder_fd);
  return ok_status();
}

// Drops the record and, after it, the work folder holding the previous version: from here on the
// installed version is the only one.
void confirm(const Installation& installation, const TrialRecord& record) {
  // The record goes first: a kill between the two steps then leaves only a stray work folder,
  // which settle() sweeps up. The other way round, a record would promise a previous version that
  // is gone. If the unlink fails, the previous version is kept.
  if (unlink(installation.record.c_str()) != 0) return;
  const int fd = open(installation.parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    // Flushed before the removal, so that a power cut cannot bring the record back after its
    // folder is gone.
    fsync(fd);
    close(fd);
  }
  std::error_code ec;
  fs::remove_all(installation.parent / record.work_name, ec);
}

}  // namespace

fs::path normal_folder(const fs::path& folder) {
  std::error_code ec;
  fs::path normal = fs::absolute(folder, ec).lexically_normal();
  // "/opt/quorvia/" keeps its trailing slash when normalised and so has no filename; its parent
  // path is "/opt/quorvia". Without this step of() would build its names from an empty folder
  // name.
  return normal.has_filename() ? normal : normal.parent_path();
}

ino_t folder_inode(const fs::path& folder) {
  struct stat info {};
  // lstat does not follow a symbolic link: a link answers with its own inode, not its target's.
  return lstat(folder.c_str(), &info) == 0 ? info.st_ino : 0;
}

Installation Installation::of(const fs::path& install_dir) {
  Installation installation;
  installation.folder = normal_folder(install_dir);
  installation.parent = installation.folder.parent_path();
  const std::string hidden = "." + installation.folder.filename().string();
  installation.work_prefix = hidden + ".update-";
  installation.record = installation.parent / (hidden + ".trial");
  installation.refused = installation.parent / (hidden + ".refused");
  return installation;
}

Result<InstallLock> InstallLock::try_take(const Installation& installation) {
  const int fd = open(installation.parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return install_error("cannot open the folder holding the install folder");
  // The lock belongs to the open descriptor, so it ends with the process even after a kill.
  // LOCK_NB refuses a second taker at once instead of waiting.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return install_error("another install is under way");
  }
  return InstallLock(fd);
}

InstallLock::~InstallLock() {
  if (fd_ >= 0) close(fd_);  // closing the last descriptor of the open folder releases the lock
}

// The work name is checked because confirm() deletes the folder it names, with everything in it.
std::optional<TrialRecord> read_trial(const Installation& installation) {
  auto text = read_text(installation.record);
  if (!text) return std::nullopt;
  std::istringstream lines(*text);
  TrialRecord record;
  unsigned long long inode = 0;
  if (!std::getline(lines, record.version) || !std::getline(lines, record.work_name) || !(lines >> inode))
    return TrialRecord{};  // damaged: names no work folder and matches no folder, so it is dropped
  // Only a work folder of ours beside the install folder, never a path elsewhere.
  if (!record.work_name.starts_with(installation.work_prefix) || record.work_name.find('/') != std::string::npos)
    return TrialRecord{};
  record.new_folder = static_cast<ino_t>(inode);
  return record;
}

Status write_trial(const Installation& installation, const TrialRecord& record, int folder_fd) {
  const std::string text =
      record.version + "\n" + record.work_name + "\n" + std::to_string(static_cast<unsigned long long>(record.new_folder)) + "\n";
  return replace_file(installation.record, installation.temporary("trial"), text, folder_fd);
}

bool trial_in_place(const Installation& installation, const TrialRecord& record) {
  // A missing install folder also has inode 0, so without the first test it would match a damaged
  // record.
  return record.new_folder != 0 && folder_inode(installation.folder) == record.new_folder;
}

std::set<std::string> refused_versions(const Installation& installation) {
  std::set<std::string> versions;
  std::istringstream lines(read_text(installation.refused).value_or(""));
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) versions.insert(line);
  return versions;
}

// Only builds the text. With 1.2.0 and 1.3.0 on file, adding 1.2.0 gives 1.3.0, then 1.2.0: the
// added version is last and appears once.
std::string refused_list_with(const Installation& installation, const std::string& version) {
  std::string text;
  for (const auto& refused : refused_versions(installation))
    if (refused != version) text += refused + "\n";
  return text + version + "\n";
}

void settle(const Installation& installation, bool running_version_works) {
  std::optional<TrialRecord> record = read_trial(installation);
  if (record && trial_in_place(installation, *record)) {
    if (running_version_works) {
      confirm(installation, *record);
      record.reset();
    }
  } else if (record) {
    unlink(installation.record.c_str());  // the swap never happened or was undone
    record.reset();
  }

  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(installation.parent, ec)) {
    const std::string name = entry.path().filename().string();
    // The prefix also matches the .tmp files named by temporary(), but neither the trial record
    // nor the refused list.
    if (!name.starts_with(installation.work_prefix)) continue;
    if (record && name == record->work_name) continue;  // holds the previous version on trial
    std::error_code remove_ec;
    fs::remove_all(entry.path(), remove_ec);
  }
}

void settle_at_start(const fs::path& install_dir) {
  if (install_dir.empty()) return;
  const Installation installation = Installation::of(install_dir);
  auto lock = InstallLock::try_take(installation);
  if (!lock) return;  // an install or a guard is at work and tidies up itself
  settle(installation, /*running_version_works=*/false);
}

// Does nothing unless the recorded version is in place, so a further call after the record is gone
// has no effect.
void confirm_started(const fs::path& install_dir) {
  if (install_dir.empty()) return;
  const Installation installation = Installation::of(install_dir);
  auto record = read_trial(installation);
  if (record && trial_in_place(installation, *record)) confirm(installation, *record);
}

}  // namespace quorvia::update
