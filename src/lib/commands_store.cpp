// Placeholder until the store engine lands: every command answers the fault error.
#include "lib/commands_store.h"

namespace quorvia {
namespace {
Expected<Job, Rejection> not_ready(CommandContext&) { return Job([] { return store_fault(); }); }
}  // namespace
Expected<Job, Rejection> bind_store_get(const Json&, CommandContext& c) { return not_ready(c); }
Expected<Job, Rejection> bind_store_set(const Json&, CommandContext& c) { return not_ready(c); }
Expected<Job, Rejection> bind_store_set_many(const Json&, CommandContext& c) { return not_ready(c); }
Expected<Job, Rejection> bind_store_delete(const Json&, CommandContext& c) { return not_ready(c); }
Expected<Job, Rejection> bind_store_all(const Json&, CommandContext& c) { return not_ready(c); }
Expected<Job, Rejection> bind_store_keys(const Json&, CommandContext& c) { return not_ready(c); }
Outcome store_fault() { return Error{"store_failed", "This PC couldn't read or save the till's offline data."}; }
}  // namespace quorvia
