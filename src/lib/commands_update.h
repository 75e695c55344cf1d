// The update commands: `check_update` never fails; `install_update` restarts or fails with the
// one "update_failed" error.
#pragma once

#include "lib/commands.h"

namespace quorvia {

Expected<Job, Rejection> bind_check_update(const CallArgs& args, CommandContext& ctx);
Expected<Job, Rejection> bind_install_update(const CallArgs& args, CommandContext& ctx);
// "update_failed": the answer when an update command faults.
Outcome update_fault();

// At start: removes what an interrupted install left beside the install folder.
void tidy_after_interrupted_install(const UpdateSettings& settings);
// Once the program has answered its first command: a newly installed version has proved that it
// starts, and the previous one is removed.
void confirm_update_started(const UpdateSettings& settings);
// Replaces this process with the newly installed program. Returns only when it could not be
// started, once the previous version is back in place.
void restart_into_new_version(const Restart& restart);

}  // namespace quorvia
