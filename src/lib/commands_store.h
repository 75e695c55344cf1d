// The six store commands: `part` names the store, values are any JSON.
#pragma once

#include "lib/commands.h"

namespace quorvia {

Expected<Job, Rejection> bind_store_get(const CallArgs& args, CommandContext& ctx);
Expected<Job, Rejection> bind_store_set(const CallArgs& args, CommandContext& ctx);
Expected<Job, Rejection> bind_store_set_many(const CallArgs& args, CommandContext& ctx);
Expected<Job, Rejection> bind_store_delete(const CallArgs& args, CommandContext& ctx);
Expected<Job, Rejection> bind_store_all(const CallArgs& args, CommandContext& ctx);
Expected<Job, Rejection> bind_store_keys(const CallArgs& args, CommandContext& ctx);
// "store_failed": the answer when a store command faults.
Outcome store_fault();

}  // namespace quorvia
