/*
 * Turns a feed body into a FeedEntry by checking the version, then the optional texts, then the
 * package, and the first failed step decides the error. The helpers look members up in one parsed
 * tree, which parse_feed owns. URL and signature are only checked to be non-empty strings here.
 */
#include "update/feed.h"

#include <nlohmann/json.hpp>

namespace quorvia::update {
namespace {

using Json = nlohmann::json;

Error malformed(std::string detail) { return Error{"feed_malformed", std::move(detail)}; }

// An optional text member: absent or null is "not given"; anything but a string is malformed.
Result<std::optional<std::string>> optional_text(const Json& doc, const char* key) {
  auto it = doc.find(key);
  if (it == doc.end() || it->is_null()) return std::optional<std::string>();
  if (!it->is_string()) return malformed(std::string(key) + " is not a string");
  return std::optional<std::string>(it->get<std::string>());
}

// Null, empty text and a wrong type all count as missing; the type test must come before get_ref,
// which throws on a non-string.
Result<std::string> required_text(const Json& doc, const char* key) {
  auto it = doc.find(key);
  if (it == doc.end() || !it->is_string() || it->get_ref<const std::string&>().empty())
    return malformed(std::string(key) + " is missing");
  return it->get<std::string>();
}

// The object holding `url` and `signature` for this platform.
Result<const Json*> package_of(const Json& doc, std::span<const std::string> platform_keys) {
  // The returned pointer points into `doc`, so it is valid only while that tree lives unchanged.
  auto platforms = doc.find("platforms");
  if (platforms == doc.end()) return &doc;
  if (!platforms->is_object()) return malformed("platforms is not an object");
  // The first key present decides: with keys A, B and only B listed, B is used, but a malformed A
  // is an error and B is not tried.
  for (const auto& key : platform_keys) {
    auto it = platforms->find(key);
    if (it == platforms->end()) continue;
    if (!it->is_object()) return malformed("platform entry is not an object");
    return &*it;
  }
  return Error{"platform_missing", "no package for this platform"};
}

}  // namespace

Result<FeedEntry> parse_feed(std::string_view body, std::span<const std::string> platform_keys) {
  // With exceptions off, bad JSON gives a discarded value, which the is_object test also turns
  // away.
  Json doc = Json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (!doc.is_object()) return malformed("not a JSON object");

  FeedEntry entry;
  QUORVIA_ASSIGN_OR_RETURN(std::string version_text, required_text(doc, "version"));
  auto version = parse_version(version_text);
  if (!version) return malformed("version is not a semantic version");
  entry.version = std::move(*version);
  QUORVIA_ASSIGN_OR_RETURN(entry.notes, optional_text(doc, "notes"));
  QUORVIA_ASSIGN_OR_RETURN(entry.pub_date, optional_text(doc, "pub_date"));

  QUORVIA_ASSIGN_OR_RETURN(const Json* package, package_of(doc, platform_keys));
  QUORVIA_ASSIGN_OR_RETURN(entry.url, required_text(*package, "url"));
  QUORVIA_ASSIGN_OR_RETURN(entry.signature, required_text(*package, "signature"));
  return entry;
}

}  // namespace quorvia::update
