// Reading a command's named arguments. A missing required key or a value of the wrong shape is a
// plain-text rejection that names the key and the command; keys a command does not take are
// ignored; an optional key that is absent or null is "not given".
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "lib/json.h"
#include "lib/result.h"

namespace quorvia {

template <typename T>
using ArgResult = Expected<T, Rejection>;

class ArgReader {
 public:
  // `args` may be null (no arguments); anything else but an object is read as an object with no
  // members, so that every required key is then reported as missing.
  // The reader keeps a reference: `args` must outlive it (a temporary is refused).
  ArgReader(const Json& args, std::string_view command);
  ArgReader(Json&&, std::string_view) = delete;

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

  // A rejection for `key` with a reason of the caller's own ("must be ...").
  Rejection invalid(std::string_view key, std::string_view reason) const;
  Rejection missing(std::string_view key, std::string_view kind) const;

 private:
  const Json* find(std::string_view key) const;

  const Json& args_;
  std::string command_;
};

}  // namespace quorvia
