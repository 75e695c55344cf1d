#include "platform/gtk/restart.h"

namespace quorvia::gtk {

void fill_install_location(UpdateSettings& update) {
  std::error_code ec;
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return;
  update.install_dir = self.parent_path();
  update.program_name = self.filename();
}

}  // namespace quorvia::gtk
