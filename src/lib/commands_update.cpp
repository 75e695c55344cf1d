// The update commands over the updater module (src/update/updater_module.h), which is loaded when
// the first of them runs. Every failure folds into one answer (null for `check_update`, the one
// "update_failed" error for `install_update`), a module that cannot be loaded included: the reason
// underneath is neither shown nor logged, and the next start offers the update again.
#include "lib/commands_update.h"

#include "update/guard.h"
#include "update/installation.h"
#include "update/updater_module.h"

namespace quorvia {
namespace {

update::Config updater_config(const UpdateSettings& settings) {
  return update::Config{
      .feed_url = settings.feed_url,
      .public_key = settings.public_key,
      .target = settings.target,
      .arch = settings.arch,
      .current_version = settings.current_version,
      .install_dir = settings.install_dir,
      .program_name = settings.program_name,
      .on_install_step = settings.on_install_step,
  };
}

// The updater module's functions, loaded on the first update command; nullptr when it cannot be
// loaded, which the commands answer as they answer any other failure of the updater.
const update::UpdaterModuleEntry* updater(const UpdateSettings& settings) {
  if (!settings.updater_module) return nullptr;
  auto entry = settings.updater_module->entry();
  return entry ? *entry : nullptr;
}

// `UpdateInfo`: `version` then `notes` (null when the feed has none).
Answer update_info(const update::Offer& offer) {
  Answer info = Answer::object();
  info["version"] = offer.version;
  info["notes"] = offer.notes ? Answer(*offer.notes) : Answer(nullptr);
  return info;
}

Outcome check(const UpdateSettings& settings) {
  const auto* module = updater(settings);
  if (!module) return Json(nullptr);
  auto offer = module->check(updater_config(settings));
  if (!offer || !offer.value()) return Json(nullptr);
  return update_info(**offer);
}

Outcome install(const UpdateSettings& settings) {
  const auto* module = updater(settings);
  if (!module) return update_fault();
  auto pending = module->install_newest(updater_config(settings));
  if (!pending) return update_fault();
  return Restart{std::move(pending).value()};
}

}  // namespace

// Each job takes its own copy of the settings: it runs on a worker thread, and no state is kept
// between calls.
Expected<Job, Rejection> bind_check_update(const CallArgs&, CommandContext& ctx) {
  return Job([settings = ctx.update]() -> Outcome { return check(settings); });
}

Expected<Job, Rejection> bind_install_update(const CallArgs&, CommandContext& ctx) {
  return Job([settings = ctx.update]() -> Outcome { return install(settings); });
}

Outcome update_fault() {
  return Error{"update_failed", "The update couldn't be installed. Quorvia will try again next time it starts."};
}

void tidy_after_interrupted_install(const UpdateSettings& settings) { update::settle_at_start(settings.install_dir); }

void confirm_update_started(const UpdateSettings& settings) { update::confirm_started(settings.install_dir); }

void restart_into_new_version(const Restart& restart) {
  if (restart.pending) restart.pending->restart();
}

}  // namespace quorvia
