// The six store commands. Each reads its arguments (a wrong shape is the bridge's plain-text
// rejection, and the store is never touched), then calls one `Store` operation with the store name
// and key exactly as given: the engine alone decides whether a name is valid.
#include "lib/commands_store.h"

#include <string>
#include <utility>
#include <vector>

#include "lib/args.h"
#include "store/store.h"

namespace quorvia {

namespace {

Outcome answer(Status status) {
  if (!status) return std::move(status).error();
  return Json(nullptr);
}

template <typename T>
Outcome answer(Result<T> result) {
  if (!result) return std::move(result).error();
  return Json(std::move(result).value());
}

// A stored value's text, or null for an absent key.
Outcome answer(Result<std::optional<std::string>> result) {
  if (!result) return std::move(result).error();
  std::optional<std::string>& text = result.value();
  return AnswerText{text ? std::move(*text) : "null"};
}

// A whole store's values, already one JSON array.
Outcome answer(Result<std::string> result) {
  if (!result) return std::move(result).error();
  return AnswerText{std::move(result).value()};
}

// A job that runs `operation` on the store start-up registered. Start-up fails without one, so
// its absence is a fault of the host, reported like any other failure to read or save.
template <typename Operation>
Job store_job(store::Store* registered, Operation operation) {
  return [registered, operation = std::move(operation)]() -> Outcome {
    if (!registered) return store::store_failed_error();
    return answer(operation(*registered));
  };
}

// A write whose values were encoded while the arguments were read (which may be off the main
// thread, for a large call), so that its turn on the main thread is only the statement. The name
// is still checked first: a bad name is "invalid_store" whatever the values.
Job write_job(store::Store* registered, std::string part, Result<std::vector<store::EncodedEntry>> encoded) {
  return store_job(registered, [part = std::move(part), encoded = std::move(encoded)](store::Store& store) -> Status {
    QUORVIA_TRY_STATUS(store::check_store_name(part));
    if (!encoded) return encoded.error();
    return store.write_many(part, *encoded);
  });
}

// A value the call's reader already wrote as text; only its size is left to check.
Result<std::string> kept_value(std::string text) {
  if (text.size() > store::kMaxValueBytes) return store::store_failed_error();
  return text;
}

Result<std::vector<store::EncodedEntry>> kept_entries(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::vector<store::EncodedEntry> encoded;
  encoded.reserve(entries.size());
  for (const auto& [key, text] : entries) {
    QUORVIA_ASSIGN_OR_RETURN(std::string value, kept_value(text));
    encoded.push_back({key, std::move(value)});
  }
  return encoded;
}

// `entries` must be an array of [key string, any value] pairs; anything else is refused before the
// store is touched, so a malformed call writes nothing. The values are encoded straight from the
// arguments: a price list of thousands of records is never copied as a tree.
ArgResult<Result<std::vector<store::EncodedEntry>>> encode_entry_args(const ArgReader& reader) {
  if (const KeptArgText* kept = reader.kept_text("entries")) return kept_entries(kept->entries);
  QUORVIA_ASSIGN_OR_RETURN(const Json* array, reader.array_in_place("entries"));
  for (const Json& pair : *array)
    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string())
      return reader.invalid("entries", "must be an array of [key, value] pairs with a string key");
  std::vector<store::EncodedEntry> encoded;
  encoded.reserve(array->size());
  for (const Json& pair : *array) {
    auto text = store::encode_value(pair[1]);
    if (!text) return Result<std::vector<store::EncodedEntry>>(std::move(text).error());
    encoded.push_back({pair[0].get<std::string>(), std::move(text).value()});
  }
  return Result<std::vector<store::EncodedEntry>>(std::move(encoded));
}

// The "value" argument as stored text. Null is a value to store; only absence is refused.
ArgResult<Result<std::string>> encoded_value_arg(const ArgReader& reader) {
  if (const KeptArgText* kept = reader.kept_text("value")) return kept_value(kept->value);
  QUORVIA_ASSIGN_OR_RETURN(const Json* value, reader.value_in_place("value"));
  return store::encode_value(*value);
}

}  // namespace

Expected<Job, Rejection> bind_store_get(const CallArgs& args, CommandContext& ctx) {
  ArgReader reader(args, "store_get");
  QUORVIA_ASSIGN_OR_RETURN(std::string part, reader.string("part"));
  QUORVIA_ASSIGN_OR_RETURN(std::string key, reader.string("key"));
  return store_job(ctx.store, [part = std::move(part), key = std::move(key)](store::Store& store) {
    return store.get_text(part, key);
  });
}

Expected<Job, Rejection> bind_store_set(const CallArgs& args, CommandContext& ctx) {
  ArgReader reader(args, "store_set");
  QUORVIA_ASSIGN_OR_RETURN(std::string part, reader.string("part"));
  QUORVIA_ASSIGN_OR_RETURN(std::string key, reader.string("key"));
  auto text = encoded_value_arg(reader);
  if (!text) return std::move(text).error();
  Result<std::string>& encoded = text.value();
  if (!encoded) return write_job(ctx.store, std::move(part), std::move(encoded).error());
  return write_job(ctx.store, std::move(part), std::vector<store::EncodedEntry>{{std::move(key), std::move(encoded).value()}});
}

Expected<Job, Rejection> bind_store_set_many(const CallArgs& args, CommandContext& ctx) {
  ArgReader reader(args, "store_set_many");
  QUORVIA_ASSIGN_OR_RETURN(std::string part, reader.string("part"));
  QUORVIA_ASSIGN_OR_RETURN(auto encoded, encode_entry_args(reader));
  return write_job(ctx.store, std::move(part), std::move(encoded));
}

Expected<Job, Rejection> bind_store_delete(const CallArgs& args, CommandContext& ctx) {
  ArgReader reader(args, "store_delete");
  QUORVIA_ASSIGN_OR_RETURN(std::string part, reader.string("part"));
  QUORVIA_ASSIGN_OR_RETURN(std::string key, reader.string("key"));
  return store_job(ctx.store, [part = std::move(part), key = std::move(key)](store::Store& store) {
    return store.remove(part, key);
  });
}

Expected<Job, Rejection> bind_store_all(const CallArgs& args, CommandContext& ctx) {
  ArgReader reader(args, "store_all");
  QUORVIA_ASSIGN_OR_RETURN(std::string part, reader.string("part"));
  return store_job(ctx.store, [part = std::move(part)](store::Store& store) { return store.all_text(part); });
}

Expected<Job, Rejection> bind_store_keys(const CallArgs& args, CommandContext& ctx) {
  ArgReader reader(args, "store_keys");
  QUORVIA_ASSIGN_OR_RETURN(std::string part, reader.string("part"));
  return store_job(ctx.store, [part = std::move(part)](store::Store& store) { return store.keys(part); });
}

Outcome store_fault() { return store::store_failed_error(); }

}  // namespace quorvia
