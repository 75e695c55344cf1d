// An executor for dispatch tests: background tasks and main-loop posts run only when the test says.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "lib/commands.h"

namespace quorvia {

class ManualExecutor final : public Executor {
 public:
  void run_in_background(std::function<void()> task, const std::string& lane) override {
    background.push_back(std::move(task));
    lanes.push_back(lane);
  }
  void post_to_main(std::function<void()> task) override { main.push_back(std::move(task)); }
  void drain(std::deque<std::function<void()>>& queue) {
    while (!queue.empty()) {
      auto task = std::move(queue.front());
      queue.pop_front();
      task();
    }
  }
  std::deque<std::function<void()>> background, main;
  std::vector<std::string> lanes;
};

}  // namespace quorvia
