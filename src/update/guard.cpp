#include "update/guard.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>  // renameat2 (glibc, Linux)
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <string>

namespace quorvia::update {
namespace {

namespace fs = std::filesystem;

constexpr char kExecNow = 'x';
constexpr char kPutBack = 'r';
constexpr int kWatchIntervalMs = 200;

// Everything the guard needs, prepared before the fork: afterwards it only reads these.
struct GuardPlan {
  std::string install;        // the install folder
  std::string previous;       // the work folder's copy: the previous version once swapped
  std::string parked;         // for file systems without an atomic exchange
  std::string record;
  std::string refused;
  std::string refused_temporary;
  std::string refused_text;   // the refused list with this version added
  std::string program;        // the program inside the install folder
  ino_t new_folder = 0;
  int lock_fd = -1;           // the folder holding the install folder, locked
  int watched_fd = -1;        // a pidfd of the installing process
  int control_fd = -1;        // read end
  int done_fd = -1;           // write end
};

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool record_present(const GuardPlan& plan) { return access(plan.record.c_str(), F_OK) == 0; }

void write_refused(const GuardPlan& plan) {
  const int fd = open(plan.refused_temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const bool written = write_all(fd, plan.refused_text.data(), plan.refused_text.size()) && fsync(fd) == 0;
  close(fd);
  if (written) rename(plan.refused_temporary.c_str(), plan.refused.c_str());
}

// Back to the previous version, if the new one is in place; then no trial. The refused list is
// written before the swap back: killed in between, the version stays refused and the record
// still says what to undo.
void put_back(const GuardPlan& plan, bool refuse) {
  struct stat info {};
  if (lstat(plan.install.c_str(), &info) == 0 && info.st_ino == plan.new_folder) {
    if (refuse) write_refused(plan);
    exchange_folders(plan.install.c_str(), plan.previous.c_str(), plan.parked.c_str());
  }
  unlink(plan.record.c_str());
  fsync(plan.lock_fd);
}

// The guard keeps standard input and output (the restored program talks on them) and its own
// descriptors; everything else inherited from the installing program is closed, so that it holds
// no socket or pipe of that program open.
void close_inherited(const GuardPlan& plan) {
  std::array<int, 4> kept = {plan.lock_fd, plan.watched_fd, plan.control_fd, plan.done_fd};
  std::sort(kept.begin(), kept.end());
  unsigned next = 3;  // the first descriptor not yet kept or closed
  for (int fd : kept) {
    const auto kept_fd = static_cast<unsigned>(fd);
    if (kept_fd > next) syscall(SYS_close_range, next, kept_fd - 1, 0u);
    next = std::max(next, kept_fd + 1);  // a program started without standard input may hold one below 3
  }
  syscall(SYS_close_range, next, ~0u, 0u);
}

[[noreturn]] void run_guard(const GuardPlan& plan) {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  close_inherited(plan);

  // Until the installing process restarts or ends.
  bool restarting = false;
  for (;;) {
    char message = 0;
    const ssize_t n = read(plan.control_fd, &message, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n == 1 && message == kExecNow) {
      restarting = true;
      continue;
    }
    if (n == 1 && message == kPutBack) restarting = false;
    break;  // put back, or end of file: the process was replaced or has ended
  }
  if (!restarting) {
    put_back(plan, /*refuse=*/false);
    _exit(0);
  }

  // The new program runs in that process: wait for it to confirm, or to end without confirming.
  for (;;) {
    pollfd watched{plan.watched_fd, POLLIN, 0};
    const int ended = poll(&watched, 1, kWatchIntervalMs);
    if (!record_present(plan)) _exit(0);
    if (ended > 0) break;
  }
  put_back(plan, /*refuse=*/true);
  char* const argv[] = {const_cast<char*>(plan.program.c_str()), nullptr};
  execv(plan.program.c_str(), argv);
  _exit(127);
}

int open_own_pidfd() { return static_cast<int>(syscall(SYS_pidfd_open, getpid(), 0)); }

void close_if_open(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

}  // namespace

bool exchange_folders(const char* installed, const char* replacement, const char* parked) {
#if defined(__linux__) && defined(RENAME_EXCHANGE)
  if (renameat2(AT_FDCWD, installed, AT_FDCWD, replacement, RENAME_EXCHANGE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
#endif
  // No atomic exchange on this file system.
  if (rename(installed, parked) != 0) return false;
  if (rename(replacement, installed) != 0) {
    rename(parked, installed);
    return false;
  }
  rename(parked, replacement);
  return true;
}

Result<std::unique_ptr<PendingRestart>> PendingRestart::watch(InstallLock lock, const Installation& installation,
                                                              const TrialRecord& record,
                                                              const fs::path& program_name) {
  const fs::path previous = installation.parent / record.work_name / installation.folder.filename();
  GuardPlan plan{
      .install = installation.folder.string(),
      .previous = previous.string(),
      .parked = previous.string() + ".old",
      .record = installation.record.string(),
      .refused = installation.refused.string(),
      .refused_temporary = installation.temporary("refused").string(),
      .refused_text = refused_list_with(installation, record.version),
      .program = (installation.folder / program_name).string(),
      .new_folder = record.new_folder,
      .lock_fd = lock.fd(),
  };
  int control[2] = {-1, -1}, done[2] = {-1, -1};
  plan.watched_fd = open_own_pidfd();
  if (plan.watched_fd < 0 || pipe2(control, O_CLOEXEC) != 0 || pipe2(done, O_CLOEXEC) != 0) {
    for (int fd : {plan.watched_fd, control[0], control[1], done[0], done[1]})
      if (fd >= 0) close(fd);
    return Error{"install_failed", "cannot prepare the guard"};
  }
  plan.control_fd = control[0];
  plan.done_fd = done[1];

  // Forked twice so that the guard is nobody's child here: it outlives this process and leaves no
  // zombie behind in the new program.
  const pid_t child = fork();
  if (child == 0) {
    const pid_t guard = fork();
    if (guard == 0) run_guard(plan);
    _exit(guard > 0 ? 0 : 1);
  }
  for (int fd : {plan.watched_fd, control[0], done[1]}) close(fd);
  int status = -1;
  while (child > 0 && waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (child < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    close(control[1]);
    close(done[0]);
    return Error{"install_failed", "cannot start the guard"};
  }
  return std::unique_ptr<PendingRestart>(new PendingRestart(std::move(lock), installation.folder / program_name,
                                                            control[1], done[0]));
}

void PendingRestart::abandon() {
  if (control_fd_ < 0) return;
  write_all(control_fd_, &kPutBack, 1);
  close_if_open(control_fd_);
  for (;;) {  // the guard holds the other end until it has finished
    char ignored = 0;
    const ssize_t n = read(done_fd_, &ignored, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
  }
  close_if_open(done_fd_);
}

PendingRestart::~PendingRestart() { abandon(); }

void PendingRestart::restart() {
  std::fflush(nullptr);
  const std::string path = program_.string();
  char* const argv[] = {const_cast<char*>(path.c_str()), nullptr};
  write_all(control_fd_, &kExecNow, 1);
  execv(path.c_str(), argv);
  abandon();
}

}  // namespace quorvia::update
