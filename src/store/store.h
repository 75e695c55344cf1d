// PLACEHOLDER interface of the offline store until the engine lands (see the store issue).
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lib/json.h"
#include "lib/result.h"

namespace quorvia::store {

class Store {
 public:
  // Creates `data_dir` with any missing parents and opens offline.sqlite3 in it.
  static Result<std::unique_ptr<Store>> open(const std::filesystem::path& data_dir);
};

}  // namespace quorvia::store
