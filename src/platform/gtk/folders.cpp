#include "platform/gtk/folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <vector>

// The XDG base directories, read as GLib reads them but without GLib, so that the command host
// shares this code without linking the toolkit: the variable when it is set and not empty, else
// the default under the home folder ($HOME, else the account's home in the password database).
namespace quorvia::gtk {

namespace {

std::optional<std::filesystem::path> variable(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) return std::nullopt;
  return std::filesystem::path(value);
}

std::optional<std::filesystem::path> home_folder() {
  if (auto home = variable("HOME")) return home;
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir ||
      !*found->pw_dir)
    return std::nullopt;
  return std::filesystem::path(found->pw_dir);
}

std::optional<std::filesystem::path> base_folder(const char* name, const char* under_home) {
  if (auto folder = variable(name)) return folder;
  if (auto home = home_folder()) return *home / under_home;
  return std::nullopt;
}

}  // namespace

UserFolders user_folders() {
  return UserFolders{.data_home = base_folder("XDG_DATA_HOME", ".local/share"),
                     .config_home = base_folder("XDG_CONFIG_HOME", ".config")};
}

std::filesystem::path user_cache_dir() {
  return base_folder("XDG_CACHE_HOME", ".cache").value_or(std::filesystem::path());
}

}  // namespace quorvia::gtk
