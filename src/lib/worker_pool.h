// A small pool of threads for the background commands (printing, printer lists, updates).
//
// Threads start on demand, up to a fixed number, and wait for work between tasks. The pool is
// meant to live for the whole process: the process ends without waiting for a task that is still
// blocked on a printer or a download (its answer is lost, as when the window closes).
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace quorvia {

class WorkerPool {
 public:
  explicit WorkerPool(unsigned max_threads = 4) : max_threads_(max_threads) {}
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  // Threads are detached; destroying a pool with work in flight is a programming error.
  ~WorkerPool() = default;

  void submit(std::function<void()> task);

 private:
  void work();

  const unsigned max_threads_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> tasks_;
  unsigned threads_ = 0;
  unsigned idle_ = 0;
};

}  // namespace quorvia
