// Placeholder until the update engine lands: every command answers the fault error.
#include "lib/commands_update.h"

namespace quorvia {
namespace {
Expected<Job, Rejection> not_ready(CommandContext&) { return Job([] { return update_fault(); }); }
}  // namespace
Expected<Job, Rejection> bind_check_update(const Json&, CommandContext&) { return Job([] { return Outcome(Json(nullptr)); }); }
Expected<Job, Rejection> bind_install_update(const Json&, CommandContext& c) { return not_ready(c); }
Outcome update_fault() {
  return Error{"update_failed", "The update couldn't be installed. Quorvia will try again next time it starts."};
}
}  // namespace quorvia
