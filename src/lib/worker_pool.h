// A pool of threads for the background commands (printing, printer lists, updates).
//
// A task may name a lane: at most `per_lane` tasks of one lane run at a time, and the others of
// that lane wait their turn without holding a thread. Printing gives every printer a lane of its
// own, so a printer that never answers ties up at most `per_lane` threads (each for its own time
// limit) while calls to every other printer start at once. Threads start on demand, never more
// than `max_threads`, and wait for work between tasks; with the defaults a page would need
// sixteen unanswering printers busy at once before a call to a working one had to wait.
//
// The pool is meant to live for the whole process: the process ends without waiting for a task
// that is still blocked on a printer or a download (its answer is lost, as when the window closes).
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace quorvia {

class WorkerPool {
 public:
  struct Limits {
    unsigned max_threads = 64;
    unsigned per_lane = 4;
  };

  WorkerPool() : WorkerPool(Limits{}) {}
  explicit WorkerPool(Limits limits) : limits_(limits) {}
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  // Threads are detached; destroying a pool with work in flight is a programming error.
  ~WorkerPool() = default;

  // Runs `task` on a worker. An empty lane has no limit of its own.
  void submit(std::function<void()> task, const std::string& lane = {});

 private:
  struct Lane {
    unsigned running = 0;  // tasks of the lane started (runnable or running)
    std::deque<std::function<void()>> waiting;
  };
  using Task = std::pair<std::string, std::function<void()>>;

  void make_runnable(Task task);  // with mutex_ held
  void finish(const std::string& lane);  // with mutex_ held
  void work();

  const Limits limits_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Task> runnable_;
  std::map<std::string, Lane> lanes_;
  unsigned threads_ = 0;
  unsigned idle_ = 0;
};

}  // namespace quorvia
