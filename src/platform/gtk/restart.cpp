/*
 * Reads the /proc/self/exe link to find the running executable and fills the update settings; if
 * the link can't be read, they stay unchanged.
 */
#include "platform/gtk/restart.h"

#include "update/updater_module.h"

namespace quorvia::gtk {

std::optional<std::filesystem::path> program_file() {
  std::error_code ec;
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return self;
}

void fill_install_location(UpdateSettings& update) {
  const auto self = program_file();
  if (!self) return;
  update.install_dir = self->parent_path();
  update.program_name = self->filename();
  update.updater_module = update::UpdaterModule::beside_this_program();
}

}  // namespace quorvia::gtk
