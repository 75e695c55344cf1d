// Helpers for the updater's tests: temporary folders, folder snapshots, child programs (minisign,
// the release tool, the command host), archives built by hand, and a loopback HTTP server that
// plays the download host.
#pragma once

#include <netinet/in.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace quorvia::update_test {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::string read_file(const fs::path& file);
void write_file(const fs::path& file, const std::string& content, fs::perms mode = fs::perms(0644));

// Everything under `folder`: each relative path with its kind, mode and content or link target.
// Two equal snapshots mean the folders are the same byte for byte.
using Snapshot = std::map<std::string, std::string>;
Snapshot snapshot(const fs::path& folder);
// The names directly in `folder`, sorted.
std::vector<std::string> names_in(const fs::path& folder);

// How a stand-in program behaves when started.
enum class Starts {
  Normally,        // records its version, then runs the command host on its own folder
  Exits1,          // records its version and exits with status 1
  Crashes,         // records its version and dies of SIGSEGV
  MissingLibrary,  // a real program whose library is not in the folder: the loader refuses it
};

// A folder as `make release` lays it out, standing in for version `version`: a program
// `quorvia` (a shell script that appends the version to $QUORVIA_STUB_RECORD when started and
// then, normally, becomes the command host with `--install-dir` its own folder and any arguments
// it was given), a stand-in updater module, a library with a link to it, and files of several modes.
void write_program_folder(const fs::path& folder, const std::string& version, Starts starts = Starts::Normally);

// Runs a program to its end with standard input and output on /dev/null; its exit status (-1 when it could
// not start or was killed). `env` adds to this process's environment.
int run_program(const std::vector<std::string>& argv,
                const std::vector<std::pair<std::string, std::string>>& env = {});

std::string binary_path(const std::string& name);
std::string source_path(const std::string& relative);

// One entry of an archive made by hand.
struct ArchiveEntry {
  enum class Kind { File, Folder, Symlink, Hardlink, Fifo };
  Kind kind = Kind::File;
  std::string name;
  std::string content_or_target;  // file content, or the link's target
  unsigned mode = 0644;
};
// A gzip-compressed tar of exactly these entries, in this order.
std::string make_tar_gz(const std::vector<ArchiveEntry>& entries);

// Base64 (standard alphabet, padded) as the feed writes it.
std::string base64_encode(const std::string& bytes);
std::string base64_decode(const std::string& text);

// The download host: answers GET requests on 127.0.0.1 from a table of paths; anything else is
// 404. A path may be set to hang: the request is read and never answered until release_hanging().
class LoopbackServer {
 public:
  struct Response {
    int status = 200;
    std::string body;
    bool hang = false;  // never answered: the connection is dropped at release_hanging()
    bool hold = false;  // answered only at release_hanging()
  };
  struct Request {
    std::string path;
    std::string accept;
  };

  // Waits up to a minute for the port: another test may be using it.
  explicit LoopbackServer(std::uint16_t port);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  void set(const std::string& path, Response response);
  void clear();
  // Ends every hanging request by closing its connection without an answer, and answers every
  // held one.
  void release_hanging();
  std::vector<Request> requests();

 private:
  void accept_loop();
  void serve(int connection);

  int listener_ = -1;
  std::mutex mutex_;
  std::condition_variable released_;
  bool stopping_ = false;
  std::uint64_t release_generation_ = 0;
  std::map<std::string, Response> routes_;
  std::vector<Request> requests_;
  std::vector<std::thread> connections_;
  std::thread acceptor_;
};

// The installed program (a stand-in folder from write_program_folder) started from its folder,
// optionally under a wrapper command (e.g. `unshare` for a private mount namespace), with its
// per-user folders in `home` and the versions it starts recorded in started_record(home).
class HostProcess {
 public:
  HostProcess(const fs::path& home, const fs::path& install_dir, const std::vector<std::string>& wrapper = {},
              const std::vector<std::string>& args = {});
  static fs::path started_record(const fs::path& home) { return home / "started"; }
  ~HostProcess();
  HostProcess(const HostProcess&) = delete;
  HostProcess& operator=(const HostProcess&) = delete;

  // Sends one call from the start page; `args` is its JSON text.
  void send(int id, const std::string& command, const std::string& args = "{}");
  // The next answer line, or nullopt when none came within `timeout` or the host ended.
  std::optional<std::string> next_line(std::chrono::milliseconds timeout);
  // One call and its answer (the whole line), waiting up to two minutes.
  std::string call(int id, const std::string& command);
  // Closes the input and waits until the host, and every process that took over its output (a
  // restarted version, the update guard), has ended; the exit status of the process first started.
  int finish();

 private:
  pid_t pid_ = -1;
  int to_host_ = -1;
  int from_host_ = -1;
  std::string buffer_;
};

}  // namespace quorvia::update_test
