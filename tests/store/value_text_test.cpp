// The store's value text: values written exactly as nlohmann writes them compactly, and stored text
// read back under the same rules as a full parse (the same texts refused, the same values given),
// whichever way the reader takes.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "store/value_text.h"

namespace quorvia::store {
namespace {

using ordered_json = nlohmann::ordered_json;

Json object_in_order(std::initializer_list<std::pair<std::string, Json>> members) {
  Json object = Json::object();
  for (const auto& [name, value] : members) object[name] = value;
  return object;
}

TEST(ValueText, WritesWhatNlohmannWrites) {
  std::string every_byte_below_0x80;
  for (int c = 1; c < 0x80; ++c) every_byte_below_0x80 += static_cast<char>(c);
  const Json kValues[] = {
      nullptr,
      true,
      false,
      0,
      -1,
      std::numeric_limits<std::int64_t>::min(),
      std::numeric_limits<std::int64_t>::max(),
      std::numeric_limits<std::uint64_t>::max(),
      0.1,
      2.0,
      -0.0,
      1e300,
      5e-324,
      std::numeric_limits<double>::quiet_NaN(),
      std::numeric_limits<double>::infinity(),
      "",
      every_byte_below_0x80,
      std::string("nul \0 inside", 12),
      "Paracetamol 500 mg \"Extra\" \\ tabs",
      "₦1,500 · Ẹ̀kọ́ · 😀",
      Json::object(),
      Json::array(),
      Json::parse(R"({"b":[1,2.5,"x y",{}],"a":{"d":null,"c":true},"":[[]],"\n":"\t"})"),
      object_in_order({{"z", 1}, {"é", 2}, {"Z", 3}, {"a", {{"y", 1}, {"b", 2}}}}),
      Json::binary({1, 2, 3}),
  };
  for (const Json& value : kValues) {
    SCOPED_TRACE(value.dump());
    std::string text = "kept:";
    ASSERT_TRUE(append_compact_json(text, value));
    EXPECT_EQ(text, "kept:" + value.dump());
  }
}

TEST(ValueText, RefusesStringsThatAreNotUtf8) {
  const std::string kBad[] = {"\xff", "a\xc3", "\xc0\x80", "\xed\xa0\x80", "\xf4\x90\x80\x80", "ok \xe2\x82"};
  for (const std::string& bad : kBad) {
    SCOPED_TRACE(Json(bad).dump(-1, ' ', true, Json::error_handler_t::replace));
    std::string text;
    EXPECT_FALSE(append_compact_json(text, bad));
    text.clear();
    EXPECT_FALSE(append_compact_json(text, {{"fine", {1, {{bad, 1}}}}}));  // as a member name, deep down
  }
}

// Every text, whichever way the reader takes, gives the value a full parse gives, written in the
// store's form (one line, members in order), or is refused exactly when a full parse refuses it.
TEST(ValueText, ReadsBackUnderTheRulesOfAFullParse) {
  struct Case {
    std::string name;
    std::string stored;
    std::string expect;  // the text appended; empty: refused
  };
  const std::string deep = std::string(3000, '[') + std::string(3000, ']');
  const Case kCases[] = {
      {"the store's own form", R"({"a":{"c":true,"d":null},"b":[1,2.5,"x y"]})", R"({"a":{"c":true,"d":null},"b":[1,2.5,"x y"]})"},
      {"a 64-bit integer is kept exactly", "[9007199254740993,-9223372036854775808,18446744073709551615]",
       "[9007199254740993,-9223372036854775808,18446744073709551615]"},
      {"spaces and line breaks", " {\n \"a\" : [ 1 , \"x y\" ]\t}\r\n", R"({"a":[1,"x y"]})"},
      {"members out of order", R"({"b":1,"a":{"d":2,"c":3}})", R"({"a":{"c":3,"d":2},"b":1})"},
      {"members out of order inside an array", R"([{"b":1,"a":2}])", R"([{"a":2,"b":1}])"},
      {"a member given twice keeps its later value", R"({"a":1,"a":2})", R"({"a":2})"},
      {"names in byte order of their UTF-8 text", R"({"é":1,"z":2,"Z":3})", R"({"Z":3,"z":2,"é":1})"},
      {"an escaped name sorts by what it stands for", R"({"\u0062":1,"a":2})", R"({"a":2,"b":1})"},
      {"an integer beyond 64 bits is a double", "123456789012345678901234567890", "1.2345678901234568e+29"},
      {"a byte order mark before the value", "\xef\xbb\xbf" "1", "1"},
      {"nesting deeper than the fast parser goes", deep, deep},
      {"a tiny fraction", "1e-400", "1e-400"},
      {"not JSON", "undefined", ""},
      {"empty", "", ""},
      {"cut short", R"({"a":)", ""},
      {"two values", "{} {}", ""},
      {"a trailing comma", "[1,]", ""},
      {"tokens that would join without the space between them", "[1 2]", ""},
      {"a word broken by a space", "tr ue", ""},
      {"single quotes", "'text'", ""},
      {"a number out of range", "1e400", ""},
      {"a lone surrogate", R"("\ud800")", ""},
      {"bytes that are not UTF-8", "\"\xff\"", ""},
      {"a control character in a string", "\"a\tb\"", ""},
      {"a full parse stops at a NUL byte", std::string("1\0x", 3), "1"},
  };
  StoredValueReader reader;  // one reader for all, as a read of a whole store uses it
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Json full_parse = Json::parse(c.stored, nullptr, /*allow_exceptions=*/false);
    ASSERT_EQ(full_parse.is_discarded(), c.expect.empty()) << "the case disagrees with a full parse";
    std::string out = "kept,";
    const bool read = reader.append(out, c.stored);
    if (c.expect.empty()) {
      EXPECT_FALSE(read);
      EXPECT_EQ(out, "kept,");
      continue;
    }
    ASSERT_TRUE(read);
    EXPECT_EQ(out, "kept," + c.expect);
    const std::string text = out.substr(5);
    EXPECT_EQ(Json::parse(text), full_parse);
    EXPECT_EQ(ordered_json::parse(text).dump(), Json::parse(text).dump()) << "members in order";
  }
}

}  // namespace
}  // namespace quorvia::store
