// The guard: a small process that watches a newly installed version until it proves that it
// starts, and puts the previous version back when it does not.
//
// It is forked from the installing program just before the swap and holds the install lock from
// then on. What it does depends on how the installing process ends:
//   - it is replaced by the new program (restart()): the guard watches that process. The new
//     program confirms once it has answered its first command (confirm_started: the trial record
//     goes), and the guard ends. If the process ends while the record is still there (it exited,
//     crashed, or could not even be loaded), the guard adds the version to the refused list, swaps
//     the previous version back in and starts it in its own place.
//   - it never restarts (the swap failed, restarting failed, the program was closed or killed
//     first): the guard swaps the previous version back if needed, drops the record and ends. The
//     version is not refused: it never ran, so the next start offers it again.
// After the fork the guard makes system calls only (no allocation, no locks), since the process it
// was forked from has other threads.
#pragma once

#include <filesystem>
#include <memory>

#include "lib/result.h"
#include "update/installation.h"

namespace quorvia::update {

class PendingRestart {
 public:
  // Starts the guard for the trial in `record` (already written), taking over `lock`.
  static Result<std::unique_ptr<PendingRestart>> watch(InstallLock lock, const Installation& installation,
                                                      const TrialRecord& record,
                                                      const std::filesystem::path& program_name);
  PendingRestart(const PendingRestart&) = delete;
  PendingRestart& operator=(const PendingRestart&) = delete;
  // Not restarted: the guard puts the previous version back; returns once it has.
  ~PendingRestart();

  // The program to start: the new version's, inside the install folder.
  const std::filesystem::path& program() const { return program_; }

  // Replaces this process with the new program. Returns only when it could not be started, once
  // the previous version is back in place.
  void restart();

 private:
  PendingRestart(InstallLock lock, std::filesystem::path program, int control_fd, int done_fd)
      : lock_(std::move(lock)), program_(std::move(program)), control_fd_(control_fd), done_fd_(done_fd) {}
  void abandon();

  InstallLock lock_;
  std::filesystem::path program_;
  int control_fd_ = -1;  // to the guard: 'x' just before exec, 'r' to put the previous version back
  int done_fd_ = -1;     // from the guard: end of file once it has finished
};

// Exchanges two folders' names in one step where the file system can (else moves `installed` to
// `parked`, `replacement` to `installed`, and `parked` to `replacement`, undoing the first move
// if the second fails). System calls only. False when nothing was changed.
bool exchange_folders(const char* installed, const char* replacement, const char* parked);

}  // namespace quorvia::update
