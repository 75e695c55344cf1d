// Start-up over the store file as a PC can leave it: the modes the program gives its data folder
// and files, and a store this user cannot write, which must stop the command host (it starts up
// exactly as the program does) before anything is written.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "lib/identity.h"
#include "store/store.h"
#include "store_support.h"

namespace quorvia::store_test {
namespace {

fs::perms mode_of(const fs::path& path) { return fs::status(path).permissions() & fs::perms::mask; }

std::string bytes_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

fs::path with_suffix(const fs::path& file, const char* suffix) { return file.string() + suffix; }

// Staff's offline PIN verifiers live in this file: no other account on the PC may read it, on a
// first start or over files an older version left readable to all.
TEST(StoreFileModes, TheFolderAndTheStoreFilesAreTheUsersAlone) {
  struct Case {
    const char* name;
    bool older_files;  // a folder 0755 with offline.sqlite3, -wal and -shm 0644
  };
  for (const Case& c : {Case{"first start", false}, Case{"over an older version's files", true}}) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    const fs::path data_dir = data_dir_under(tmp.path() / "share");
    const fs::path file = store_file(data_dir);
    std::optional<RawDb> older;  // kept open, so that its -wal and -shm stay on disk
    if (c.older_files) {
      fs::create_directories(data_dir);
      older.emplace(file);
      older->exec(std::string("PRAGMA journal_mode = WAL;") + kEntriesTable +
                  "INSERT INTO entries VALUES ('local', 'kept', '1');");
      fs::permissions(data_dir, fs::perms(0755));
      for (const char* suffix : {"", "-wal", "-shm"}) fs::permissions(with_suffix(file, suffix), fs::perms(0644));
    }
    const mode_t old_mask = umask(022);
    auto store = store::Store::open(data_dir);
    umask(old_mask);
    ASSERT_TRUE(store.ok());
    ASSERT_TRUE((*store)->set("cache", "credential:1", "verifier").ok());  // the log and shared memory exist now

    EXPECT_EQ(mode_of(tmp.path() / "share"), fs::perms(0755)) << "only the program's own folder is tightened";
    EXPECT_EQ(mode_of(data_dir), fs::perms(0700));
    for (const char* suffix : {"", "-wal", "-shm"}) {
      SCOPED_TRACE(suffix);
      EXPECT_EQ(mode_of(with_suffix(file, suffix)), fs::perms(0600));
    }
    if (c.older_files) {
      EXPECT_EQ((*store)->get("local", "kept").value(), Json(1));
    }
  }
}

struct StartResult {
  int status = -1;
  std::string error_text;
};

// Runs the command host on `data_home` with no calls, through `wrapper` (words put before it).
StartResult start_host(const fs::path& data_home, const fs::path& scratch, const std::string& wrapper = "") {
  const fs::path err = scratch / "host-stderr";
  const std::string command = "XDG_DATA_HOME='" + data_home.string() + "' XDG_CONFIG_HOME='" +
                              (scratch / "config").string() + "' " + wrapper + " '" +
                              binary_path("quorvia-command-host") + "' < /dev/null > /dev/null 2> '" + err.string() + "'";
  const int raw = std::system(command.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, bytes_of(err)};
}

// A store file this user cannot write: SQLite would open it for reading only and every sale would
// then fail to save. Start-up fails with the one sentence instead, and the file is left as it was.
TEST(StoreStartup, AStoreThatCannotBeWrittenStopsStartUpAndIsLeftAsItWas) {
  if (geteuid() != 0) GTEST_SKIP() << "making a file immutable or mounting a folder read-only needs root";
  enum class Fault { ImmutableFile, ReadOnlyFolder };
  struct Case {
    const char* name;
    Fault fault;
  };
  const Case kCases[] = {
      {"immutable store file", Fault::ImmutableFile},
      {"read-only folder holding the -wal and -shm files", Fault::ReadOnlyFolder},
  };
  std::vector<std::string> skipped;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    const fs::path data_home = tmp.path() / "share";
    const fs::path data_dir = data_dir_under(data_home);
    const fs::path file = store_file(data_dir);
    {
      auto store = store::Store::open(data_dir);
      ASSERT_TRUE(store.ok());
      ASSERT_TRUE((*store)->set("queue", "sale:1", Json{{"number", "IG-T2-0001"}}).ok());
    }
    // Another connection keeps the write-ahead log and shared memory on disk, with a row in the log.
    RawDb other(file);
    other.exec("INSERT INTO entries VALUES ('queue', 'sale:2', '{}')");
    ASSERT_TRUE(fs::exists(with_suffix(file, "-wal")) && fs::exists(with_suffix(file, "-shm")));

    std::string wrapper;
    if (c.fault == Fault::ImmutableFile) {
      if (std::system(("chattr +i '" + file.string() + "' 2>/dev/null").c_str()) != 0) {
        skipped.push_back(std::string(c.name) + ": this file system cannot make a file immutable");
        continue;
      }
    } else {
      // A read-only bind mount in a private mount namespace: read-only even for root.
      wrapper = "unshare -m --propagation private sh -c 'mount -o bind,ro \"$1\" \"$1\" && shift && exec \"$@\"' sh '" +
                data_dir.string() + "'";
      if (std::system("unshare -m --propagation private true 2>/dev/null") != 0) {
        skipped.push_back(std::string(c.name) + ": no private mount namespace here (unshare -m)");
        continue;
      }
    }
    const std::string file_before = bytes_of(file), log_before = bytes_of(with_suffix(file, "-wal"));
    const StartResult started = start_host(data_home, tmp.path(), wrapper);
    const std::string file_after = bytes_of(file), log_after = bytes_of(with_suffix(file, "-wal"));
    const auto mode_after = mode_of(file);
    if (c.fault == Fault::ImmutableFile) std::system(("chattr -i '" + file.string() + "'").c_str());

    EXPECT_EQ(started.status, 1);
    EXPECT_EQ(started.error_text, std::string(kOfflineDataFailed) + "\n");
    EXPECT_TRUE(file_after == file_before) << "the store file changed";
    EXPECT_TRUE(log_after == log_before) << "the write-ahead log changed";
    EXPECT_EQ(mode_after, fs::perms(0600));
    EXPECT_EQ(other.scalar("SELECT group_concat(key) FROM entries ORDER BY key"), "sale:1,sale:2");
  }
  for (const auto& reason : skipped) std::cout << "[ skipped  ] " << reason << "\n";
  if (skipped.size() == std::size(kCases)) GTEST_SKIP() << "no case could be set up here";
}

}  // namespace
}  // namespace quorvia::store_test
