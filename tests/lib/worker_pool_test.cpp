// The worker pool's lanes: tasks of one lane (one printer) that block never hold up another lane,
// a lane never runs more than its share at once, and the pool never starts more threads than its
// limit.
#include "lib/worker_pool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quorvia {
namespace {

using namespace std::chrono_literals;

// Tasks that record when they start and then block until the test lets them go.
class BlockingTasks {
 public:
  std::function<void()> task(const std::string& name) {
    return [this, name] {
      std::unique_lock lock(mutex_);
      started_.push_back(name);
      changed_.notify_all();
      changed_.wait(lock, [this] { return released_; });
      ++finished_;
      changed_.notify_all();
    };
  }
  // Lets every task go and waits (up to a generous limit) until `count` of them have ended.
  bool release_and_wait_for_finished(std::size_t count) {
    std::unique_lock lock(mutex_);
    released_ = true;
    changed_.notify_all();
    return changed_.wait_for(lock, 10s, [&] { return finished_ >= count; });
  }
  // Waits (up to a generous limit) until `count` tasks have started; true when they have.
  bool wait_for_started(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] { return started_.size() >= count; });
  }
  std::vector<std::string> started() {
    std::lock_guard lock(mutex_);
    return started_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> started_;
  bool released_ = false;
  std::size_t finished_ = 0;
};

std::map<std::string, int> count_by_lane(const std::vector<std::string>& started) {
  std::map<std::string, int> counts;
  for (const auto& name : started) ++counts[name.substr(0, name.find('#'))];
  return counts;
}

// The pools below are leaked on purpose, as the program's own is: their detached threads wait for
// work until the process ends.

TEST(WorkerPool, ABlockedLaneHoldsOnlyItsShareAndOtherLanesStartAtOnce) {
  struct Case {
    const char* name;
    int dead_calls;  // calls to a printer that never answers, made first
  };
  const Case kCases[] = {{"one call", 1}, {"as many as the old fixed pool had threads", 4}, {"a flood", 40}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto* pool = new WorkerPool(WorkerPool::Limits{.max_threads = 16, .per_lane = 4});
    BlockingTasks tasks;
    for (int i = 0; i < c.dead_calls; ++i) pool->submit(tasks.task("dead#" + std::to_string(i)), "dead printer");
    pool->submit(tasks.task("working#0"), "working printer");
    pool->submit(tasks.task("update#0"));  // the general lane

    const std::size_t expected = static_cast<std::size_t>(std::min(c.dead_calls, 4)) + 2;
    ASSERT_TRUE(tasks.wait_for_started(expected)) << "started only " << tasks.started().size();
    std::this_thread::sleep_for(100ms);  // room for a wrongly started fifth call to show up
    auto counts = count_by_lane(tasks.started());
    EXPECT_EQ(counts["dead"], std::min(c.dead_calls, 4));
    EXPECT_EQ(counts["working"], 1);
    EXPECT_EQ(counts["update"], 1);

    // The waiting calls of the lane then run, in turn.
    ASSERT_TRUE(tasks.release_and_wait_for_finished(static_cast<std::size_t>(c.dead_calls) + 2));
  }
}

TEST(WorkerPool, NeverStartsMoreThreadsThanItsLimit) {
  auto* pool = new WorkerPool(WorkerPool::Limits{.max_threads = 3, .per_lane = 4});
  BlockingTasks tasks;
  for (int i = 0; i < 5; ++i) pool->submit(tasks.task("printer " + std::to_string(i) + "#0"), "printer " + std::to_string(i));
  ASSERT_TRUE(tasks.wait_for_started(3));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(tasks.started().size(), 3u) << "more tasks ran at once than the pool has threads";
  ASSERT_TRUE(tasks.release_and_wait_for_finished(5)) << "the waiting tasks run once threads are free";
}

TEST(WorkerPool, ALaneOfOneRunsItsTasksInTurn) {
  auto& pool = *new WorkerPool(WorkerPool::Limits{.max_threads = 8, .per_lane = 1});
  static std::mutex mutex;  // outlive the test: a worker may still be leaving the last task
  static std::condition_variable done;
  static std::vector<int> order;
  static int running, most_at_once;
  order.clear();
  running = most_at_once = 0;
  for (int i = 0; i < 20; ++i) {
    pool.submit(
        [i] {
          {
            std::lock_guard lock(mutex);
            most_at_once = std::max(most_at_once, ++running);
          }
          std::this_thread::sleep_for(1ms);
          std::lock_guard lock(mutex);
          --running;
          order.push_back(i);
          done.notify_all();
        },
        "one printer");
  }
  std::unique_lock lock(mutex);
  ASSERT_TRUE(done.wait_for(lock, 10s, [&] { return order.size() == 20; }));
  EXPECT_EQ(most_at_once, 1);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(order[i], i);
}

}  // namespace
}  // namespace quorvia
