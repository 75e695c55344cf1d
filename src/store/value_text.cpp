#include "store/value_text.h"

#include <simdjson.h>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <cstdint>
#include <utility>
#include <vector>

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

// Bytes that stand for themselves inside a JSON string: not the quote, the backslash or a control
// character.
constexpr std::array<bool, 256> kPlainStringBytes = [] {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x100; ++c) plain[c] = true;
  plain['"'] = false;
  plain['\\'] = false;
  return plain;
}();

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

constexpr bool is_hex_digit(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// One pass over a text that is expected in the store's own form (see is_plain_store_text). It only
// ever answers "yes, exactly that form" or "not known": whatever it is unsure of (an escaped name
// whose order depends on what the escape stands for, a number a 64-bit integer may not hold, an
// escaped surrogate) is left to the full parser, which decides as it always did. UTF-8 is checked
// apart, over the whole text. Each step takes the position to read from and gives the position
// after what it read, or null when the text is not known to be in the store's form.
class PlainTextScanner {
 public:
  explicit PlainTextScanner(std::string_view text) : begin_(text.data()), end_(text.data() + text.size()) {}

  bool whole_text_is_one_value() const { return value(begin_, 0) == end_; }

 private:
  static constexpr int kMaxDepth = 64;
  // Digits a number may have and still be taken here: 18 always fit a 64-bit integer, and a
  // fraction of at most 30 digits without an exponent is always a finite double.
  static constexpr long kMaxIntegerDigits = 18;
  static constexpr long kMaxFractionNumberDigits = 30;

  const char* value(const char* at, int depth) const {
    if (at == end_) return nullptr;
    switch (*at) {
      case '{': return object(at + 1, depth + 1);
      case '[': return array(at + 1, depth + 1);
      case '"': return string(at + 1);
      case 't': return word(at, "true");
      case 'f': return word(at, "false");
      case 'n': return word(at, "null");
      default: return number(at);
    }
  }

  const char* object(const char* at, int depth) const {
    if (depth > kMaxDepth) return nullptr;
    if (is(at, '}')) return at + 1;
    std::string_view previous;
    for (bool first = true;; first = false) {
      if (!is(at, '"')) return nullptr;
      const char* name_end = plain_name_end(at + 1);
      if (!name_end) return nullptr;
      const std::string_view name(at + 1, static_cast<std::size_t>(name_end - at - 1));
      if (!first && !comes_before(previous, name)) return nullptr;  // out of order, or given twice
      previous = name;
      at = name_end + 1;
      if (!is(at, ':') || !(at = value(at + 1, depth))) return nullptr;
      if (is(at, '}')) return at + 1;
      if (!is(at, ',')) return nullptr;
      ++at;
    }
  }

  const char* array(const char* at, int depth) const {
    if (depth > kMaxDepth) return nullptr;
    if (is(at, ']')) return at + 1;
    for (;;) {
      if (!(at = value(at, depth))) return nullptr;
      if (is(at, ']')) return at + 1;
      if (!is(at, ',')) return nullptr;
      ++at;
    }
  }

  // Byte order of the names' UTF-8 text; most names already differ in their first byte.
  static bool comes_before(std::string_view previous, std::string_view name) {
    if (!previous.empty() && !name.empty() && previous[0] != name[0])
      return static_cast<unsigned char>(previous[0]) < static_cast<unsigned char>(name[0]);
    return previous < name;
  }

  // A string's contents from `at`, just after its opening quote: the position after the closing one.
  const char* string(const char* at) const {
    for (;;) {
      at = skip_plain(at);
      if (at == end_) return nullptr;
      if (*at == '"') return at + 1;
      if (!(at = escape(at))) return nullptr;
    }
  }

  // A member name must have no escapes, so that its bytes are its order: the closing quote.
  const char* plain_name_end(const char* at) const {
    at = skip_plain(at);
    return at != end_ && *at == '"' ? at : nullptr;
  }

  // Skips bytes that stand for themselves in a string, a whole 8-byte word at a time where it can:
  // most of a record is the text of its strings.
  const char* skip_plain(const char* at) const {
    if constexpr (std::endian::native == std::endian::little) {
      while (end_ - at >= 8) {
        std::uint64_t word;
        std::memcpy(&word, at, sizeof word);
        if (const std::uint64_t special = special_bytes(word)) return at + std::countr_zero(special) / 8;
        at += 8;
      }
    }
    while (at < end_ && kPlainStringBytes[static_cast<unsigned char>(*at)]) ++at;
    return at;
  }

  // The high bit of each byte of `word` that is a quote, a backslash or below 0x20.
  static std::uint64_t special_bytes(std::uint64_t word) {
    constexpr std::uint64_t kOnes = 0x0101010101010101;
    constexpr std::uint64_t kLow7 = 0x7f7f7f7f7f7f7f7f;
    // The high bit of each zero byte, exactly (no carry from one byte into the next).
    const auto zero_bytes = [](std::uint64_t y) { return ~(((y & kLow7) + kLow7) | y | kLow7); };
    return zero_bytes(word ^ (kOnes * '"')) | zero_bytes(word ^ (kOnes * '\\')) | zero_bytes(word & (kOnes * 0xe0));
  }

  // An escape from its backslash.
  const char* escape(const char* at) const {
    if (*at != '\\' || end_ - at < 2) return nullptr;
    switch (at[1]) {
      case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't':
        return at + 2;
      case 'u': {
        if (end_ - at < 6) return nullptr;
        unsigned code = 0;
        for (int i = 2; i < 6; ++i) {
          const char c = at[i];
          if (!is_hex_digit(c)) return nullptr;
          code = code * 16 + static_cast<unsigned>(is_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10);
        }
        if (code >= 0xd800 && code <= 0xdfff) return nullptr;  // surrogates: the full parser pairs them
        return at + 6;
      }
      default:
        return nullptr;
    }
  }

  const char* number(const char* at) const {
    if (is(at, '-')) ++at;
    const char* digits_start = at;
    at = is(at, '0') ? at + 1 : skip_digits(at);  // a leading 0 stands alone: "01" is not a number
    long digits = at - digits_start;
    if (digits == 0) return nullptr;
    if (!is(at, '.')) return digits <= kMaxIntegerDigits && !starts_exponent(at) ? at : nullptr;
    const char* fraction_start = at + 1;
    at = skip_digits(fraction_start);
    if (at == fraction_start) return nullptr;
    digits += at - fraction_start;
    return digits <= kMaxFractionNumberDigits && !starts_exponent(at) ? at : nullptr;
  }

  const char* skip_digits(const char* at) const {
    while (at < end_ && is_digit(*at)) ++at;
    return at;
  }
  bool starts_exponent(const char* at) const { return at < end_ && (*at == 'e' || *at == 'E'); }

  const char* word(const char* at, std::string_view expected) const {
    if (static_cast<std::size_t>(end_ - at) < expected.size() || std::string_view(at, expected.size()) != expected)
      return nullptr;
    return at + expected.size();
  }

  bool is(const char* at, char c) const { return at < end_ && *at == c; }

  const char* begin_;
  const char* end_;
};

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

bool is_plain_store_text(std::string_view stored) {
  return PlainTextScanner(stored).whole_text_is_one_value() && simdjson::validate_utf8(stored.data(), stored.size());
}

namespace {

using ParsedMember = std::pair<std::string_view, simdjson::dom::element>;

// An object's members by name, as a tree keeps them: sorted, and of a name given twice only the later.
bool append_sorted_members(std::string& out, simdjson::dom::object object) {
  std::vector<ParsedMember> members;
  members.reserve(object.size());
  bool in_order = true;
  for (simdjson::dom::key_value_pair member : object) {
    if (!members.empty() && !(members.back().first < member.key)) in_order = false;
    members.emplace_back(member.key, member.value);
  }
  if (!in_order)
    std::stable_sort(members.begin(), members.end(),
                     [](const ParsedMember& a, const ParsedMember& b) { return a.first < b.first; });
  out += '{';
  bool first = true;
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (i + 1 < members.size() && members[i + 1].first == members[i].first) continue;  // the later one stands
    if (!first) out += ',';
    first = false;
    if (!append_string(out, members[i].first)) return false;
    out += ':';
    if (!append_parsed_compact_json(out, members[i].second)) return false;
  }
  out += '}';
  return true;
}

}  // namespace

bool append_parsed_compact_json(std::string& out, const simdjson::dom::element& value) {
  using simdjson::dom::element_type;
  switch (value.type()) {
    case element_type::OBJECT:
      return append_sorted_members(out, value.get_object().value_unsafe());
    case element_type::ARRAY: {
      out += '[';
      bool first = true;
      const simdjson::dom::array items = value.get_array().value_unsafe();
      for (simdjson::dom::element item : items) {
        if (!first) out += ',';
        first = false;
        if (!append_parsed_compact_json(out, item)) return false;
      }
      out += ']';
      return true;
    }
    case element_type::STRING:
      return append_string(out, value.get_string().value_unsafe());
    case element_type::INT64:
      // "-0" is read as the integer 0, as nlohmann reads it; "-0.0" stays a double.
      append_integer(out, value.get_int64().value_unsafe());
      return true;
    case element_type::UINT64:
      append_integer(out, value.get_uint64().value_unsafe());
      return true;
    case element_type::DOUBLE:
      // Both parsers round a number's text to the nearest double, so this is the tree's double.
      out += Json(value.get_double().value_unsafe()).dump();
      return true;
    case element_type::BOOL:
      out += value.get_bool().value_unsafe() ? "true" : "false";
      return true;
    case element_type::NULL_VALUE:
      out += "null";
      return true;
  }
  return false;
}

struct StoredValueReader::Parser {
  simdjson::dom::parser parser;
  std::string padded;  // a copy of text with spaces in it, with the padding the parser reads past its end
};

StoredValueReader::StoredValueReader() : parser_(std::make_unique<Parser>()) {}
StoredValueReader::~StoredValueReader() = default;

bool StoredValueReader::append(std::string& out, std::string_view stored) {
  // Copied first and checked in the copy, which is then at hand in the processor's cache.
  const std::size_t start = out.size();
  out.append(stored);
  if (is_plain_store_text(std::string_view(out).substr(start))) return true;
  out.resize(start);
  if (append_in_store_form(out, stored)) return true;
  // Members out of order or given twice, or text the fast parser refuses but JSON allows (an
  // integer beyond 64 bits, nesting deeper than its limit): the tree decides, as it always did.
  const Json value = Json::parse(stored.begin(), stored.end(), nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return false;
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
