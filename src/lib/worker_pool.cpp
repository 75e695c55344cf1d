#include "lib/worker_pool.h"

#include <thread>

namespace quorvia {

void WorkerPool::submit(std::function<void()> task, const std::string& lane) {
  std::lock_guard lock(mutex_);
  if (!lane.empty()) {
    Lane& queue = lanes_[lane];
    if (queue.running >= limits_.per_lane) {
      queue.waiting.push_back(std::move(task));
      return;
    }
    ++queue.running;
  }
  make_runnable({lane, std::move(task)});
}

void WorkerPool::make_runnable(Task task) {
  runnable_.push_back(std::move(task));
  // Every runnable task needs a thread of its own: an idle thread that has been woken but has not
  // taken its task yet still counts as idle, so compare against all tasks not yet taken.
  if (runnable_.size() > idle_ && threads_ < limits_.max_threads) {
    ++threads_;
    std::thread([this] { work(); }).detach();
  } else {
    ready_.notify_one();
  }
}

void WorkerPool::finish(const std::string& lane) {
  if (lane.empty()) return;
  auto found = lanes_.find(lane);
  Lane& queue = found->second;
  if (!queue.waiting.empty()) {
    std::function<void()> next = std::move(queue.waiting.front());
    queue.waiting.pop_front();
    make_runnable({lane, std::move(next)});  // the lane's count stays: one ends, the next starts
  } else if (--queue.running == 0) {
    lanes_.erase(found);
  }
}

void WorkerPool::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    ready_.wait(lock, [this] { return !runnable_.empty(); });
    --idle_;
    Task task = std::move(runnable_.front());
    runnable_.pop_front();
    lock.unlock();
    task.second();  // tasks never throw: the dispatcher runs each inside its command's error boundary
    lock.lock();
    finish(task.first);
  }
}

}  // namespace quorvia
