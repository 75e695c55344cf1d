// The store engine on its own: opening, the C++ API's own distinctions, failures that need the
// file or the process set up by hand (a failing statement, a full disk, a read-only file, a value
// written by another program, a broken lock) and several threads on one store. The page-facing
// behaviour is covered through the command host in store_commands_test.cpp.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <fstream>
#include <thread>

#include "lib/identity.h"
#include "store/store.h"
#include "store_support.h"

namespace quorvia::store_test {
namespace {

using store::Entry;
using store::Store;

const Error kFailed{"store_failed", std::string(kOfflineDataFailed)};

std::unique_ptr<Store> open_store(const fs::path& data_dir) {
  auto opened = Store::open(data_dir);
  if (!opened) throw std::runtime_error("Store::open failed: " + opened.error().code);
  return std::move(opened).value();
}

std::vector<Entry> entries(std::initializer_list<std::pair<const char*, Json>> pairs) {
  std::vector<Entry> result;
  for (const auto& [key, value] : pairs) result.push_back({key, value});
  return result;
}

std::vector<std::string> keys_of(Store& store, std::string_view part) {
  auto keys = store.keys(part);
  if (!keys) throw std::runtime_error("keys failed");
  return keys.value();
}

// Runs `body` in a forked child and returns its exit code; for limits that must not touch the test
// process itself (file size limit, another user).
template <typename Body>
int in_child_process(Body body) {
  pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(StoreOpen, CreatesMissingFoldersAndPreparesTheFile) {
  TempDir tmp;
  const fs::path data_dir = tmp.path() / "home" / "share" / "com.quorvia.desktop";
  mode_t old_mask = umask(022);
  auto store = Store::open(data_dir);
  umask(old_mask);
  ASSERT_TRUE(store.ok());
  EXPECT_EQ(fs::status(data_dir).permissions(), fs::perms(0700));  // it holds staff's PIN verifiers
  EXPECT_EQ(fs::status(tmp.path() / "home").permissions(), fs::perms(0755));

  RawDb raw(store_file(data_dir));
  EXPECT_EQ(raw.scalar("PRAGMA journal_mode"), "wal");
  EXPECT_EQ(raw.scalar("SELECT group_concat(name) FROM sqlite_master"), "entries");
  EXPECT_NE(raw.scalar("SELECT sql FROM sqlite_master WHERE name = 'entries'").find("WITHOUT ROWID"), std::string::npos);
}

TEST(StoreOpen, KeepsWhatAnEarlierRunStored) {
  TempDir tmp;
  ASSERT_TRUE(open_store(tmp.path())->set("queue", "sale:1", {{"totalKobo", 150000}}).ok());
  auto value = open_store(tmp.path())->get("queue", "sale:1");
  ASSERT_TRUE(value.ok());
  EXPECT_EQ(value.value(), Json({{"totalKobo", 150000}}));
}

TEST(StoreOpen, FailuresReadAsStoreFailed) {
  struct Case {
    std::string name;
    std::function<fs::path(const fs::path& tmp)> prepare;  // returns the data folder to open
  };
  const Case kCases[] = {
      {"the data folder is a file",
       [](const fs::path& tmp) {
         std::ofstream(tmp / "file") << "x";
         return tmp / "file";
       }},
      {"a parent of the data folder is a file",
       [](const fs::path& tmp) {
         std::ofstream(tmp / "file") << "x";
         return tmp / "file" / "com.quorvia.desktop";
       }},
      {"the store file is a folder",
       [](const fs::path& tmp) {
         fs::create_directories(tmp / "offline.sqlite3");
         return tmp;
       }},
      {"the store file is not a database",
       [](const fs::path& tmp) {
         std::ofstream(tmp / "offline.sqlite3") << std::string(8192, 'x');
         return tmp;
       }},
      {"a path the database library cannot take",
       [](const fs::path& tmp) { return fs::path(tmp.string() + std::string("/a\0b", 4)); }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    auto store = Store::open(c.prepare(tmp.path()));
    ASSERT_FALSE(store.ok());
    EXPECT_EQ(store.error(), kFailed);
  }
}

TEST(StoreApi, AbsentAndStoredNullDiffer) {
  TempDir tmp;
  auto store = open_store(tmp.path());
  auto absent = store->get("local", "k");
  ASSERT_TRUE(absent.ok());
  EXPECT_FALSE(absent.value().has_value());
  ASSERT_TRUE(store->set("local", "k", nullptr).ok());
  auto stored = store->get("local", "k");
  ASSERT_TRUE(stored.ok());
  ASSERT_TRUE(stored.value().has_value());
  EXPECT_TRUE(stored.value()->is_null());
}

TEST(StoreApi, ValuesAreStoredAsCompactJsonTextWithSortedMembers) {
  TempDir tmp;
  auto store = open_store(tmp.path());
  Json value = Json::parse(R"({"b": [1, 2.5, "x y"], "a": {"d": null, "c": true}})");
  ASSERT_TRUE(store->set("cache", "k", value).ok());
  RawDb raw(store_file(tmp.path()));
  EXPECT_EQ(raw.scalar("SELECT value FROM entries WHERE part = 'cache' AND key = 'k'"),
            R"({"a":{"c":true,"d":null},"b":[1,2.5,"x y"]})");
}

TEST(StoreApi, NumbersKeepTheirKind) {
  struct Case {
    Json value;
    bool integer;
  };
  const Case kCases[] = {
      {Json(std::numeric_limits<std::uint64_t>::max()), true},
      {Json(std::numeric_limits<std::int64_t>::min()), true},
      {Json(std::int64_t{9007199254740993}), true},  // 2^53 + 1: a double would round it
      {Json(0.1), false},
      {Json(1e300), false},
      {Json(2.0), false},
  };
  TempDir tmp;
  auto store = open_store(tmp.path());
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.value.dump());
    ASSERT_TRUE(store->set("local", "n", c.value).ok());
    auto back = store->get("local", "n");
    ASSERT_TRUE(back.ok() && back.value().has_value());
    EXPECT_EQ(back.value()->is_number_integer(), c.integer);
    EXPECT_EQ(*back.value(), c.value);
  }
}

TEST(StoreApi, TextThatIsNotUtf8IsRefusedWithoutWritingAnything) {
  TempDir tmp;
  auto store = open_store(tmp.path());
  auto written = store->set_many("local", entries({{"ok", 1}, {"bad", Json(std::string("\xff\xfe"))}}));
  EXPECT_EQ(written.error(), kFailed);
  EXPECT_TRUE(keys_of(*store, "local").empty());
  EXPECT_TRUE(store->set("local", "ok", 1).ok());  // the store is still usable
}

// A value's compact JSON text may hold up to kMaxValueBytes; one byte more and the whole call is
// refused before anything is written.
TEST(StoreLimits, AValueOverTheLimitIsRefusedBeforeAnythingIsWritten) {
  const Json at_limit = std::string(store::kMaxValueBytes - 2, 'a');  // with its two quotes, exactly the limit
  const Json over_limit = std::string(store::kMaxValueBytes - 1, 'a');
  struct Case {
    const char* name;
    std::vector<Entry> batch;
    bool stored;
  };
  const Case kCases[] = {
      {"a value exactly at the limit", entries({{"big", at_limit}}), true},
      {"a value one byte over", entries({{"big", over_limit}}), false},
      {"a batch whose last value is over", entries({{"small", 1}, {"big", over_limit}}), false},
      {"an array over the limit only as a whole", entries({{"big", Json::array({at_limit, 1})}}), false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    auto store = open_store(tmp.path());
    const Status written = store->set_many("local", c.batch);
    if (c.stored) {
      EXPECT_TRUE(written.ok());
      EXPECT_EQ(keys_of(*store, "local"), std::vector<std::string>{"big"});
    } else {
      EXPECT_EQ(written.error(), kFailed);
      EXPECT_TRUE(keys_of(*store, "local").empty());
      EXPECT_EQ(RawDb(store_file(tmp.path())).scalar("SELECT count(*) FROM entries"), "0");
    }
  }
}

// A statement that fails for real in the middle of a set_many: none of the call's pairs stay, the
// values from before are untouched, and the store is not left inside a transaction.
TEST(StoreAtomicity, AFailedWriteLeavesNoneOfItsPairs) {
  struct Case {
    std::string name;
    std::vector<Entry> batch;
  };
  const Case kCases[] = {
      {"the first pair fails", entries({{"poison", 1}, {"a", 2}, {"new", 3}})},
      {"a middle pair fails", entries({{"a", 2}, {"new", 3}, {"poison", 4}, {"later", 5}})},
      {"the last pair fails", entries({{"a", 2}, {"new", 3}, {"poison", 4}})},
      {"an update of an existing key fails", entries({{"a", 2}, {"new", 3}, {"existing", "x"}, {"poison", 4}})},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    auto store = open_store(tmp.path());
    ASSERT_TRUE(store->set_many("queue", entries({{"a", 1}, {"existing", "y"}})).ok());
    RawDb(store_file(tmp.path())).exec(kPoisonTriggers);
    EXPECT_EQ(store->set_many("queue", c.batch).error(), kFailed);

    auto values = store->all("queue");
    ASSERT_TRUE(values.ok());
    EXPECT_EQ(Json(values.value()), Json({1, "y"}));
    auto connection = store->conn();
    ASSERT_TRUE(connection.ok());
    EXPECT_EQ(sqlite3_get_autocommit(connection->handle()), 1);
  }
}

// A disk that fills up while a batch is written: the file size limit makes the writes fail inside
// SQLite exactly as a full disk would (the limit applies only in a child process).
TEST(StoreAtomicity, AFullDiskFailsTheWholeBatch) {
  TempDir tmp;
  ASSERT_TRUE(open_store(tmp.path())->set("queue", "before", 1).ok());
  int code = in_child_process([&] {
    auto store = Store::open(tmp.path());
    if (!store) return 10;
    signal(SIGXFSZ, SIG_IGN);
    rlim_t largest = 0;
    for (const auto& file : fs::directory_iterator(tmp.path())) largest = std::max<rlim_t>(largest, file.file_size());
    rlimit limit{largest + 64 * 1024, largest + 64 * 1024};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 11;
    std::vector<Entry> batch;
    for (int i = 0; i < 100; ++i) batch.push_back({"big:" + std::to_string(i), std::string(8000, 'x')});
    auto written = (*store)->set_many("queue", batch);
    if (written.ok()) return 12;
    if (!(written.error() == kFailed)) return 13;
    auto keys = (*store)->keys("queue");  // the store still reads after the failure
    if (!keys.ok() || keys.value() != std::vector<std::string>{"before"}) return 14;
    return 0;
  });
  ASSERT_EQ(code, 0);
  RawDb raw(store_file(tmp.path()));
  EXPECT_EQ(raw.scalar("PRAGMA integrity_check"), "ok");
  EXPECT_EQ(raw.scalar("SELECT group_concat(key) FROM entries"), "before");
}

// A store file that is read-only for this user: SQLite would open it for reading only, and every
// sale would then fail to save, so opening fails and the file is left as it was. Root ignores file
// modes, so the child gives up root first.
TEST(StoreOpen, AFileThisUserCannotWriteIsRefused) {
  TempDir tmp;
  const fs::path data_dir = tmp.path() / "data";
  ASSERT_TRUE(open_store(data_dir)->set("queue", "before", 1).ok());
  const uid_t nobody = 65534;
  if (geteuid() == 0) {
    ASSERT_EQ(chown(tmp.path().c_str(), nobody, nobody), 0);
    for (const auto& entry : fs::recursive_directory_iterator(tmp.path()))
      ASSERT_EQ(chown(entry.path().c_str(), nobody, nobody), 0);
  }
  fs::permissions(store_file(data_dir), fs::perms(0444));
  constexpr int kCannotReachFolder = 20;
  int code = in_child_process([&] {
    if (geteuid() == 0 && (setgid(nobody) != 0 || setuid(nobody) != 0)) return 10;
    if (access(data_dir.c_str(), W_OK | X_OK) != 0) return kCannotReachFolder;
    auto store = Store::open(data_dir);
    if (store) return 11;
    if (!(store.error() == kFailed)) return 12;
    return 0;
  });
  if (code == kCannotReachFolder) GTEST_SKIP() << "the temporary folder is out of reach for another user";
  ASSERT_EQ(code, 0);
  EXPECT_EQ(fs::status(store_file(data_dir)).permissions(), fs::perms(0400)) << "tightening adds no right";
  EXPECT_EQ(RawDb(store_file(data_dir), RawDb::Mode::ReadOnly).scalar("SELECT group_concat(key) FROM entries"), "before");
}

TEST(StoreFailures, AValueThatIsNotJsonFailsItsReadsButNotKeys) {
  const char* kBadValues[] = {"{\"a\":", "", "undefined", "{} {}", "'text'", "[1,]", "1e400"};
  for (const char* bad : kBadValues) {
    SCOPED_TRACE(bad);
    TempDir tmp;
    auto store = open_store(tmp.path());
    ASSERT_TRUE(store->set_many("queue", entries({{"a", 1}, {"c", 3}})).ok());
    ASSERT_TRUE(store->set("cache", "other", 2).ok());
    RawDb raw(store_file(tmp.path()));
    sqlite3_stmt* insert = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(raw.handle(), "INSERT INTO entries VALUES ('queue', 'b', ?1)", -1, &insert, nullptr), SQLITE_OK);
    sqlite3_bind_text(insert, 1, bad, -1, SQLITE_STATIC);
    ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
    sqlite3_finalize(insert);

    EXPECT_EQ(store->get("queue", "b").error(), kFailed);
    EXPECT_EQ(store->all("queue").error(), kFailed);
    EXPECT_TRUE(store->get("queue", "a").ok());
    EXPECT_EQ(keys_of(*store, "queue"), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(store->all("cache").ok());
  }
}

// A name check comes before the lock: a bad name is "invalid_store" even when the database is gone
// or the lock is broken, and the name is quoted exactly as given.
void expect_names_refused(Store& store) {
  for (std::string_view name : {"Queue", " local", "", "LOCAL", "cache\n"}) {
    SCOPED_TRACE(std::string(name));
    const Error refused{"invalid_store", "There is no offline store called \"" + std::string(name) + "\"."};
    EXPECT_EQ(store.get(name, "k").error(), refused);
    EXPECT_EQ(store.set(name, "k", 1).error(), refused);
    EXPECT_EQ(store.set_many(name, {}).error(), refused);
    EXPECT_EQ(store.remove(name, "k").error(), refused);
    EXPECT_EQ(store.all(name).error(), refused);
    EXPECT_EQ(store.keys(name).error(), refused);
  }
}

void expect_every_operation_fails(Store& store) {
  EXPECT_EQ(store.get("queue", "k").error(), kFailed);
  EXPECT_EQ(store.set("queue", "k", 1).error(), kFailed);
  EXPECT_EQ(store.set_many("queue", {}).error(), kFailed);
  EXPECT_EQ(store.remove("queue", "k").error(), kFailed);
  EXPECT_EQ(store.all("queue").error(), kFailed);
  EXPECT_EQ(store.keys("queue").error(), kFailed);
}

TEST(StoreFailures, AnUnusableDatabaseFailsEveryOperationButNamesAreCheckedFirst) {
  TempDir tmp;
  auto store = open_store(tmp.path());
  RawDb(store_file(tmp.path())).exec("DROP TABLE entries");
  expect_every_operation_fails(*store);
  expect_names_refused(*store);
}

// An internal fault while the connection is held (here an exception thrown by its holder) breaks
// the lock: the half-done transaction is rolled back and nothing works until a restart.
TEST(StoreFailures, AFaultWhileHoldingTheConnectionBreaksTheLock) {
  TempDir tmp;
  auto store = open_store(tmp.path());
  ASSERT_TRUE(store->set("queue", "kept", 1).ok());
  try {
    auto connection = store->conn();
    ASSERT_TRUE(connection.ok());
    sqlite3_exec(connection->handle(), "BEGIN; INSERT INTO entries VALUES ('queue', 'half', '1');", nullptr, nullptr, nullptr);
    throw std::runtime_error("fault inside an operation");
  } catch (const std::runtime_error&) {
  }
  expect_every_operation_fails(*store);
  EXPECT_EQ(store->conn().error(), kFailed);
  expect_names_refused(*store);

  // The transaction was rolled back, so another program neither sees its row nor waits on its lock.
  RawDb raw(store_file(tmp.path()));
  EXPECT_EQ(raw.scalar("SELECT group_concat(key) FROM entries"), "kept");
  sqlite3_busy_timeout(raw.handle(), 0);
  EXPECT_NO_THROW(raw.exec("INSERT INTO entries VALUES ('local', 'x', '1')"));
}

TEST(StoreFailures, AnOrdinaryFailureDoesNotBreakTheLock) {
  TempDir tmp;
  auto store = open_store(tmp.path());
  RawDb raw(store_file(tmp.path()));
  raw.exec(kPoisonTriggers);
  EXPECT_FALSE(store->set("queue", "poison", 1).ok());
  EXPECT_TRUE(store->set("queue", "fine", 1).ok());
}

// Operations from several threads take turns on the one connection.
TEST(StoreConcurrency, ThreadsShareOneStore) {
  TempDir tmp;
  auto store = open_store(tmp.path());
  constexpr int kThreads = 4, kBatches = 25, kBatchSize = 4;
  std::vector<std::thread> threads;
  std::atomic<int> failures = 0;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int b = 0; b < kBatches; ++b) {
        std::vector<Entry> batch;
        for (int i = 0; i < kBatchSize; ++i)
          batch.push_back({std::to_string(t) + ":" + std::to_string(b) + ":" + std::to_string(i), Json({t, b, i})});
        if (!store->set_many("queue", batch).ok()) ++failures;
        if (!store->all("queue").ok()) ++failures;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(keys_of(*store, "queue").size(), size_t{kThreads * kBatches * kBatchSize});
}

}  // namespace
}  // namespace quorvia::store_test
