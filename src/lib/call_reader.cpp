/*
 * Reads a call's text with simdjson and copies what it needs into a CallMessage, sparing large
 * values a trip through a tree. read_call_quickly picks out the root's known members, and args_of
 * uses the command's declared shapes to send each argument either to kept text or to tree_of. A
 * refusal is a bare nullopt, so the caller can hand the same text to the full parser. Elements are
 * only views into the parser's document, so whatever is returned is copied out before the parser
 * goes.
 */
#include "lib/call_reader.h"

#include <simdjson.h>

#include <string>
#include <utility>
#include <vector>

#include "store/value_text.h"

namespace quorvia {

namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

// The tree the full parser builds from the same text. Integers keep nlohmann's kinds: unsigned
// when not negative, signed otherwise (the fast parser reads "-0" as 0, an integer, as nlohmann does).
Json tree_of(const element& value) {
  switch (value.type()) {
    case element_type::OBJECT: {
      Json object = Json::object();
      const simdjson::dom::object members = value.get_object().value_unsafe();
      // Assigning by key lets a repeated name end with its later value: {"a":1,"a":2} becomes a =
      // 2.
      for (simdjson::dom::key_value_pair member : members) object[std::string(member.key)] = tree_of(member.value);
      return object;
    }
    case element_type::ARRAY: {
      Json array = Json::array();
      const simdjson::dom::array items = value.get_array().value_unsafe();
      for (element item : items) array.push_back(tree_of(item));
      return array;
    }
    case element_type::STRING:
      return std::string(value.get_string().value_unsafe());
    case element_type::INT64: {
      const std::int64_t number = value.get_int64().value_unsafe();
      // simdjson reports 5 as INT64, so the cast makes it unsigned 5 here, while -5 stays signed.
      if (number >= 0) return static_cast<std::uint64_t>(number);
      return number;
    }
    case element_type::UINT64:
      return value.get_uint64().value_unsafe();
    case element_type::DOUBLE:
      return value.get_double().value_unsafe();
    case element_type::BOOL:
      return value.get_bool().value_unsafe();
    case element_type::NULL_VALUE:
      return nullptr;
  }
  return nullptr;
}

std::optional<std::string> text_of(const element& value) {
  std::string text;
  if (!store::append_parsed_compact_json(text, value)) return std::nullopt;
  return text;
}

// An "entries" argument of [key string, any value] pairs, each value as text; nullopt for any
// other shape, which stays in the tree for the command to refuse by name.
std::optional<std::vector<std::pair<std::string, std::string>>> entries_as_text(const element& value) {
  if (!value.is_array()) return std::nullopt;
  const simdjson::dom::array pairs = value.get_array().value_unsafe();
  std::vector<std::pair<std::string, std::string>> entries;
  entries.reserve(pairs.size());
  for (element pair : pairs) {
    if (!pair.is_array()) return std::nullopt;
    const simdjson::dom::array key_and_value = pair.get_array().value_unsafe();
    // Must come before the two reads below, which would run past the end of a shorter pair:
    // ["a",1] passes, ["a"] does not.
    if (key_and_value.size() != 2) return std::nullopt;
    auto item = key_and_value.begin();
    const element key = *item;
    const element stored = *++item;
    if (!key.is_string()) return std::nullopt;
    auto text = text_of(stored);
    if (!text) return std::nullopt;
    // A repeated key stays as a separate entry, in the order given.
    entries.emplace_back(std::string(key.get_string().value_unsafe()), std::move(*text));
  }
  return entries;
}

std::optional<ArgShape> shape_of(const Command& command, std::string_view key) {
  for (const Arg& arg : command.args)
    if (arg.key == key) return arg.shape;
  return std::nullopt;
}

// The text of an argument the command only keeps as text; nullopt to keep it in the tree.
std::optional<KeptArgText> kept_text(std::optional<ArgShape> shape, const element& value) {
  // An argument the command does not list has no shape, matches neither branch and goes to the
  // tree.
  if (shape == ArgShape::AnyJson) {
    if (auto text = text_of(value)) return KeptArgText{.value = std::move(*text)};
  } else if (shape == ArgShape::KeyValuePairs) {
    if (auto entries = entries_as_text(value)) return KeptArgText{.entries = std::move(*entries)};
  }
  return std::nullopt;
}

CallArgs args_of(const element& args, const Command* command) {
  // Without a known command there are no shapes to go by, so the whole value becomes a tree.
  if (!command || !args.is_object()) return CallArgs(tree_of(args));
  CallArgs result(Json::object());
  const simdjson::dom::object members = args.get_object().value_unsafe();
  for (simdjson::dom::key_value_pair member : members) {
    const std::string key(member.key);
    // A name given twice keeps its later value, whichever way each was kept.
    if (auto text = kept_text(shape_of(*command, key), member.value)) {
      result.json.erase(key);
      result.kept[key] = std::move(*text);
    } else {
      // If "entries" comes first as valid pairs and then again as 5, the kept text goes and the
      // tree holds 5.
      result.kept.erase(key);
      result.json[key] = tree_of(member.value);
    }
  }
  return result;
}

}  // namespace

std::optional<CallMessage> read_call_quickly(std::string_view text, const std::optional<std::string>& page) {
  simdjson::dom::parser parser;
  // simdjson may read a little past the end of its input, so the text is copied into a buffer with
  // room for that.
  const simdjson::padded_string padded(text);
  element root;
  if (parser.parse(padded).get(root) != simdjson::SUCCESS || !root.is_object()) return std::nullopt;
  Json id;
  std::optional<element> written_page, command, args;
  const simdjson::dom::object members = root.get_object().value_unsafe();
  for (simdjson::dom::key_value_pair member : members) {
    if (member.key == "id") id = tree_of(member.value);
    else if (member.key == "page") written_page = member.value;
    else if (member.key == "command") command = member.value;
    else if (member.key == "args") args = member.value;
  }
  if (!command || !command->is_string()) return std::nullopt;
  // Guards the dereference of written_page below, which is reached only when no page was passed
  // in.
  if (!page && (!written_page || !written_page->is_string())) return std::nullopt;
  CallMessage message;
  message.id = std::move(id);
  message.page = page ? *page : std::string(written_page->get_string().value_unsafe());
  message.command = std::string(command->get_string().value_unsafe());
  // find_command gives null for an unknown name; args_of accepts that, and refusing the name is
  // left to the dispatcher.
  if (args) message.args = args_of(*args, find_command(message.command));
  return message;
}

}  // namespace quorvia
