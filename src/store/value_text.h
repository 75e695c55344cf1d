// The text form of the store's values. A value is kept in the file as compact JSON text with every
// object's members sorted by name (byte order of their UTF-8 text), exactly as nlohmann writes a
// `Json` compactly. Writing and reading that text is most of the store's own work on a large price
// list, so both are done here without building more trees than needed:
//  - a value is written by one walk over its tree, copying runs of plain characters whole;
//  - a stored text is checked (one JSON value, members in order) and then copied into the answer
//    as it is, instead of being parsed into a tree and written out again. Text exactly as this store
//    writes it passes a one-pass check; anything else goes to a full parser.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "lib/json.h"

namespace simdjson::dom {
class element;
}

namespace quorvia::store {

// Appends `value` to `out` as compact JSON text with sorted members, byte for byte what
// `value.dump()` gives. False when a string in it is not valid UTF-8; `out` then holds part of the
// text and must be thrown away.
[[nodiscard]] bool append_compact_json(std::string& out, const Json& value);

// `append_compact_json` for a value read by the fast parser (a call's argument, read without building a tree):
// byte for byte what the first form writes for the tree nlohmann parses from the same JSON text,
// so with members sorted and a member given twice keeping its later value.
[[nodiscard]] bool append_parsed_compact_json(std::string& out, const simdjson::dom::element& value);

// True when `stored` is one JSON value in exactly the form this store writes: no spaces, members
// strictly in byte order of their names. It is a quick check of the common case, so it also says
// false for rarer valid texts that it leaves to a full parser (names with escapes, integers of 19
// or more digits, exponents, escaped surrogates, nesting deeper than 64): false means "not known to
// be in the store's form", never "invalid".
bool is_plain_store_text(std::string_view stored);

// Reads the text of stored values back. One reader serves many values in turn (its parser's
// buffers are kept between them); it is not shared between threads.
class StoredValueReader {
 public:
  StoredValueReader();
  ~StoredValueReader();
  StoredValueReader(const StoredValueReader&) = delete;
  StoredValueReader& operator=(const StoredValueReader&) = delete;

  // Appends the value that `stored` holds to `out`, as compact JSON text with sorted members.
  // Text this store wrote is copied as it is (see is_plain_store_text); other valid JSON text (another program's, with
  // spaces or members out of order) is parsed and written out in that form, with a member given
  // twice keeping its later value. False, and `out` as it was, when `stored` is not exactly one
  // JSON value.
  [[nodiscard]] bool append(std::string& out, std::string_view stored);

 private:
  // The fast way, for text in the store's form (members in order); false when it is not.
  bool append_in_store_form(std::string& out, std::string_view stored);
  // Parses text followed by the parser's padding; true when it is one JSON value in the store's form.
  bool parsed_in_order(const char* padded_text, std::size_t size);

  struct Parser;
  std::unique_ptr<Parser> parser_;
};

}  // namespace quorvia::store
