// Runs work on the GLib main loop and on the worker pool.
#pragma once

#include "lib/commands.h"
#include "lib/worker_pool.h"

namespace quorvia::gtk {

class MainLoopExecutor final : public Executor {
 public:
  void run_in_background(std::function<void()> task, const std::string& lane) override {
    pool_.submit(std::move(task), lane);
  }
  void post_to_main(std::function<void()> task) override;

 private:
  WorkerPool pool_;
};

}  // namespace quorvia::gtk
