#include "escpos/receipt_json.h"

#include <optional>

namespace quorvia::escpos {

namespace {

using nlohmann::json;

// Reads the members of one line object; the first fault is kept and later reads are skipped.
class LineReader {
 public:
  // Keeps a reference to `line`, so the JSON object must outlive the reader. With index 2, a bad
  // "bold" is reported as "lines[2].bold must be true or false".
  LineReader(const json& line, std::size_t index) : line_(line), where_("lines[" + std::to_string(index) + "]") {}

  // After an earlier fault `member` gives null here too, so `fail` is called with "is missing"
  // even for a key that is present; that is harmless because `fail` keeps the first message.
  std::string required_string(const char* key) {
    const json* v = member(key);
    if (v && v->is_string()) return v->get<std::string>();
    fail(key, v ? "must be a string" : "is missing");
    return {};
  }

  bool optional_bool(const char* key, bool fallback) {
    const json* v = member(key);
    if (!v) return fallback;
    if (v->is_boolean()) return v->get<bool>();
    fail(key, "must be true or false");
    return fallback;
  }

  Align optional_align(const char* key) {
    const json* v = member(key);
    if (!v) return Align::Left;
    if (v->is_string()) {
      const auto& text = v->get_ref<const std::string&>();
      if (text == "left") return Align::Left;
      if (text == "center") return Align::Center;
      if (text == "right") return Align::Right;
    }
    fail(key, "must be \"left\", \"center\" or \"right\"");
    return Align::Left;
  }

  std::uint8_t optional_count(const char* key, std::uint8_t fallback) {
    const json* v = member(key);
    if (!v) return fallback;
    // Whole numbers only: a page never sends 2.0 for a count, and 1.5 lines has no meaning.
    if (v->is_number_integer() && v->get<std::int64_t>() >= 0 && v->get<std::int64_t>() <= 255)
      return static_cast<std::uint8_t>(v->get<std::int64_t>());
    fail(key, "must be a whole number from 0 to 255");
    return fallback;
  }

  const std::optional<std::string>& fault() const { return fault_; }

 private:
  // Null means "absent" or "a fault is already recorded"; callers treat both alike. An explicit
  // JSON null is a found member, so it reaches the caller's type check and fails there.
  const json* member(const char* key) const {
    if (fault_) return nullptr;
    auto it = line_.find(key);
    return it == line_.end() ? nullptr : &*it;
  }

  void fail(const char* key, const char* what) {
    if (!fault_) fault_ = where_ + "." + key + " " + what;
  }

  const json& line_;
  std::string where_;
  std::optional<std::string> fault_;
};

Expected<Line, std::string> read_line(const json& value, std::size_t index) {
  const std::string where = "lines[" + std::to_string(index) + "]";
  if (!value.is_object()) return where + " must be an object";
  auto kind_it = value.find("kind");
  if (kind_it == value.end()) return where + ".kind is missing";
  // A "kind" that is not a string matches none of the names below and gets the same refusal as an
  // unknown name.
  const std::string kind = kind_it->is_string() ? kind_it->get<std::string>() : std::string();

  LineReader reader(value, index);
  Line line;
  if (kind == "text") {
    Text text;
    // The order of the reads decides which fault is reported when several members are wrong: here
    // "text", then "align", "bold" and "large".
    text.text = reader.required_string("text");
    text.align = reader.optional_align("align");
    text.bold = reader.optional_bool("bold", false);
    text.large = reader.optional_bool("large", false);
    line = std::move(text);
  } else if (kind == "pair") {
    Pair pair;
    pair.left = reader.required_string("left");
    pair.right = reader.required_string("right");
    pair.bold = reader.optional_bool("bold", false);
    line = std::move(pair);
  } else if (kind == "rule") {
    line = Rule{};
  } else if (kind == "feed") {
    line = Feed{reader.optional_count("lines", 1)};
  } else {
    return where + ".kind must be \"text\", \"pair\", \"rule\" or \"feed\"";
  }
  // Must come after the last read: until here `line` may hold fallback values that stand for
  // refused members.
  if (reader.fault()) return *reader.fault();
  return line;
}

}  // namespace

Expected<Receipt, std::string> read_receipt(const nlohmann::json& value) {
  if (!value.is_object()) return std::string("must be an object");
  auto lines = value.find("lines");
  if (lines == value.end()) return std::string("lines is missing");
  if (!lines->is_array()) return std::string("lines must be an array");

  Receipt receipt;
  receipt.lines.reserve(lines->size());
  for (std::size_t i = 0; i < lines->size(); ++i) {
    QUORVIA_ASSIGN_OR_RETURN(Line line, read_line((*lines)[i], i));
    receipt.lines.push_back(std::move(line));
  }
  return receipt;
}

}  // namespace quorvia::escpos
