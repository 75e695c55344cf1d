#include "platform/gtk/restart.h"

#include <unistd.h>

#include <cstdio>

namespace quorvia::gtk {

void fill_install_location(UpdateSettings& update) {
  std::error_code ec;
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return;
  update.install_dir = self.parent_path();
  update.program_name = self.filename();
}

void restart_into(const std::filesystem::path& program) {
  std::fflush(nullptr);
  const std::string path = program.string();
  char* const argv[] = {const_cast<char*>(path.c_str()), nullptr};
  execv(path.c_str(), argv);
}

}  // namespace quorvia::gtk
