// The program's identity, fixed when it is built (its version is a build setting: lib/build_settings.h).
#pragma once

#include <string_view>

namespace quorvia {

inline constexpr std::string_view kProductName = "Quorvia";
// Names the per-user data and configuration folders.
inline constexpr std::string_view kIdentifier = "com.quorvia.desktop";
// The one window's label; permission sets name it.
inline constexpr std::string_view kMainWindow = "main";

// The start-up failure text shared with the store commands' "store_failed" error.
inline constexpr std::string_view kOfflineDataFailed =
    "This PC couldn't read or save the till's offline data.";

}  // namespace quorvia
