// Reading a receipt from the JSON that a page sends. Every rule is checked before anything is
// encoded: one bad line refuses the whole receipt, so a slip is never printed half right.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "escpos/receipt.h"
#include "lib/result.h"

namespace quorvia::escpos {

// The receipt in `value`, or a short description of the first fault found (for developers; the
// bridge puts it into its plain-text refusal). Explicit nulls are refused where a boolean, string,
// alignment or count belongs; absent optional members take their defaults; unknown members are
// ignored.
Expected<Receipt, std::string> read_receipt(const nlohmann::json& value);

}  // namespace quorvia::escpos
