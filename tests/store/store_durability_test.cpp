// Durability of the offline store when the program dies mid-write, and two programs on one file.
//
// A writer child (store-durability-child) loops over set_many batches and reports each one after it
// was committed. It is killed with SIGKILL at random moments, again and again on the same file.
// After every kill the file must pass SQLite's integrity check, every batch the child reported must
// be there whole, no batch may be there in part, and "last" (moved in the same transactions) must
// name the newest batch present.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "store/store.h"
#include "store_support.h"

namespace quorvia::store_test {
namespace {

using Json = nlohmann::json;

constexpr int kKills = 220;

class Writer {
 public:
  // `pause_us` between batches leaves room for another program's writes; 0 writes flat out.
  Writer(const fs::path& data_dir, long first_batch, int pause_us = 0)
      : child_({binary_path("store-durability-child"), data_dir.string(), std::to_string(first_batch),
                std::to_string(pause_us)},
               environment_with({})),
        reports_([this] { read_reports(); }) {}

  ~Writer() {
    child_.kill_now();
    if (reports_.joinable()) reports_.join();
  }

  // Blocks until the writer reports its first commit, or has ended.
  void wait_for_first_commit() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !committed_.empty() || ended_; });
  }

  // Kills the writer at once; the batches it reported before it died.
  std::vector<long> kill_and_collect() {
    child_.kill_now();
    reports_.join();  // the pipe ends once the writer is gone
    int status = child_.wait();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the writer stopped by itself: " << status;
    std::lock_guard lock(mutex_);
    return committed_;
  }

 private:
  // Reads the writer's reports as they come, so that it never blocks on a full pipe.
  void read_reports() {
    while (auto line = child_.read_line()) {
      if (!line->starts_with("committed ")) continue;
      std::lock_guard lock(mutex_);
      committed_.push_back(std::stol(line->substr(10)));
      changed_.notify_all();
    }
    std::lock_guard lock(mutex_);
    ended_ = true;
    changed_.notify_all();
  }

  ChildProcess child_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<long> committed_;
  bool ended_ = false;
  std::thread reports_;
};

// What the writer's batches look like in the store: items found per batch and the size each item
// declares for its batch.
struct Batches {
  std::map<long, std::set<int>> items;
  std::map<long, int> sizes;
  std::optional<long> last;

  // The writer stores numbers only under "last", so a value alone tells what it is.
  void add(const Json& value) {
    if (value.is_number()) {
      last = value.get<long>();
      return;
    }
    long batch = value.at("batch").get<long>();
    items[batch].insert(value.at("item").get<int>());
    sizes[batch] = value.at("size").get<int>();
  }

  // Every batch whole, and "last" naming the newest of them.
  void expect_consistent() const {
    for (const auto& [batch, found] : items) {
      SCOPED_TRACE("batch " + std::to_string(batch));
      EXPECT_EQ(found.size(), static_cast<size_t>(sizes.at(batch))) << "a batch is there in part";
      EXPECT_EQ(*found.rbegin(), sizes.at(batch) - 1);
    }
    if (items.empty()) {
      EXPECT_FALSE(last.has_value());
    } else {
      EXPECT_EQ(last, items.rbegin()->first) << "\"last\" and the batches disagree";
    }
  }

  long newest() const { return items.empty() ? 0 : items.rbegin()->first; }
};

// Reads the file from outside. Read-only, so that the log the killed writer left stays as it is
// and the next writer's own start recovers from it, as after a real crash.
Batches check_file_after_kill(const fs::path& file, bool any_reported) {
  Batches batches;
  if (!fs::exists(file)) {
    EXPECT_FALSE(any_reported);
    return batches;
  }
  RawDb raw(file, RawDb::Mode::ReadOnly);
  EXPECT_EQ(raw.scalar("PRAGMA integrity_check"), "ok");
  if (raw.scalar("SELECT count(*) FROM sqlite_master WHERE name = 'entries'") == "0") {
    EXPECT_FALSE(any_reported);  // killed before the table was made
    return batches;
  }
  for (const auto& row : raw.rows("SELECT value FROM entries WHERE part = 'queue'"))
    batches.add(Json::parse(row[0]));
  batches.expect_consistent();
  return batches;
}

TEST(StoreDurability, KilledWritersLoseNoReportedBatchAndLeaveNoneInPart) {
  TempDir tmp;
  const fs::path data_dir = tmp.path() / "data";
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  // A quarter of the kills land at a random moment from the start, while the store opens or in the
  // first batches. The rest land at a random moment after the first commit, so that they hit a
  // running set_many whatever the speed of this machine's disk.
  std::uniform_int_distribution<int> pick(0, 3), from_start_us(0, 15000), after_commit_us(0, 10000);

  std::set<long> reported;
  long next_batch = 1;
  int runs_with_commits = 0;
  for (int kill = 0; kill < kKills; ++kill) {
    SCOPED_TRACE("kill " + std::to_string(kill));
    Writer writer(data_dir, next_batch);
    if (pick(random) == 0) {
      std::this_thread::sleep_for(std::chrono::microseconds(from_start_us(random)));
    } else {
      writer.wait_for_first_commit();
      std::this_thread::sleep_for(std::chrono::microseconds(after_commit_us(random)));
    }
    std::vector<long> committed = writer.kill_and_collect();
    if (!committed.empty()) ++runs_with_commits;
    reported.insert(committed.begin(), committed.end());

    Batches batches = check_file_after_kill(store_file(data_dir), !reported.empty());
    for (long batch : reported) {
      ASSERT_TRUE(batches.items.count(batch)) << "batch " << batch << " was reported committed and is gone";
    }
    if (::testing::Test::HasFailure()) return;
    // A batch committed but not yet reported is kept too; the next writer starts after it.
    next_batch = std::max(next_batch, batches.newest() + 1);
  }
  EXPECT_GE(runs_with_commits, kKills / 2) << "too few kills landed after a commit to mean anything";
  std::printf("%d kills, %d after at least one commit, %zu batches reported\n", kKills, runs_with_commits, reported.size());
}

// The write-ahead log lets another program read committed data while this one writes, and the busy
// timeout lets it write too.
TEST(StoreDurability, ASecondProgramReadsCommittedDataWhileTheFirstWrites) {
  TempDir tmp;
  const fs::path data_dir = tmp.path() / "data";
  ASSERT_TRUE(store::Store::open(data_dir).ok());
  Writer writer(data_dir, 1, /*pause_us=*/2000);
  writer.wait_for_first_commit();
  auto opened = store::Store::open(data_dir);
  ASSERT_TRUE(opened.ok());
  store::Store& second = *opened.value();

  // Reads and writes for at least 20 rounds and until it has seen the writer's progress three times
  // (or gives up after a generous while).
  std::set<size_t> sizes_seen;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (int round = 0; (round < 20 || sizes_seen.size() < 3) && std::chrono::steady_clock::now() < give_up; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    auto values = second.all("queue");
    ASSERT_TRUE(values.ok());
    Batches batches;
    for (const Json& value : *values) batches.add(value);
    batches.expect_consistent();
    sizes_seen.insert(values->size());
    ASSERT_TRUE(second.set("local", "reader:" + std::to_string(round), round).ok());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::vector<long> committed = writer.kill_and_collect();
  EXPECT_FALSE(committed.empty());
  EXPECT_GE(sizes_seen.size(), 3u) << "the reader never saw the writer's progress";
}

}  // namespace
}  // namespace quorvia::store_test
