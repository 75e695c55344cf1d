// The store's value text: values written exactly as nlohmann writes them compactly, and stored text
// read back under the same rules as a full parse (the same texts refused, the same values given),
// whichever way the reader takes.
#include <gtest/gtest.h>
#include <simdjson.h>

#include <limits>
#include <string>
#include <vector>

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
      {"every kind of escape in a value", R"({"a":"\/\b\f\n\r\t\"\\\u00e9\u0000"})", R"({"a":"\/\b\f\n\r\t\"\\\u00e9\u0000"})"},
      {"an escaped surrogate pair", R"(["\ud83d\ude00"])", R"(["\ud83d\ude00"])"},
      {"numbers spelled as they were", "[-0,1.50,0.5,1E2,-1e-2,123456789012345678,1234567890123456789]",
       "[-0,1.50,0.5,1E2,-1e-2,123456789012345678,1234567890123456789]"},
      {"a name that begins another comes first", R"({"a":1,"ab":2})", R"({"a":1,"ab":2})"},
      {"a name that another begins with, after it", R"({"ab":1,"a":2})", R"({"a":2,"ab":1})"},
      {"nesting just past the quick check's depth", std::string(70, '[') + std::string(70, ']'),
       std::string(70, '[') + std::string(70, ']')},
      {"a leading zero", "01", ""},
      {"a fraction without digits", "1.", ""},
      {"a minus sign alone", "-", ""},
      {"a plus sign", "+1", ""},
      {"an unknown escape", R"("\x41")", ""},
      {"a short unicode escape", R"("\u00e")", ""},
      {"a word cut short", "[tru]", ""},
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

// The quick check takes the text this store writes for everyday records.
TEST(ValueText, TakesTheStoresOwnTextQuickly) {
  const Json kRecords[] = {
      Json::parse(R"j({"id":"prod-000042","name":"Paracetamol 500mg caplets x16 (42)","priceKobo":150042,
                      "requiresPrescription":false,"tags":["otc","pain relief"],"weightKg":0.25,"batch":null})j"),
      Json::parse(R"({"note":"line one\nline \"two\"\t\u0001","name":"₦1,500 · Ẹ̀kọ́ · 😀","n":-9007199254740993})"),
      Json::array({Json::object(), Json::array(), "", 0}),
  };
  for (const Json& record : kRecords) {
    SCOPED_TRACE(record.dump());
    EXPECT_TRUE(is_plain_store_text(record.dump()));
  }
}

// What the full parser checks that the quick check does not repeat: the text is one JSON value the
// fast parser reads, with no spaces, and every object's members strictly in order.
bool full_parser_takes_as_is(const std::string& text) {
  simdjson::dom::parser parser;
  simdjson::dom::element root;
  if (parser.parse(text).get(root) != simdjson::SUCCESS) return false;
  std::string minified(text.size() + simdjson::SIMDJSON_PADDING, '\0');
  std::size_t written = 0;
  if (simdjson::minify(text.data(), text.size(), minified.data(), written) != simdjson::SUCCESS ||
      written != text.size())
    return false;
  std::vector<simdjson::dom::element> pending{root};
  while (!pending.empty()) {
    simdjson::dom::element element = pending.back();
    pending.pop_back();
    if (element.is_array()) {
      const simdjson::dom::array items = element.get_array().value();
      for (simdjson::dom::element item : items) pending.push_back(item);
    } else if (element.is_object()) {
      const simdjson::dom::object members = element.get_object().value();
      std::string_view previous;
      bool first = true;
      for (simdjson::dom::key_value_pair member : members) {
        if (!first && !(previous < member.key)) return false;
        first = false;
        previous = member.key;
        pending.push_back(member.value);
      }
    }
  }
  return true;
}

// Every text the quick check takes, the full parser would take and copy as it is. Small changes to
// texts in the store's form (a byte dropped, replaced or added anywhere) make texts next to the
// edge of what it takes.
TEST(ValueText, QuickCheckTakesOnlyWhatTheFullParserCopiesAsIs) {
  const std::string kBases[] = {
      R"({"a":[1,-20,3.25,true,false,null],"b":{"c":"x y","d":""},"e":123456789012345678,"f":"\n\u00e9é"})",
      R"([{"":0,"a":{"b":[[],{}]}},"\u2603","\\\"",0.5,-0])",
  };
  const std::string kBytes = std::string("\"\\{}[],:-+.0189eEatfnu \x01\x7f") + "\xc3\xa9\xff" + std::string(1, '\0');
  int taken = 0;
  for (const std::string& base : kBases) {
    ASSERT_TRUE(is_plain_store_text(base));
    std::vector<std::string> texts;
    for (std::size_t at = 0; at <= base.size(); ++at) {
      if (at < base.size()) texts.push_back(std::string(base).erase(at, 1));
      for (char byte : kBytes) {
        texts.push_back(std::string(base).insert(at, 1, byte));
        if (at < base.size()) texts.push_back(std::string(base).replace(at, 1, 1, byte));
      }
    }
    for (const std::string& text : texts) {
      if (!is_plain_store_text(text)) continue;
      ++taken;
      EXPECT_TRUE(full_parser_takes_as_is(text)) << text;
    }
  }
  EXPECT_GT(taken, 1000) << "the changes should leave many texts in the store's form";
}

}  // namespace
}  // namespace quorvia::store
