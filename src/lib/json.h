#pragma once

#include <nlohmann/json.hpp>

namespace quorvia {
// JSON is read and written only at the command boundary; inside, commands work on typed structs.
using Json = nlohmann::json;
}  // namespace quorvia
