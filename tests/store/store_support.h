// Helpers for the store's tests and benchmarks: a temporary folder, a plain SQLite connection to
// look at the file from outside the engine, and child processes (the command host, the durability
// writer) spoken to through pipes.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

extern char** environ;

namespace quorvia::store_test {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "quorvia-store-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// The program's data folder under an XDG data home, and the store file in it.
inline fs::path data_dir_under(const fs::path& data_home) { return data_home / "com.quorvia.desktop"; }
inline fs::path store_file(const fs::path& data_dir) { return data_dir / "offline.sqlite3"; }

// A plain SQLite connection, as another program on the same file would have. Throws on failure:
// these are the test's own steps, not the code under test.
class RawDb {
 public:
  enum class Mode { ReadWrite, ReadOnly };

  // A read-only connection leaves a write-ahead log as it found it: it never checkpoints on close.
  explicit RawDb(const fs::path& file, Mode mode = Mode::ReadWrite) {
    const int flags = mode == Mode::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    if (sqlite3_open_v2(file.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
      std::string message = sqlite3_errmsg(db_);
      sqlite3_close_v2(db_);
      throw std::runtime_error("cannot open " + file.string() + ": " + message);
    }
    sqlite3_busy_timeout(db_, 5000);
  }
  ~RawDb() { sqlite3_close_v2(db_); }
  RawDb(const RawDb&) = delete;
  RawDb& operator=(const RawDb&) = delete;

  sqlite3* handle() const { return db_; }

  void exec(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      std::string message = error ? error : "?";
      sqlite3_free(error);
      throw std::runtime_error("SQL failed: " + sql + ": " + message);
    }
  }

  // Every row of a query, each column as text (NULL as "NULL").
  std::vector<std::vector<std::string>> rows(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
      throw std::runtime_error("prepare failed: " + sql + ": " + sqlite3_errmsg(db_));
    std::vector<std::vector<std::string>> result;
    int step;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
      std::vector<std::string> row;
      for (int i = 0; i < sqlite3_column_count(statement); ++i) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
        row.emplace_back(text ? std::string(text, sqlite3_column_bytes(statement, i)) : "NULL");
      }
      result.push_back(std::move(row));
    }
    std::string message = sqlite3_errmsg(db_);
    sqlite3_finalize(statement);
    if (step != SQLITE_DONE) throw std::runtime_error("step failed: " + sql + ": " + message);
    return result;
  }

  std::string scalar(const std::string& sql) {
    auto result = rows(sql);
    return result.empty() || result[0].empty() ? "" : result[0][0];
  }

 private:
  sqlite3* db_ = nullptr;
};

// The table exactly as the program creates it, for tests that prepare a file before it starts.
inline constexpr const char* kEntriesTable =
    "CREATE TABLE IF NOT EXISTS entries (part TEXT NOT NULL, key TEXT NOT NULL, value TEXT NOT NULL, "
    "PRIMARY KEY (part, key)) WITHOUT ROWID;";

// A trigger that makes any write of the key "poison" fail inside SQLite, as a real statement failure.
inline constexpr const char* kPoisonTriggers =
    "CREATE TRIGGER poison_insert BEFORE INSERT ON entries WHEN NEW.key = 'poison' "
    "BEGIN SELECT RAISE(ABORT, 'poisoned key'); END;"
    "CREATE TRIGGER poison_update BEFORE UPDATE ON entries WHEN NEW.key = 'poison' "
    "BEGIN SELECT RAISE(ABORT, 'poisoned key'); END;";

// The environment of this process with some variables replaced.
inline std::vector<std::string> environment_with(const std::vector<std::pair<std::string, std::string>>& overrides) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string_view entry(*e);
    bool replaced = false;
    for (const auto& [name, value] : overrides)
      if (entry.substr(0, name.size() + 1) == name + "=") replaced = true;
    if (!replaced) env.emplace_back(entry);
  }
  for (const auto& [name, value] : overrides) env.push_back(name + "=" + value);
  return env;
}

// A child process with pipes to its standard input and output. Standard error is inherited.
class ChildProcess {
 public:
  ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::vector<char*> args, envp;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    int spawned = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    to_child_ = in[1];
    from_child_ = out[0];
    if (spawned != 0) {
      pid_ = -1;
      throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(spawned));
    }
  }
  ~ChildProcess() {
    close_input();
    if (from_child_ >= 0) close(from_child_);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      wait();
    }
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }

  void write_all(std::string_view text) {
    while (!text.empty()) {
      ssize_t n = ::write(to_child_, text.data(), text.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) throw std::runtime_error("write to child failed");
      text.remove_prefix(static_cast<size_t>(n));
    }
  }

  void close_input() {
    if (to_child_ >= 0) close(to_child_);
    to_child_ = -1;
  }

  // The next line without its newline, or nullopt at the end of the output.
  std::optional<std::string> read_line() {
    for (;;) {
      // Long answers (a whole store) arrive in many pieces: search only what is new.
      if (size_t end = buffer_.find('\n', scanned_); end != std::string::npos) {
        scanned_ = 0;
        if (end + 1 == buffer_.size()) {  // the usual case: the line is all there is, taken without a copy
          buffer_.pop_back();
          return std::exchange(buffer_, {});
        }
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return line;
      }
      scanned_ = buffer_.size();
      char chunk[65536];
      ssize_t n = ::read(from_child_, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        scanned_ = 0;
        if (buffer_.empty()) return std::nullopt;
        return std::exchange(buffer_, {});
      }
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }

  // Waits for the child to end; its wait status.
  int wait() {
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return status;
  }

  void kill_now() {
    if (pid_ > 0) kill(pid_, SIGKILL);
  }

 private:
  pid_t pid_ = -1;
  int to_child_ = -1;
  int from_child_ = -1;
  std::string buffer_;
  size_t scanned_ = 0;  // bytes of buffer_ known to hold no newline
};

inline std::string binary_path(std::string_view name) { return std::string(QUORVIA_BINARY_DIR) + "/" + std::string(name); }

// The program's command host on a data home of the test's own, called one command at a time.
class CommandHost {
 public:
  static constexpr std::string_view kBuiltInPage = "bundle://localhost/index.html";
  static constexpr std::string_view kHostedPage = "http://localhost:3000/";

  explicit CommandHost(const fs::path& home)
      : child_({binary_path("quorvia-command-host")},
               environment_with({{"XDG_DATA_HOME", (home / "data").string()},
                                 {"XDG_CONFIG_HOME", (home / "config").string()}})) {}

  // One call and its answer line, members in the order the host wrote them, "id" removed.
  nlohmann::ordered_json call(std::string_view command, const nlohmann::ordered_json& args,
                              std::string_view page = kBuiltInPage) {
    nlohmann::ordered_json request = {{"id", ++last_id_}, {"page", page}, {"command", command}, {"args", args}};
    return call_raw(request.dump() + "\n");
  }

  // Sends a prepared request line (the benchmark builds large ones once) and reads its answer.
  nlohmann::ordered_json call_raw(std::string_view line) {
    child_.write_all(line);
    auto answer = child_.read_line();
    if (!answer) throw std::runtime_error("the command host ended without answering");
    auto reply = nlohmann::ordered_json::parse(*answer);
    reply.erase("id");
    return reply;
  }

  // Closes the host's input and waits for it to end; its wait status.
  int finish() {
    child_.close_input();
    while (child_.read_line()) {
    }
    return child_.wait();
  }

 private:
  ChildProcess child_;
  int last_id_ = 0;
};

}  // namespace quorvia::store_test
