// Permission sets: which pages may call which commands.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/result.h"
#include "lib/url.h"

namespace quorvia {

enum class PageContext { Builtin, Remote };

struct PermissionSet {
  std::string identifier;
  PageContext context = PageContext::Builtin;
  std::vector<std::string> remote_patterns;  // only for Remote; "*" matches any run of characters
  std::vector<std::string> windows;
  std::vector<std::string> permissions;      // "allow-..." identifiers
};

// "allow-" + the command name with each underscore turned into a hyphen.
std::string allow_identifier(std::string_view command);

// Checks a permission identifier; the error text is the reason it is not valid.
Result<std::string> permission_identifier(std::string_view text);

// The set of the hosted app's origin: the commands the command table opens to the hosted app's
// pages (the printing and store commands), in table order, nothing else.
// Fails with "invalid permission identifier '<text>': <reason>" (a command named against the rules).
Result<PermissionSet> hosted_capability(const Url& hosted);

// The set of built-in pages: every command of the command table.
PermissionSet builtin_capability();

// Glob match of a remote pattern against a whole address.
bool pattern_matches(std::string_view pattern, std::string_view address);

class PermissionTable {
 public:
  void add(PermissionSet set) { sets_.push_back(std::move(set)); }

  // True when some set admits `command` for a page at `page` (its own frame address) in `window`.
  bool permits(std::string_view window, const std::optional<Url>& page, std::string_view command) const;

 private:
  std::vector<PermissionSet> sets_;
};

}  // namespace quorvia
