#include "store/store.h"

#include "lib/identity.h"

namespace quorvia::store {
Result<std::unique_ptr<Store>> Store::open(const std::filesystem::path& data_dir) {
  std::error_code ec;
  std::filesystem::create_directories(data_dir, ec);
  if (ec) return Error{"store_failed", std::string(kOfflineDataFailed)};
  return std::make_unique<Store>();
}
}  // namespace quorvia::store
