#include "store/value_text.h"

#include <simdjson.h>

#include <array>
#include <charconv>
#include <cstdint>

namespace quorvia::store {

namespace {

// How JSON text writes each byte inside a string: 0 for the byte itself, else the letter after
// the backslash ('u' for the \u00XX form nlohmann gives the other control characters).
constexpr std::array<char, 256> kEscapes = [] {
  std::array<char, 256> escapes{};
  for (int c = 0; c < 0x20; ++c) escapes[c] = 'u';
  escapes['\b'] = 'b';
  escapes['\t'] = 't';
  escapes['\n'] = 'n';
  escapes['\f'] = 'f';
  escapes['\r'] = 'r';
  escapes['"'] = '"';
  escapes['\\'] = '\\';
  return escapes;
}();

bool append_string(std::string& out, std::string_view text) {
  out += '"';
  unsigned char seen = 0;  // any byte of 0x80 or more marks text that must be checked as UTF-8
  std::size_t copied_to = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    seen |= byte;
    const char escape = kEscapes[byte];
    if (!escape) continue;
    out.append(text.data() + copied_to, at - copied_to);
    copied_to = at + 1;
    out += '\\';
    out += escape;
    if (escape == 'u') {
      constexpr char kHex[] = "0123456789abcdef";
      out += "00";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xf];
    }
  }
  out.append(text.data() + copied_to, text.size() - copied_to);
  out += '"';
  return seen < 0x80 || simdjson::validate_utf8(text.data(), text.size());
}

template <typename Integer>
void append_integer(std::string& out, Integer number) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  out.append(digits, end);
}

// Stored text that is already in the store's own form: every object's members strictly in order,
// so none is given twice. Depth is bounded by the parser's own limit.
bool members_in_order(simdjson::dom::element element) {
  using simdjson::dom::element_type;
  if (element.type() == element_type::ARRAY) {
    const simdjson::dom::array array = element.get_array().value_unsafe();
    for (simdjson::dom::element item : array)
      if (!members_in_order(item)) return false;
  } else if (element.type() == element_type::OBJECT) {
    const simdjson::dom::object object = element.get_object().value_unsafe();
    bool first = true;
    std::string_view previous;
    for (simdjson::dom::key_value_pair member : object) {
      if (!first && !(previous < member.key)) return false;
      first = false;
      previous = member.key;
      if (!members_in_order(member.value)) return false;
    }
  }
  return true;
}

}  // namespace

bool append_compact_json(std::string& out, const Json& value) {
  switch (value.type()) {
    case Json::value_t::object: {
      out += '{';
      bool first = true;
      for (const auto& [name, member] : value.get_ref<const Json::object_t&>()) {  // a map: sorted by name
        if (!first) out += ',';
        first = false;
        if (!append_string(out, name)) return false;
        out += ':';
        if (!append_compact_json(out, member)) return false;
      }
      out += '}';
      return true;
    }
    case Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const Json& item : value.get_ref<const Json::array_t&>()) {
        if (!first) out += ',';
        first = false;
        if (!append_compact_json(out, item)) return false;
      }
      out += ']';
      return true;
    }
    case Json::value_t::string:
      return append_string(out, value.get_ref<const std::string&>());
    case Json::value_t::number_integer:
      append_integer(out, value.get<std::int64_t>());
      return true;
    case Json::value_t::number_unsigned:
      append_integer(out, value.get<std::uint64_t>());
      return true;
    case Json::value_t::boolean:
      out += value.get<bool>() ? "true" : "false";
      return true;
    case Json::value_t::null:
      out += "null";
      return true;
    default:
      // Fractions (rare in the till's records: money is in whole kobo) and anything else keep
      // nlohmann's own spelling, which decides how a double is written.
      out += value.dump();
      return true;
  }
}

struct StoredValueReader::Parser {
  simdjson::dom::parser parser;
  std::string padded;  // a copy of text with spaces in it, with the padding the parser reads past its end
};

StoredValueReader::StoredValueReader() : parser_(std::make_unique<Parser>()) {}
StoredValueReader::~StoredValueReader() = default;

bool StoredValueReader::append(std::string& out, std::string_view stored) {
  if (append_in_store_form(out, stored)) return true;
  // Members out of order or given twice, or text the fast parser refuses but JSON allows (an
  // integer beyond 64 bits, nesting deeper than its limit): the tree decides, as it always did.
  const Json value = Json::parse(stored.begin(), stored.end(), nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return false;
  const std::size_t start = out.size();
  if (append_compact_json(out, value)) return true;
  out.resize(start);
  return false;
}

bool StoredValueReader::append_in_store_form(std::string& out, std::string_view stored) {
  // The text is copied into `out` without the spaces between its tokens, and checked there: the
  // parser reads up to SIMDJSON_PADDING bytes past the end of what it parses. Taking the spaces out
  // can join tokens ("[1 2]" becomes "[12]"), so text that had any is checked as it was.
  const std::size_t start = out.size();
  out.resize(start + stored.size() + simdjson::SIMDJSON_PADDING);
  std::size_t written = 0;
  bool valid = simdjson::minify(stored.data(), stored.size(), out.data() + start, written) == simdjson::SUCCESS;
  if (valid && written == stored.size()) {
    valid = parsed_in_order(out.data() + start, written);
  } else if (valid) {
    Parser& p = *parser_;
    p.padded.assign(stored);
    p.padded.resize(stored.size() + simdjson::SIMDJSON_PADDING);
    valid = parsed_in_order(p.padded.data(), stored.size());
  }
  out.resize(valid ? start + written : start);
  return valid;
}

bool StoredValueReader::parsed_in_order(const char* padded_text, std::size_t size) {
  auto parsed = parser_->parser.parse(padded_text, size, /*realloc_if_needed=*/false);
  return parsed.error() == simdjson::SUCCESS && members_in_order(parsed.value_unsafe());
}

}  // namespace quorvia::store
