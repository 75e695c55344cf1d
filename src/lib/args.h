// Reading a command's named arguments. A missing required key or a value of the wrong shape is a
// plain-text rejection that names the key and the command; keys a command does not take are
// ignored; an optional key that is absent or null is "not given".
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "lib/json.h"
#include "lib/result.h"

namespace quorvia {

template <typename T>
using ArgResult = Expected<T, Rejection>;

// An argument that the call's reader kept as compact JSON text (members sorted, byte for byte what
// `store::append_compact_json` writes for its tree) instead of building its tree: the value of a
// "json" argument, or each value of an "entries" argument, which commands only ever keep as text.
// A large price list is then never held as a tree.
struct KeptArgText {
  std::string value;                                         // a "json" argument
  std::vector<std::pair<std::string, std::string>> entries;  // an "entries" argument: key, value text
};

// A call's arguments: their tree (null when there are none), less the ones kept as text.
struct CallArgs {
  CallArgs() = default;
  // A tree alone (or anything a tree is made from) is a call's arguments.
  template <typename Tree>
    requires std::is_constructible_v<Json, Tree&&>
  CallArgs(Tree&& tree) : json(std::forward<Tree>(tree)) {}  // NOLINT: converts on purpose
  Json json;
  std::map<std::string, KeptArgText, std::less<>> kept;
};

class ArgReader {
 public:
  // `args` may be null (no arguments); anything else but an object is read as an object with no
  // members, so that every required key is then reported as missing.
  // The reader keeps a reference: `args` must outlive it (a temporary is refused).
  ArgReader(const Json& args, std::string_view command);
  ArgReader(Json&&, std::string_view) = delete;
  ArgReader(const CallArgs& args, std::string_view command);
  ArgReader(CallArgs&&, std::string_view) = delete;

  ArgResult<std::string> string(std::string_view key) const;
  // Any JSON value, null included; only absence is refused.
  ArgResult<Json> value(std::string_view key) const;
  // `value` without a copy: the value as it stands in `args`.
  ArgResult<const Json*> value_in_place(std::string_view key) const;
  ArgResult<Json> array(std::string_view key) const;
  // `array` without a copy: the array as it stands in `args`, for large arguments read once.
  ArgResult<const Json*> array_in_place(std::string_view key) const;
  ArgResult<Json> object(std::string_view key) const;
  // Absent or null: nullopt. Otherwise the value, which the command reads further.
  std::optional<Json> optional(std::string_view key) const;

  // The argument as the call's reader kept it as text; null when it is in the tree (or absent).
  const KeptArgText* kept_text(std::string_view key) const;

  // A rejection for `key` with a reason of the caller's own ("must be ...").
  Rejection invalid(std::string_view key, std::string_view reason) const;
  Rejection missing(std::string_view key, std::string_view kind) const;

 private:
  const Json* find(std::string_view key) const;

  const Json& args_;
  const std::map<std::string, KeptArgText, std::less<>>* kept_ = nullptr;
  std::string command_;
};

}  // namespace quorvia
