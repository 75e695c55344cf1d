#include "lib/worker_pool.h"

#include <thread>

namespace quorvia {

void WorkerPool::submit(std::function<void()> task) {
  bool start_thread = false;
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    if (idle_ == 0 && threads_ < max_threads_) {
      ++threads_;
      start_thread = true;
    }
  }
  if (start_thread) {
    std::thread([this] { work(); }).detach();
  } else {
    ready_.notify_one();
  }
}

void WorkerPool::work() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      ++idle_;
      ready_.wait(lock, [this] { return !tasks_.empty(); });
      --idle_;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();  // tasks never throw: the dispatcher runs each inside its command's error boundary
  }
}

}  // namespace quorvia
