#include "support.h"

#include <archive.h>
#include <archive_entry.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sodium.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace quorvia::update_test {

// ---- Files and folders ---------------------------------------------------------------------------

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "quorvia-update-XXXXXX").string();
  // mkdtemp fills in the X characters in place, so the path is taken from the pattern only after
  // the call.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Deleting an entry needs write access to the folder holding it, so folders a test made
  // read-only get their owner rights back first. Each is changed before the iterator steps into
  // it. Links are passed over, since the change would land on their target, perhaps outside this
  // tree. The error codes keep the destructor from throwing.
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->is_directory(ec) && !it->is_symlink(ec)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const fs::path& file, const std::string& content, fs::perms mode) {
  fs::create_directories(file.parent_path());
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) throw std::runtime_error("cannot write " + file.string());
  }
  // Set explicitly after writing, so the result does not depend on the process's umask or on the
  // mode of a file that was already there.
  fs::permissions(file, mode);
}

// Maps each path below the folder to its mode, kind and content, so comparing two snapshots shows
// a changed byte, permission or link target. Times and owners are not recorded. A file of mode
// 0600 holding "abc" becomes "600 file abc". lstat describes a link itself, not what it points to.
Snapshot snapshot(const fs::path& folder) {
  Snapshot result;
  for (const auto& item : fs::recursive_directory_iterator(folder)) {
    struct stat info {};
    if (lstat(item.path().c_str(), &info) != 0) throw std::runtime_error("lstat failed");
    std::ostringstream line;
    line << std::oct << (info.st_mode & 07777) << " ";
    if (S_ISLNK(info.st_mode)) {
      line << "link -> " << fs::read_symlink(item.path()).string();
    } else if (S_ISDIR(info.st_mode)) {
      line << "folder";
    } else if (S_ISREG(info.st_mode)) {
      line << "file " << read_file(item.path());
    } else {
      // Pipes, sockets and devices are named but not opened: reading a FIFO that has no writer
      // would block the test.
      line << "other";
    }
    result[item.path().lexically_relative(folder).string()] = line.str();
  }
  return result;
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& item : fs::directory_iterator(folder)) names.push_back(item.path().filename());
  // Directory iteration has no set order; sorting lets a test compare the result with a fixed
  // list.
  std::sort(names.begin(), names.end());
  return names;
}

namespace {

std::string stand_in_script(const std::string& version, Starts starts) {
  std::string script =
      "#!/bin/sh\n# Stands in for the program: records that this version was started.\n"
      "echo \"" + version + "\" >> \"${QUORVIA_STUB_RECORD:-/dev/null}\"\n";
  switch (starts) {
    case Starts::Normally:
      return script + "exec \"" + binary_path("quorvia-command-host") + "\" --install-dir \"$(dirname \"$0\")\" \"$@\"\n";
    case Starts::Exits1: return script + "exit 1\n";
    // Ends by a signal rather than an exit code, which wait_for reports as -1, where the case
    // above gives 1.
    case Starts::Crashes: return script + "kill -SEGV $$\n";
    case Starts::MissingLibrary: break;
  }
  return script;
}

}  // namespace

// The folder must not already hold a program: create_symlink, and copy_file in the missing-library
// case, throw when their target exists. The version is written into the contents and the library's
// name, so folders of two versions differ in a snapshot.
void write_program_folder(const fs::path& folder, const std::string& version, Starts starts) {
  if (starts == Starts::MissingLibrary) {
    fs::create_directories(folder);
    fs::copy_file(binary_path("quorvia-stub-needs-library"), folder / "quorvia");
    fs::permissions(folder / "quorvia", fs::perms(0755));
  } else {
    write_file(folder / "quorvia", stand_in_script(version, starts), fs::perms(0755));
  }
  write_file(folder / "VERSION", version + "\n");
  // The release tool wants the updater module in the folder; the stand-in's command host loads the
  // build's own.
  write_file(folder / "quorvia-updater.so", "updater module of " + version + "\n");
  const std::string library = "libquorvia.so." + version;
  // The length 7 is given because the text holds a NUL, at which a plain C string would end. The
  // literal is split after \x7f because the E would otherwise be read as another hex digit of the
  // escape.
  write_file(folder / "lib" / library, std::string("\x7f" "ELF\0\1\2", 7) + version, fs::perms(0644));
  // The target is a bare file name, so the link still resolves after the whole folder is renamed
  // or moved.
  fs::create_symlink(library, folder / "lib" / "libquorvia.so");
  write_file(folder / "share" / "private.dat", "settings of " + version, fs::perms(0600));
}

// ---- Programs --------------------------------------------------------------------------------------

namespace {

std::vector<std::string> environment_with(const std::vector<std::pair<std::string, std::string>>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry(*e);
    // The "=" is part of the comparison: replacing PATH drops "PATH=/bin" but keeps "PATHS=1". Old
    // entries are dropped rather than followed by a second one, since a lookup commonly returns
    // the first match.
    bool replaced = std::any_of(extra.begin(), extra.end(),
                                [&](const auto& kv) { return entry.rfind(kv.first + "=", 0) == 0; });
    if (!replaced) env.push_back(entry);
  }
  for (const auto& [name, value] : extra) env.push_back(name + "=" + value);
  return env;
}

// The pointers borrow from the given strings, so the vector must outlive the spawn call and stay
// unchanged until then. The closing null marks the end of the list for posix_spawn.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (auto& t : texts) out.push_back(t.data());
  out.push_back(nullptr);
  return out;
}

int wait_for(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

// Gives the exit code, or -1 both when the program could not be started and when a signal ended
// it. Input comes from /dev/null, so a tool that reads it gets end of file instead of waiting;
// standard error stays the test's own.
int run_program(const std::vector<std::string>& argv_in, const std::vector<std::pair<std::string, std::string>>& env_in) {
  std::vector<std::string> argv = argv_in;
  std::vector<std::string> env = environment_with(env_in);
  auto args = pointers(argv);
  auto envp = pointers(env);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);  // tools chat there
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? wait_for(pid) : -1;
}

std::string binary_path(const std::string& name) { return std::string(QUORVIA_BINARY_DIR) + "/" + name; }
std::string source_path(const std::string& relative) { return std::string(QUORVIA_SOURCE_DIR) + "/" + relative; }

// ---- Archives and Base64 ----------------------------------------------------------------------------

std::string make_tar_gz(const std::vector<ArchiveEntry>& entries) {
  // The finished archive has to fit in this 1 MiB buffer. libarchive writes straight into it, so
  // the string must not be resized before the writer is closed.
  std::string out(std::size_t{1} << 20, '\0');
  size_t used = 0;
  std::unique_ptr<archive, int (*)(archive*)> writer(archive_write_new(), archive_write_free);
  archive_write_add_filter_gzip(writer.get());
  archive_write_set_format_pax_restricted(writer.get());
  if (archive_write_open_memory(writer.get(), out.data(), out.size(), &used) != ARCHIVE_OK)
    throw std::runtime_error("archive_write_open_memory failed");
  for (const auto& e : entries) {
    std::unique_ptr<archive_entry, void (*)(archive_entry*)> entry(archive_entry_new(), archive_entry_free);
    archive_entry_set_pathname(entry.get(), e.name.c_str());
    archive_entry_set_perm(entry.get(), e.mode);
    archive_entry_set_mtime(entry.get(), 1700000000, 0);
    switch (e.kind) {
      case ArchiveEntry::Kind::File:
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        // A tar header comes before its data and states the length, so the size has to be known
        // before archive_write_header.
        archive_entry_set_size(entry.get(), static_cast<la_int64_t>(e.content_or_target.size()));
        break;
      case ArchiveEntry::Kind::Folder:
        archive_entry_set_filetype(entry.get(), AE_IFDIR);
        break;
      case ArchiveEntry::Kind::Symlink:
        archive_entry_set_filetype(entry.get(), AE_IFLNK);
        archive_entry_set_symlink(entry.get(), e.content_or_target.c_str());
        break;
      case ArchiveEntry::Kind::Hardlink:
        // Tar marks a hard link by its target name, not by a file type of its own; it carries no
        // data here.
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_hardlink(entry.get(), e.content_or_target.c_str());
        break;
      case ArchiveEntry::Kind::Fifo:
        archive_entry_set_filetype(entry.get(), AE_IFIFO);
        break;
    }
    if (archive_write_header(writer.get(), entry.get()) != ARCHIVE_OK)
      throw std::runtime_error("archive_write_header failed for " + e.name);
    if (e.kind == ArchiveEntry::Kind::File && !e.content_or_target.empty())
      archive_write_data(writer.get(), e.content_or_target.data(), e.content_or_target.size());
  }
  // Closing flushes the compressor and writes the end of the archive; only then is the used count
  // final.
  if (archive_write_close(writer.get()) != ARCHIVE_OK) throw std::runtime_error("archive_write_close failed");
  out.resize(used);
  return out;
}

std::string base64_encode(const std::string& bytes) {
  // A repeated call returns 1, not an error, so only negative results count as failure.
  if (sodium_init() < 0) throw std::runtime_error("sodium_init failed");
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  // The computed length includes a closing NUL: 3 bytes need 4 characters plus 1, and the 5 is cut
  // back to 4.
  out.resize(out.size() - 1);
  return out;
}

std::string base64_decode(const std::string& text) {
  if (sodium_init() < 0) throw std::runtime_error("sodium_init failed");
  std::string out(text.size(), '\0');
  size_t length = 0;
  // Newlines are skipped, so wrapped text decodes. With no end pointer given, libsodium fails on
  // other characters left over instead of stopping quietly before them.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), "\n",
                        &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
    throw std::runtime_error("not Base64: " + text);
  out.resize(length);
  return out;
}

// ---- Loopback HTTP server ------------------------------------------------------------------------

LoopbackServer::LoopbackServer(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  for (;;) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int yes = 1;
    // Lets the port be bound again while closed connections of an earlier server linger in
    // TIME_WAIT. A port with a live listener still gives EADDRINUSE, which is retried every 200 ms
    // for about a minute; other errors throw at once.
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(listener_, 16) == 0) break;
    // Saved first, because close may overwrite errno.
    const int error = errno;
    close(listener_);
    if (error != EADDRINUSE || std::chrono::steady_clock::now() > deadline)
      throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + std::strerror(error));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  acceptor_ = std::thread([this] { accept_loop(); });
}

LoopbackServer::~LoopbackServer() {
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex so that a waiting connection cannot check it, miss the change and then
    // sleep through the notification. The acceptor is joined before the connections, so the list
    // no longer grows while it is walked, and the listener is closed once nothing polls it.
    stopping_ = true;
  }
  released_.notify_all();
  acceptor_.join();
  for (auto& connection : connections_) connection.join();
  close(listener_);
}

void LoopbackServer::set(const std::string& path, Response response) {
  std::lock_guard lock(mutex_);
  routes_[path] = std::move(response);
}

// Connections already waiting are unaffected: each took a copy of its response when its request
// arrived.
void LoopbackServer::clear() {
  std::lock_guard lock(mutex_);
  routes_.clear();
  requests_.clear();
}

void LoopbackServer::release_hanging() {
  {
    std::lock_guard lock(mutex_);
    // A counter rather than a flag, so a release frees only those waiting now. A request that
    // arrived at 3 wakes when this becomes 4; one arriving later remembers 4 and waits for 5.
    ++release_generation_;
  }
  released_.notify_all();
}

std::vector<LoopbackServer::Request> LoopbackServer::requests() {
  std::lock_guard lock(mutex_);
  return requests_;
}

void LoopbackServer::accept_loop() {
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
    }
    pollfd ready{listener_, POLLIN, 0};
    // The 100 ms limit lets the loop notice stopping_ even when no client connects.
    if (poll(&ready, 1, 100) <= 0) continue;
    const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    std::lock_guard lock(mutex_);
    connections_.emplace_back([this, connection] { serve(connection); });
  }
}

namespace {

std::string lower(std::string text) {
  // The unsigned char matters: std::tolower is undefined for negative values, which bytes above
  // 0x7f can be as plain char.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

const char* reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

void send_all(int fd, const std::string& data) {
  std::size_t sent = 0;
  while (sent < data.size()) {
    // MSG_NOSIGNAL turns a client that has gone away into an error return instead of a SIGPIPE.
    // The rest is then dropped silently, as a client may break off on purpose.
    ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

}  // namespace

void LoopbackServer::serve(int connection) {
  std::string head;
  char chunk[4096];
  // Reads up to the blank line that ends the headers, or about 64 KiB; a request body is not
  // waited for. If the client closes early, what came is still parsed and recorded, with an empty
  // path if nothing came.
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
    ssize_t n = recv(connection, chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    head.append(chunk, static_cast<std::size_t>(n));
  }
  Request request;
  std::istringstream lines(head);
  std::string line, method;
  std::getline(lines, line);
  // The method is read only to get past it, so a route answers any method. The path is matched
  // whole, including a query string.
  std::istringstream(line) >> method >> request.path;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The header name is matched in any case, while the value keeps its own. "Accept: text/html"
    // leaves " text/html" after 7 characters, and then the leading space goes. The colon keeps
    // Accept-Encoding out.
    if (lower(line).rfind("accept:", 0) == 0) {
      request.accept = line.substr(7);
      request.accept.erase(0, request.accept.find_first_not_of(' '));
    }
  }

  Response response{404, "not found", false};
  {
    std::unique_lock lock(mutex_);
    // Recorded before any waiting, so a test can see that a request has arrived while its answer
    // is still held back.
    requests_.push_back(request);
    if (auto it = routes_.find(request.path); it != routes_.end()) response = it->second;
    if (response.hang || response.hold) {
      const auto generation = release_generation_;
      // Waiting gives up the mutex, so other requests and the test's calls go on. Afterwards a
      // held response is sent as it was chosen on arrival, while a hanging one is closed without a
      // byte.
      released_.wait(lock, [&] { return stopping_ || release_generation_ != generation; });
    }
  }
  if (!response.hang) {
    std::string answer = "HTTP/1.1 " + std::to_string(response.status) + " " + reason(response.status) + "\r\n";
    if (response.status != 204) answer += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
    answer += "Connection: close\r\n\r\n";
    if (response.status != 204) answer += response.body;
    send_all(connection, answer);
  }
  shutdown(connection, SHUT_RDWR);
  close(connection);
}

// ---- Command host ------------------------------------------------------------------------------------

HostProcess::HostProcess(const fs::path& home, const fs::path& install_dir, const std::vector<std::string>& wrapper,
                         const std::vector<std::string>& args) {
  std::vector<std::string> argv = wrapper;
  // Any wrapper words come first, so the wrapper is what gets started, looked up on PATH if it has
  // no slash, and it receives the program and its arguments.
  argv.push_back((install_dir / "quorvia").string());
  argv.insert(argv.end(), args.begin(), args.end());
  fs::create_directories(home);
  std::vector<std::string> env = environment_with({{"XDG_DATA_HOME", (home / "data").string()},
                                                   {"XDG_CONFIG_HOME", (home / "config").string()},
                                                   {"XDG_CACHE_HOME", (home / "cache").string()},
                                                   {"QUORVIA_STUB_RECORD", started_record(home).string()}});
  int in[2], out[2];
  // Close-on-exec keeps the test's pipe ends out of the child; adddup2 gives it just the two it
  // needs. If it inherited the write end of its own input, it would not see end of file when the
  // test closes that input.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  // A host that has ended must fail the test, not kill it: writing to it gives EPIPE here, while
  // the host itself keeps the usual SIGPIPE.
  signal(SIGPIPE, SIG_IGN);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t default_signals;
  sigemptyset(&default_signals);
  sigaddset(&default_signals, SIGPIPE);
  // An ignored signal stays ignored across exec, so the default has to be restored explicitly for
  // the child.
  posix_spawnattr_setsigdefault(&attributes, &default_signals);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  auto arg_pointers = pointers(argv);
  auto envp = pointers(env);
  const int spawned = posix_spawnp(&pid_, arg_pointers[0], &actions, &attributes, arg_pointers.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(in[0]);
  // While the test held this write end, reading the host's output would not reach end of file
  // after the host ended.
  close(out[1]);
  to_host_ = in[1];
  from_host_ = out[0];
  if (spawned != 0) {
    pid_ = -1;
    throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(spawned));
  }
}

HostProcess::~HostProcess() {
  if (to_host_ >= 0) close(to_host_);
  if (from_host_ >= 0) close(from_host_);
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    wait_for(pid_);
  }
}

// The command and args are pasted in unescaped: the command must need no JSON escaping, and args
// must already be JSON text on one line.
void HostProcess::send(int id, const std::string& command, const std::string& args) {
  std::string line = "{\"id\":" + std::to_string(id) +
                     ",\"page\":\"bundle://localhost/index.html\",\"command\":\"" + command + "\",\"args\":" + args + "}\n";
  if (write(to_host_, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
    throw std::runtime_error("cannot write to the command host");
}

std::optional<std::string> HostProcess::next_line(std::chrono::milliseconds timeout) {
  // One deadline covers the whole line, however many pieces it arrives in. Buffered lines are
  // returned before the clock is looked at, so after reading "a\nb\n" the second call needs no
  // read. No value means time ran out, the output ended or reading failed; an unfinished line
  // stays in the buffer.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (auto end = buffer_.find('\n'); end != std::string::npos) {
      std::string line = buffer_.substr(0, end);
      buffer_.erase(0, end + 1);
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd ready{from_host_, POLLIN, 0};
    const int polled = poll(&ready, 1, static_cast<int>(left.count()));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) return std::nullopt;
    char chunk[4096];
    const ssize_t n = read(from_host_, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    buffer_.append(chunk, static_cast<std::size_t>(n));
  }
}

// Takes the next line whatever id it carries, so no answer to an earlier send may still be
// outstanding.
std::string HostProcess::call(int id, const std::string& command) {
  send(id, command);
  auto line = next_line(std::chrono::minutes(2));
  if (!line) throw std::runtime_error("the command host gave no answer to " + command);
  return *line;
}

int HostProcess::finish() {
  close(to_host_);
  to_host_ = -1;
  // Reads the remaining output away, so the host cannot block on a full pipe while it is shutting
  // down.
  while (next_line(std::chrono::minutes(2))) {
  }
  const int status = wait_for(pid_);
  // Tells the destructor that the process is already reaped; its number may since belong to
  // another process.
  pid_ = -1;
  return status;
}

}  // namespace quorvia::update_test
