// The six store commands: `part` names the store, values are any JSON.
#pragma once

#include "lib/commands.h"

namespace quorvia {

Expected<Job, Rejection> bind_store_get(const Json& args, CommandContext& ctx);
Expected<Job, Rejection> bind_store_set(const Json& args, CommandContext& ctx);
Expected<Job, Rejection> bind_store_set_many(const Json& args, CommandContext& ctx);
Expected<Job, Rejection> bind_store_delete(const Json& args, CommandContext& ctx);
Expected<Job, Rejection> bind_store_all(const Json& args, CommandContext& ctx);
Expected<Job, Rejection> bind_store_keys(const Json& args, CommandContext& ctx);
// "store_failed": the answer when a store command faults.
Outcome store_fault();

}  // namespace quorvia
