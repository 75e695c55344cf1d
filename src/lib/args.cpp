/*
 * Looks up a command's arguments by name in its JSON tree and turns an absent or ill-typed one
 * into a rejection. The getters go through `find`, and the in-place ones return pointers into the
 * caller's tree, valid only while that tree lives and is not changed. Arguments kept as text live
 * in a separate map that only `kept_text` reads, so the other getters do not see them.
 */
#include "lib/args.h"

namespace quorvia {

// `kept_` stays null with a bare tree, so `kept_text` then returns null for every key.
ArgReader::ArgReader(const Json& args, std::string_view command) : args_(args), command_(command) {}

ArgReader::ArgReader(const CallArgs& args, std::string_view command)
    : args_(args.json), kept_(&args.kept), command_(command) {}

const KeptArgText* ArgReader::kept_text(std::string_view key) const {
  if (!kept_) return nullptr;
  auto it = kept_->find(key);
  return it == kept_->end() ? nullptr : &it->second;
}

// A null pointer means the key is absent; a key holding JSON null gives a pointer to that null.
// `value_in_place` relies on the difference.
const Json* ArgReader::find(std::string_view key) const {
  if (!args_.is_object()) return nullptr;
  auto it = args_.find(key);
  return it == args_.end() ? nullptr : &*it;
}

// `reason` continues the sentence after the key and brings no full stop: "must be an array" for
// "lines" ends as: its argument "lines" must be an array.
Rejection ArgReader::invalid(std::string_view key, std::string_view reason) const {
  return {"The command " + command_ + " was refused: its argument \"" + std::string(key) + "\" " +
          std::string(reason) + "."};
}

Rejection ArgReader::missing(std::string_view key, std::string_view kind) const {
  return {"The command " + command_ + " was refused: it needs the argument \"" + std::string(key) + "\" (" +
          std::string(kind) + ")."};
}

ArgResult<std::string> ArgReader::string(std::string_view key) const {
  const Json* v = find(key);
  // An explicit null counts as not given, so it is reported as missing and not as a wrong type.
  if (!v || v->is_null()) return missing(key, "a string");
  if (!v->is_string()) return invalid(key, "must be a string");
  return v->get<std::string>();
}

ArgResult<Json> ArgReader::value(std::string_view key) const {
  auto value = value_in_place(key);
  if (!value) return std::move(value).error();
  // The first `*` opens the result, the second follows the pointer into the tree; returning the
  // value copies it.
  return **value;
}

ArgResult<const Json*> ArgReader::value_in_place(std::string_view key) const {
  const Json* v = find(key);
  if (!v) return missing(key, "a JSON value");
  return v;
}

ArgResult<Json> ArgReader::array(std::string_view key) const {
  auto array = array_in_place(key);
  if (!array) return std::move(array).error();
  return **array;
}

ArgResult<const Json*> ArgReader::array_in_place(std::string_view key) const {
  const Json* v = find(key);
  if (!v || v->is_null()) return missing(key, "an array");
  if (!v->is_array()) return invalid(key, "must be an array");
  return v;
}

ArgResult<Json> ArgReader::object(std::string_view key) const {
  const Json* v = find(key);
  if (!v || v->is_null()) return missing(key, "an object");
  if (!v->is_object()) return invalid(key, "must be an object");
  return *v;
}

std::optional<Json> ArgReader::optional(std::string_view key) const {
  const Json* v = find(key);
  if (!v || v->is_null()) return std::nullopt;
  return *v;
}

}  // namespace quorvia
