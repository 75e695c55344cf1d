/*
 * Gives the printer tests real surroundings to act on: files in a temporary folder, shell scripts
 * found through PATH, child processes on pipes, network namespaces and a listening TCP socket.
 * Most helpers tie a change to an object's lifetime, so the destructor undoes what the constructor
 * did and the order of destruction matters. The namespace code drives the ip program through
 * Child, while the fake tools are plain scripts that leave their evidence in files read back
 * later. PATH belongs to the whole process and the network namespace to one thread, so guards over
 * them must nest cleanly.
 */
#include "support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

extern char** environ;

namespace quorvia::printer_test {

namespace fs = std::filesystem;

// A file that cannot be opened reads as empty text, so callers that must tell the two apart check
// for existence first, as recorded() does.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
// before the caller goes on to run or read it. Old content is replaced.
void write_file(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

TempDir::TempDir() {
  // mkdtemp overwrites the six X characters in place, so it needs a writable buffer; afterwards
  // pattern holds the real name.
  std::string pattern = (fs::temp_directory_path() / "quorvia-printer-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

// ---- Fake print-system tools ----------------------------------------------------------------

namespace {

// Single quotes keep the path literal; temporary paths never contain one.
std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// The file is started as a program, so it needs both the interpreter line and the execute
// permission, which a newly written file does not have.
void write_script(const fs::path& path, const std::string& body) {
  write_file(path, "#!/bin/sh\n" + body);
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

}  // namespace

// bin_ is built from dir_, which works because dir_ is declared first. Recordings go into dir_
// itself, one level above the folder on PATH.
FakeTools::FakeTools() : bin_(dir_.path() / "bin") {
  fs::create_directory(bin_);
  const char* path = std::getenv("PATH");
  saved_path_ = path ? path : "";
  ::setenv("PATH", (bin_.string() + ":" + saved_path_).c_str(), 1);
}

FakeTools::~FakeTools() { ::setenv("PATH", saved_path_.c_str(), 1); }

// From here on the scripts cannot find ordinary programs by name either, which is why their bodies
// call /bin/cat by its full path.
void FakeTools::hide_system_tools() { ::setenv("PATH", bin_.c_str(), 1); }

// Lp::Fails still drains its input, so the exit status is what reports the failure.
// Lp::IgnoresInput exits with 0 without reading, so only a job too large for the pipe makes the
// writer notice.
void FakeTools::add_lp(Lp behaviour) {
  std::string body = "printf '%s\\n' \"$@\" > " + quoted(dir_.path() / "lp-arguments") + "\n";
  if (behaviour != Lp::IgnoresInput) body += "/bin/cat > " + quoted(dir_.path() / "lp-input") + "\n";
  body += behaviour == Lp::Fails ? "exit 1\n" : "exit 0\n";
  write_script(bin_ / "lp", body);
}

// The output is kept in a file and copied out by cat, so quotes, line breaks and odd bytes in it
// need no shell escaping.
void FakeTools::add_lpstat(const std::string& output, int exit_status) {
  write_file(dir_.path() / "lpstat-output", output);
  write_script(bin_ / "lpstat", "printf '%s\\n' \"$@\" > " + quoted(dir_.path() / "lpstat-arguments") + "\n" +
                                    "/bin/cat " + quoted(dir_.path() / "lpstat-output") + "\n" + "exit " +
                                    std::to_string(exit_status) + "\n");
}

// nullopt means the script never got as far as recording. A tool that ran on empty input still
// leaves a file, because the shell's redirection creates it, and that answers with empty text.
std::optional<std::string> FakeTools::recorded(const char* name) const {
  if (!fs::exists(dir_.path() / name)) return std::nullopt;
  return read_file(dir_.path() / name);
}

// ---- Child processes ------------------------------------------------------------------------

Child::Child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& extra_env,
             bool merge_errors) {
  int in[2], out[2];
  // Close-on-exec keeps the original pipe ends out of the child; holding in[1] itself, it would
  // never see the end of its own input. The dup2 copies at 0, 1 and 2 do survive. An early return
  // leaves pid_ at -1, so started() is false.
  if (::pipe2(in, O_CLOEXEC) != 0) return;
  if (::pipe2(out, O_CLOEXEC) != 0) {
    ::close(in[0]);
    ::close(in[1]);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  if (merge_errors) {
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }

  // Going through a map lets extra_env replace an inherited variable instead of adding a second
  // entry. The split is at the first equals sign: "A=b=c" becomes key "A" with value "b=c".
  std::map<std::string, std::string> env;
  for (char** entry = environ; *entry; ++entry) {
    const std::string text = *entry;
    const auto equals = text.find('=');
    if (equals != std::string::npos) env[text.substr(0, equals)] = text.substr(equals + 1);
  }
  for (const auto& [key, value] : extra_env) env[key] = value;
  std::vector<std::string> env_text;
  for (const auto& [key, value] : env) env_text.push_back(key + "=" + value);
  // These arrays point into env_text and argv, so they are filled only once env_text has stopped
  // growing. Both must end with a null pointer.
  std::vector<char*> envp, args;
  for (auto& text : env_text) envp.push_back(text.data());
  envp.push_back(nullptr);
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid_ = -1;
  // The parent drops its copies of the child's ends. If out[1] stayed open here, reading output_
  // would never reach the end of the file.
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  input_ = in[1];
  output_ = out[0];
}

// Only a child that wait() has not collected is still killed here; the waitpid after the kill
// keeps it from staying behind as a zombie.
Child::~Child() {
  close_input();
  if (output_ >= 0) ::close(output_);
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

// A pipe may take only part of the text, so the loop moves on by what was accepted. It blocks
// while the pipe is full and gives up silently on an error.
void Child::write(const std::string& text) {
  std::string_view rest = text;
  while (!rest.empty()) {
    const ssize_t n = ::write(input_, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
}

// The child sees the end of its input once this is closed. Resetting to -1 makes a second call
// harmless, even if the number has been reused for another file.
void Child::close_input() {
  if (input_ >= 0) ::close(input_);
  input_ = -1;
}

// Reads come in chunks, so one may bring several lines: after "a\nb\n" this returns "a", and the
// next call finds "b" without reading. An unfinished last line stays in buffered_ for read_rest.
std::optional<std::string> Child::read_line(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (const auto end = buffered_.find('\n'); end != std::string::npos) {
      std::string line = buffered_.substr(0, end);
      buffered_.erase(0, end + 1);
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd ready{output_, POLLIN, 0};
    // The time left is checked first because poll takes a negative timeout as waiting forever.
    if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
    char chunk[4096];
    const ssize_t n = ::read(output_, chunk, sizeof chunk);
    if (n <= 0) return std::nullopt;
    buffered_.append(chunk, static_cast<std::size_t>(n));
  }
}

// Starts with whatever read_line left in the buffer. When the timeout passes first, the result is
// what has arrived so far, with no sign that more may follow.
std::string Child::read_rest(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd ready{output_, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) break;
    char chunk[4096];
    const ssize_t n = ::read(output_, chunk, sizeof chunk);
    if (n <= 0) break;
    buffered_.append(chunk, static_cast<std::size_t>(n));
  }
  return std::exchange(buffered_, {});
}

// Waits without a limit, so drain the output first: a child blocked on a full pipe never exits.
// Death by a signal gives -1, as does a child that never started or was already collected.
// Clearing pid_ keeps the destructor from signalling a reused process id.
int Child::wait() {
  if (pid_ <= 0) return -1;
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// ---- Network namespaces ---------------------------------------------------------------------

namespace {

// Found by its usual place, so that a test that hides the system's tools from PATH can still
// make and remove its namespaces.
std::string ip_program() {
  for (const char* candidate : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"})
    if (::access(candidate, X_OK) == 0) return candidate;
  return "ip";
}

// Output is read to its end before waiting, so the command cannot stall on a full pipe. Only exit
// status 0 counts as success.
bool run(std::vector<std::string> argv) {
  if (argv.front() == "ip") argv.front() = ip_program();
  Child child(argv);
  if (!child.started()) return false;
  child.close_input();
  child.read_rest();
  return child.wait() == 0;
}

}  // namespace

// The process id keeps test programs running side by side apart: process 4242 gets
// "quorvia-4242-till". Within one process the names repeat, and create() deletes them first, so
// only one network may be alive at a time.
TestNetwork::TestNetwork()
    : till_("quorvia-" + std::to_string(::getpid()) + "-till"),
      printer_("quorvia-" + std::to_string(::getpid()) + "-printer") {}

std::unique_ptr<TestNetwork> TestNetwork::create(std::string& why_not) {
  if (std::getenv("QUORVIA_TEST_NO_NETNS")) {
    why_not = "QUORVIA_TEST_NO_NETNS is set";
    return nullptr;
  }
  if (::geteuid() != 0) {
    why_not = "making network namespaces needs root";
    return nullptr;
  }
  // The constructor is private, so make_unique cannot be used. From here on every early return
  // runs the destructor, which removes whatever was already made.
  std::unique_ptr<TestNetwork> network(new TestNetwork());
  const std::string& till = network->till_;
  const std::string& printer = network->printer_;
  // Left over by a run that was killed, if this process id was used before.
  run({"ip", "netns", "delete", till});
  // The results are ignored because normally there is nothing to delete and the command fails.
  run({"ip", "netns", "delete", printer});
  // The order matters: namespaces, then the veth pair, then addresses on it. Both ends can be
  // called eth0 because each namespace has its own names. nodad skips duplicate address detection,
  // so the IPv6 addresses are usable at once.
  const std::vector<std::vector<std::string>> steps = {
      {"ip", "netns", "add", till},
      {"ip", "netns", "add", printer},
      {"ip", "-n", till, "link", "add", "eth0", "type", "veth", "peer", "name", "eth0", "netns", printer},
      {"ip", "-n", till, "addr", "add", "10.44.0.1/24", "dev", "eth0"},
      {"ip", "-n", printer, "addr", "add", "10.44.0.2/24", "dev", "eth0"},
      {"ip", "-n", till, "addr", "add", "fd44::1/64", "dev", "eth0", "nodad"},
      {"ip", "-n", printer, "addr", "add", "fd44::2/64", "dev", "eth0", "nodad"},
      {"ip", "-n", till, "link", "set", "lo", "up"},
      {"ip", "-n", printer, "link", "set", "lo", "up"},
      {"ip", "-n", till, "link", "set", "eth0", "up"},
      {"ip", "-n", printer, "link", "set", "eth0", "up"},
      {"ip", "-n", till, "neigh", "add", kSilentAddress, "lladdr", "02:00:00:00:00:09", "dev", "eth0", "nud",
       "permanent"},
  };
  for (const auto& step : steps) {
    if (!run(step)) {
      why_not = "could not run:";
      for (const auto& word : step) why_not += " " + word;
      return nullptr;
    }
  }
  return network;
}

TestNetwork::~TestNetwork() {
  run({"ip", "netns", "delete", till_});
  run({"ip", "netns", "delete", printer_});
}

// setns moves only the calling thread, hence thread-self, and the guard must be destroyed on the
// thread that made it. A socket keeps the namespace it was created in after the guard has gone.
TestNetwork::Inside::Inside(const std::string& name) : previous_(::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC)) {
  const int target = ::open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
  if (target < 0 || ::setns(target, CLONE_NEWNET) != 0) throw std::runtime_error("cannot enter namespace " + name);
  ::close(target);
}

TestNetwork::Inside::~Inside() {
  ::setns(previous_, CLONE_NEWNET);
  ::close(previous_);
}

// ---- The recording printer ------------------------------------------------------------------

RecordingPrinter::RecordingPrinter(const std::string& address, std::uint16_t port, bool reads) : reads_(reads) {
  // One buffer serves both address families; v4 and v6 are two views of it, and ss_family later
  // tells which one was filled in.
  sockaddr_storage storage{};
  socklen_t length;
  auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
  if (inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(port);
    length = sizeof *v4;
  } else if (inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(port);
    length = sizeof *v6;
  } else {
    throw std::runtime_error("bad printer address " + address);
  }
  listener_ = ::socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  // The buffer size has to be set before listen, since accepted connections inherit it from the
  // listener.
  if (!reads_) {
    // A small fixed window, so that a sender fills it quickly and then makes no more progress.
    const int window = 4096;
    ::setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
  }
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&storage), length) != 0 || ::listen(listener_, 16) != 0)
    throw std::runtime_error("cannot listen on " + address);
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&storage), &length);
  // With port 0 the system picks a free port, so the real number is read back from the bound
  // socket.
  port_ = ntohs(storage.ss_family == AF_INET ? v4->sin_port : v6->sin6_port);
  // Started last, once the fields serve() reads are set. The socket already listens, so a client
  // may connect before the thread reaches accept.
  thread_ = std::thread([this] { serve(); });
}

// The shutdown wakes serve() out of accept4. held_ has no lock, so it is touched here only after
// the join.
RecordingPrinter::~RecordingPrinter() {
  ::shutdown(listener_, SHUT_RDWR);
  thread_.join();
  ::close(listener_);
  for (int fd : held_) ::close(fd);
}

// Handles one connection at a time; a job is complete only when the sender closes its side.
void RecordingPrinter::serve() {
  for (;;) {
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return;  // shut down
    if (!reads_) {
      // Kept open but unread, so the sender stalls on a full window instead of seeing the
      // connection close.
      held_.push_back(client);
      continue;
    }
    std::string job;
    char chunk[65536];
    for (;;) {
      const ssize_t n = ::read(client, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      job.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(client);
    {
      // The lock is released before notifying, so the woken thread can take it straight away.
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(job));
    }
    finished_.notify_all();
  }
}

// The predicate also covers a job that finished before the call, and spurious wake-ups. Jobs come
// out in the order their connections ended.
std::optional<std::string> RecordingPrinter::next_job(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  if (!finished_.wait_for(lock, timeout, [this] { return !jobs_.empty(); })) return std::nullopt;
  std::string job = std::move(jobs_.front());
  jobs_.pop_front();
  return job;
}

}  // namespace quorvia::printer_test
