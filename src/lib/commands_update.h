// The update commands: `check_update` never fails; `install_update` restarts or fails with the
// one "update_failed" error.
#pragma once

#include "lib/commands.h"

namespace quorvia {

Expected<Job, Rejection> bind_check_update(const Json& args, CommandContext& ctx);
Expected<Job, Rejection> bind_install_update(const Json& args, CommandContext& ctx);
// "update_failed": the answer when an update command faults.
Outcome update_fault();

}  // namespace quorvia
