#include "printer/system.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <optional>
#include <string_view>
#include <utility>

#include "escpos/utf8.h"
#include "printer/errors.h"

extern char** environ;

namespace quorvia::printer::system {

namespace {

class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~UniqueFd() { reset(); }
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

struct Pipe {
  UniqueFd read_end;
  UniqueFd write_end;
};

// Close-on-exec on both ends, so a pipe never leaks into a child started at the same time by
// another worker (that child would hold the write end open and the reader would never see EOF).
std::optional<Pipe> make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
  return Pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

// Writing into a pipe whose reader has gone raises SIGPIPE, which would end the whole program.
// Blocking it on this thread only turns that into EPIPE; a SIGPIPE our write raised is consumed
// before the old mask comes back.
class SigpipeBlocked {
 public:
  SigpipeBlocked() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    already_pending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_, &previous_);
  }
  ~SigpipeBlocked() {
    if (!already_pending_) {
      const timespec no_wait{};
      while (sigtimedwait(&pipe_, nullptr, &no_wait) == SIGPIPE) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  SigpipeBlocked(const SigpipeBlocked&) = delete;
  SigpipeBlocked& operator=(const SigpipeBlocked&) = delete;

 private:
  sigset_t pipe_;
  sigset_t previous_;
  bool already_pending_ = false;
};

class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attributes_);
    // The child starts with default signal handling whatever this program set for itself.
    sigset_t none;
    sigemptyset(&none);
    sigset_t pipe_default;
    sigemptyset(&pipe_default);
    sigaddset(&pipe_default, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes_, &none);
    posix_spawnattr_setsigdefault(&attributes_, &pipe_default);
    posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attributes_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  // `fd` becomes the child's descriptor `target`; -1 connects it to /dev/null instead.
  void connect(int target, int fd) {
    if (fd >= 0) {
      posix_spawn_file_actions_adddup2(&actions_, fd, target);
    } else {
      posix_spawn_file_actions_addopen(&actions_, target, "/dev/null", target == 0 ? O_RDONLY : O_WRONLY, 0);
    }
  }

  // Starts the program, looked up on PATH. nullopt when it cannot be started (not found, not
  // executable, out of resources).
  std::optional<pid_t> spawn(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, args[0], &actions_, &attributes_, args.data(), environ) != 0) return std::nullopt;
    return pid;
  }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};

// Waits for the child to end; true when it exited with status 0.
bool exited_successfully(pid_t pid) {
  int status = 0;
  pid_t waited;
  do {
    waited = ::waitpid(pid, &status, 0);
  } while (waited < 0 && errno == EINTR);
  return waited == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool write_all(int fd, std::span<const std::uint8_t> bytes) {
  SigpipeBlocked sigpipe_blocked;
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    written += static_cast<std::size_t>(n);
  }
  return true;
}

std::string read_all(int fd) {
  std::string out;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return out;
    out.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace

Status print_raw(const std::string& printer_name, std::span<const std::uint8_t> bytes) {
  auto input = make_pipe();
  if (!input) return printer_failed(printer_name);

  std::optional<pid_t> pid;
  {
    SpawnSetup setup;
    setup.connect(0, input->read_end.get());
    setup.connect(1, -1);
    setup.connect(2, -1);
    pid = setup.spawn({"lp", "-s", "-o", "raw", "-d", printer_name});
  }
  input->read_end.reset();
  if (!pid) return printer_failed(printer_name);

  const bool fed = write_all(input->write_end.get(), bytes);
  // Closing is what tells lp the job is complete; it must happen before the wait.
  input->write_end.reset();
  // Always reap the child, even when it stopped taking the bytes.
  const bool succeeded = exited_successfully(*pid);
  if (!fed || !succeeded) return printer_failed(printer_name);
  return ok_status();
}

std::vector<std::string> queue_names() {
  auto output = make_pipe();
  if (!output) return {};

  std::optional<pid_t> pid;
  {
    SpawnSetup setup;
    setup.connect(0, -1);
    setup.connect(1, output->write_end.get());
    setup.connect(2, -1);
    pid = setup.spawn({"lpstat", "-e"});
  }
  output->write_end.reset();
  if (!pid) return {};

  const std::string text = utf8::lossy(read_all(output->read_end.get()));
  (void)exited_successfully(*pid);  // reaped only: a listing with a failing status still counts

  std::vector<std::string> names;
  std::string_view rest = text;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (auto name = utf8::trim(line); !name.empty()) names.emplace_back(name);
  }
  return names;
}

}  // namespace quorvia::printer::system
