// What the updater keeps beside the install folder, and what it means on disk.
//
// For an install folder `P/quorvia` the updater uses, in `P`:
//   .quorvia.update-XXXXXX/   a work folder: the new version is unpacked into its `quorvia`; after the
//                             swap that `quorvia` holds the previous version until the new one has
//                             proved that it starts
//   .quorvia.trial            the trial record: the version on trial, the work folder holding the
//                             previous version, and the inode of the new version's folder
//   .quorvia.refused          versions that were installed and failed to start, one per line; they
//                             are never offered again in this installation
//   .quorvia.update-*.tmp     files being written, renamed into place when complete
// and an exclusive flock on `P` itself: one install (or guard, or clean-up) at a time.
//
// The states on disk, each safe to be killed in (kill -9 or a power cut) at any point:
//   idle          no trial record. Any work folder is a leftover and is removed.
//   unpacked      a work folder holds the complete new version; no record. Same as idle.
//   recorded      the record exists, the install folder's inode is not the one recorded: the swap
//                 never happened (or was undone). The record and the work folder are dropped.
//   on trial      the record exists and the install folder IS the recorded inode: the new version
//                 is in place and the previous one waits in the work folder. The guard (guard.h)
//                 watches the new program; when it answers its first command it confirms (record
//                 removed, then the previous folder); when it ends before that, the guard writes
//                 the version into the refused list, swaps the previous version back and starts it.
//   rolled back   the swap is undone (install folder no longer the recorded inode) but the record
//                 is still there: as "recorded".
// The swap itself is one atomic exchange of directory entries, so the install folder always holds
// one complete version. The user's data (offline store, printer settings) lives elsewhere and is
// never touched.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "lib/result.h"

namespace quorvia::update {

// The paths beside one install folder.
struct Installation {
  std::filesystem::path folder;   // the install folder, absolute and without a trailing slash
  std::filesystem::path parent;   // the folder holding it: work folders, record, refused list, lock
  std::string work_prefix;        // ".quorvia.update-"
  std::filesystem::path record;   // .quorvia.trial
  std::filesystem::path refused;  // .quorvia.refused

  static Installation of(const std::filesystem::path& install_dir);
  std::filesystem::path temporary(const std::string& what) const { return parent / (work_prefix + what + ".tmp"); }
};

// "/opt/quorvia/" and "/opt/quorvia" are the same folder.
std::filesystem::path normal_folder(const std::filesystem::path& folder);

// The inode that names a folder's content wherever it is moved; 0 when it is not there.
ino_t folder_inode(const std::filesystem::path& folder);

// An exclusive lock on the folder holding the install folder, for as long as it lives. Only one
// install, guard or clean-up holds it at a time; a second install is refused at once.
class InstallLock {
 public:
  static Result<InstallLock> try_take(const Installation& installation);
  InstallLock(InstallLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  InstallLock(const InstallLock&) = delete;
  InstallLock& operator=(const InstallLock&) = delete;
  InstallLock& operator=(InstallLock&&) = delete;
  ~InstallLock();
  // The open folder the lock is held on (close-on-exec); also used to flush its entries.
  int fd() const { return fd_; }

 private:
  explicit InstallLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

struct TrialRecord {
  std::string version;    // the version on trial, as the feed's version was normalised
  std::string work_name;  // the work folder holding the previous version
  ino_t new_folder = 0;   // the inode of the new version's folder

  friend bool operator==(const TrialRecord&, const TrialRecord&) = default;
};

std::optional<TrialRecord> read_trial(const Installation& installation);
// Written to a temporary file, flushed, then renamed into place.
Status write_trial(const Installation& installation, const TrialRecord& record, int folder_fd);
// Whether the install folder is the version named in the record (the swap has happened).
bool trial_in_place(const Installation& installation, const TrialRecord& record);

std::set<std::string> refused_versions(const Installation& installation);
// The refused list with `version` added, as the text of the file.
std::string refused_list_with(const Installation& installation, const std::string& version);

// Brings the files beside the install folder to "idle" or "on trial", with the lock held: a trial
// whose swap never happened is dropped, and every work folder not holding a previous version on
// trial is removed. `running_version_works`: the caller is a program of the install folder that
// has shown that it works, so a trial in place is confirmed too.
void settle(const Installation& installation, bool running_version_works);

// At start: settles when no install or guard holds the lock (else leaves everything to it).
void settle_at_start(const std::filesystem::path& install_dir);

// After the program's first answered command: a version on trial has proved that it starts; the
// previous version is removed.
void confirm_started(const std::filesystem::path& install_dir);

}  // namespace quorvia::update
