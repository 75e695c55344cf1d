/*
 * Decides which page may call which command. The two capability functions build sets of "allow-"
 * identifiers from the command table, and `permits` turns the requested command into the same form
 * to look it up. A set grants a command only when its window, its page context and its permissions
 * all fit.
 */
#include "lib/permissions.h"

#include <algorithm>

#include "lib/commands.h"
#include "lib/identity.h"
#include "lib/navigation.h"

namespace quorvia {

namespace {

bool is_identifier_char(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }

}  // namespace

// Used both to build the sets and to query them, so the two spellings cannot drift:
// "store_set_many" gives "allow-store-set-many".
std::string allow_identifier(std::string_view command) {
  std::string id = "allow-";
  for (char c : command) id += (c == '_') ? '-' : c;
  return id;
}

Result<std::string> permission_identifier(std::string_view text) {
  auto invalid = [&](std::string_view reason) {
    return Error{"invalid_permission",
                 "invalid permission identifier '" + std::string(text) + "': " + std::string(reason)};
  };
  std::string_view rest;
  if (text.starts_with("allow-")) {
    rest = text.substr(6);
  } else if (text.starts_with("deny-")) {
    rest = text.substr(5);
  } else {
    return invalid("it must start with \"allow-\" or \"deny-\"");
  }
  if (rest.empty()) return invalid("it names no command");
  if (!std::all_of(rest.begin(), rest.end(), is_identifier_char))
    return invalid("only lower-case letters, digits and hyphens are allowed");
  // With the prefix gone, "-get", "get-" and "store--get" all fail here, while "store-get" passes.
  if (rest.front() == '-' || rest.back() == '-' || rest.find("--") != std::string_view::npos)
    return invalid("hyphens must separate words");
  return std::string(text);
}

Result<PermissionSet> hosted_capability(const Url& hosted) {
  PermissionSet set{.identifier = "hosted-app", .context = PageContext::Remote};
  set.remote_patterns.push_back(hosted.origin.serialize() + "/*");
  set.windows.emplace_back(kMainWindow);
  for (const Command& command : command_table()) {
    if (command.access != Access::BuiltinAndHostedPages) continue;
    // One badly named command fails the whole set, and with it start-up.
    QUORVIA_ASSIGN_OR_RETURN(auto id, permission_identifier(allow_identifier(command.name)));
    set.permissions.push_back(std::move(id));
  }
  return set;
}

PermissionSet builtin_capability() {
  PermissionSet set{.identifier = "builtin-pages", .context = PageContext::Builtin};
  set.windows.emplace_back(kMainWindow);
  for (const Command& command : command_table()) set.permissions.push_back(allow_identifier(command.name));
  return set;
}

// "*ab" against "aab": the star first takes nothing, 'a' matches, then 'b' fails on the second
// 'a'; the star takes one character and "ab" matches the rest.
bool pattern_matches(std::string_view pattern, std::string_view address) {
  // Iterative glob with backtracking to the last '*'.
  size_t p = 0, a = 0, star = std::string_view::npos, mark = 0;
  while (a < address.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = a;
    } else if (p < pattern.size() && pattern[p] == address[a]) {
      ++p;
      ++a;
    } else if (star != std::string_view::npos) {
      // Retrying the last star is enough, since an earlier star taking more could only leave less
      // of the address to match.
      p = star + 1;
      a = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool PermissionTable::permits(std::string_view window, const std::optional<Url>& page,
                              std::string_view command) const {
  // A page without a parsed address has no rights.
  if (!page) return false;
  const std::string wanted = allow_identifier(command);
  for (const auto& set : sets_) {
    if (std::find(set.windows.begin(), set.windows.end(), window) == set.windows.end()) continue;
    bool context_matches = false;
    if (set.context == PageContext::Builtin) {
      // Only pages this program serves itself get the built-in rights. The http form at
      // bundle.localhost stays in the window, but nothing of ours answers there: whatever local
      // server did would otherwise be handed every command.
      context_matches = page->scheme == "bundle";
    } else {
      // A remote set never admits a built-in page, whatever its patterns say.
      context_matches = !is_builtin_page(*page) &&
                        std::any_of(set.remote_patterns.begin(), set.remote_patterns.end(),
                                    [&](const std::string& p) { return pattern_matches(p, page->href); });
    }
    // A set that does not fit is skipped, not a refusal: a later one may still grant the command.
    if (!context_matches) continue;
    if (std::find(set.permissions.begin(), set.permissions.end(), wanted) != set.permissions.end()) return true;
  }
  return false;
}

}  // namespace quorvia
