/*
 * Takes the program from its built-in settings to a started shell: hosted address, folders, store,
 * permission sets and page script, in that order. The first step that fails ends start-up with a
 * sentence describing it. `command_context` then gives commands their view of that shell.
 */
#include "lib/startup.h"

#include "lib/build_settings.h"
#include "lib/identity.h"
#include "lib/offline_script.h"

namespace quorvia {

namespace embedded {
std::string_view offline_till_template();
}

std::string_view offline_till_template() { return embedded::offline_till_template(); }

ShellSettings built_in_settings() {
  return ShellSettings{
      .hosted_app = build::kAppUrl,
      .update = UpdateSettings{.feed_url = build::kUpdateFeed,
                               .public_key = build::kUpdatePublicKey,
                               .target = build::kUpdateTarget,
                               .arch = build::kUpdateArch,
                               .current_version = build::kVersion},
  };
}

Expected<StartedShell, StartupFailure> set_up_shell(ShellSettings settings, const UserFolders& folders) {
  StartedShell shell;
  // Moved in first because the steps below read the settings from the shell.
  shell.settings = std::move(settings);
  auto hosted = parse_url(shell.settings.hosted_app);
  if (!hosted) return StartupFailure{"QUORVIA_APP_URL is not a valid address"};
  shell.hosted = std::move(*hosted);

  if (!folders.data_home) return StartupFailure{"Quorvia could not find this user's data folder."};
  shell.data_dir = *folders.data_home / std::string(kIdentifier);
  // Optional, unlike the data folder: without it `config_dir` keeps its default and start-up goes
  // on.
  if (folders.config_home) shell.config_dir = *folders.config_home / std::string(kIdentifier);

  auto store = store::Store::open(shell.data_dir);
  if (!store) return StartupFailure{std::string(kOfflineDataFailed)};
  shell.store = std::move(store).value();

  shell.permissions.add(builtin_capability());
  auto hosted_set = hosted_capability(shell.hosted);
  if (!hosted_set) return StartupFailure{hosted_set.error().message};
  shell.permissions.add(std::move(hosted_set).value());

  // Uses the parsed address's `href`, not the configured text.
  shell.offline_script = offline_till_script(offline_till_template(), shell.hosted.href);
  return shell;
}

CommandContext command_context(StartedShell& shell) {
  CommandContext ctx;
  ctx.hosted_url = shell.settings.hosted_app;
  // Borrowed: the shell keeps ownership, so it must outlive any job holding this pointer.
  ctx.store = shell.store.get();
  ctx.config_dir = shell.config_dir;
  ctx.update = shell.settings.update;
  return ctx;
}

}  // namespace quorvia
