#include "platform/gtk/folders.h"

#include <glib.h>

namespace quorvia::gtk {

UserFolders user_folders() {
  UserFolders folders;
  // GLib follows XDG: $XDG_DATA_HOME (default ~/.local/share), $XDG_CONFIG_HOME (default ~/.config).
  if (const char* data = g_get_user_data_dir(); data && *data) folders.data_home = data;
  if (const char* config = g_get_user_config_dir(); config && *config) folders.config_home = config;
  return folders;
}

std::filesystem::path user_cache_dir() {
  const char* cache = g_get_user_cache_dir();
  return cache ? std::filesystem::path(cache) : std::filesystem::path();
}

}  // namespace quorvia::gtk
