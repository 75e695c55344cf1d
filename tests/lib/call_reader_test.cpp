// Large calls are read by the fast parser, which keeps the values of store writes as text. Read
// either way, a call must be the same call: the same id, page, command and arguments, each kept
// text byte for byte what the store writes for the tree the full parser builds.
#include "lib/call_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "store/value_text.h"

namespace quorvia {
namespace {

// The arguments with every kept text put back as the tree it stands for.
Json as_tree(const CallArgs& args) {
  Json tree = args.json;
  for (const auto& [key, kept] : args.kept) {
    if (key == "entries") {
      Json entries = Json::array();
      for (const auto& [entry_key, text] : kept.entries) entries.push_back({entry_key, Json::parse(text)});
      tree[key] = entries;
    } else {
      tree[key] = Json::parse(kept.value);
    }
  }
  return tree;
}

std::string stored_text(const Json& value) {
  std::string text;
  EXPECT_TRUE(store::append_compact_json(text, value));
  return text;
}

TEST(CallReader, ReadsACallAsTheFullParserDoes) {
  const std::string kPage = R"("page":"bundle://localhost/index.html",)";
  const std::string kCalls[] = {
      // values kept as text: members out of order and given twice, every kind of number and string
      "{\"id\":1," + kPage + R"("command":"store_set","args":{"part":"local","key":"k","value":)"
          R"({"b":[1,-2,-0,-0.0,0.1,1e2,18446744073709551615,-9223372036854775808],"a":{"z":null,"y":true},"b":"later"}}})",
      "{\"id\":\"x\"," + kPage + R"("command":"store_set","args":{"part":"local","key":"k","value":)"
          R"("tab\t quote\" \u0000 \u00e9 é \ud83d\ude00 \/"}})",
      "{" + kPage + R"("command":"store_set","args":{"value":null,"part":"local","key":"k"}})",
      "{\"id\":[1,{\"b\":1,\"a\":2}]," + kPage + R"("command":"store_set_many","args":{"part":"cache","entries":)"
          R"([["b",{"y":1,"x":[{"d":1,"c":2}]}],["a",[]],["b",2]]}})",
      // shapes a binder refuses stay in the tree, so that it refuses them by name
      "{\"id\":2," + kPage + R"("command":"store_set_many","args":{"part":"cache","entries":[["a",1],[2,3]]}})",
      "{\"id\":3," + kPage + R"("command":"store_set_many","args":{"part":"cache","entries":{"a":1}}})",
      "{\"id\":4," + kPage + R"("command":"store_set_many","args":{"part":"cache","entries":[["a",1,2]]}})",
      // a name given twice keeps its later value, at the top and among the arguments
      "{\"id\":5," + kPage + R"("command":"store_set","args":{"value":1,"part":"x"},"args":{"part":"local","key":"k","value":2,"value":{"b":1,"a":2}}})",
      "{\"id\":6,\"page\":\"about:blank\"," + kPage + R"("command":"hosted_url","command":"store_all","args":{"part":"local"}})",
      // other commands, unknown ones and arguments that are not an object: all in the tree
      "{\"id\":7," + kPage + R"("command":"print_receipt","args":{"receipt":{"lines":[{"b":1,"a":2}]}}})",
      "{\"id\":8," + kPage + R"("command":"no_such_command","args":{"value":{"b":1,"a":2}}})",
      "{\"id\":9," + kPage + R"("command":"store_set","args":[1,2]})",
  };
  for (const std::string& text : kCalls) {
    SCOPED_TRACE(text);
    const Json full = Json::parse(text);
    const auto quick = read_call_quickly(text);
    ASSERT_TRUE(quick.has_value());
    EXPECT_EQ(quick->id.dump(), full.value("id", Json()).dump());
    EXPECT_EQ(quick->page, full["page"]);
    EXPECT_EQ(quick->command, full["command"]);
    EXPECT_EQ(as_tree(quick->args), full.value("args", Json()));
    for (const auto& [key, kept] : quick->args.kept) {
      const Json& given = full["args"][key];
      if (key == "entries") {
        ASSERT_EQ(kept.entries.size(), given.size());
        for (std::size_t i = 0; i < given.size(); ++i) EXPECT_EQ(kept.entries[i].second, stored_text(given[i][1]));
      } else {
        EXPECT_EQ(kept.value, stored_text(given));
      }
    }
  }
}

// The window's transport gives the page address beside the page's text: a "page" in the text is
// then ignored, as the full reader ignores it, and a text without one is still a call.
TEST(CallReader, TheTransportsPageStandsForThePage) {
  const std::string kTexts[] = {
      R"({"id":1,"page":"bundle://localhost/","command":"store_set","args":{"part":"local","key":"k","value":{"b":1,"a":2}}})",
      R"({"id":2,"command":"store_set","args":{"part":"local","key":"k","value":[]}})",
  };
  const std::optional<std::string> given = "http://localhost:3000/pos";
  for (const std::string& text : kTexts) {
    SCOPED_TRACE(text);
    const auto quick = read_call_quickly(text, given);
    const auto full = read_call_message(text, given);  // short: the full parser reads it
    ASSERT_TRUE(quick.has_value());
    ASSERT_TRUE(full.ok());
    EXPECT_EQ(quick->page, *given);
    EXPECT_EQ(quick->id, full->id);
    EXPECT_EQ(quick->command, full->command);
    EXPECT_EQ(as_tree(quick->args), full->args.json);
  }
  EXPECT_FALSE(read_call_quickly(R"({"id":3,"page":"bundle://localhost/"})", given).has_value());
}

// What the fast parser refuses, or what is not a call, is left to the full parser, which reads it
// or says why not exactly as before.
TEST(CallReader, LeavesToTheFullParserWhatItDoesNotRead) {
  const std::string kTexts[] = {
      "\xef\xbb\xbf{\"page\":\"bundle://localhost/\",\"command\":\"store_set\",\"args\":{}}",  // byte order mark
      R"({"page":"bundle://localhost/","command":"store_set","args":{"value":123456789012345678901234567890}})",
      R"({"page":"bundle://localhost/","command":"store_set","args":{"value":"\udc00"}})",
      std::string(R"({"page":"bundle://localhost/","command":"store_set","args":{"value":)") + std::string(2000, '[') +
          std::string(2000, ']') + "}}",
      R"({"page":"bundle://localhost/","command":"store_set"} {})",
      R"({"command":"store_set"})",
      R"({"page":1,"command":"store_set"})",
      R"([{"page":"bundle://localhost/","command":"store_set"}])",
      "",
  };
  for (const std::string& text : kTexts) {
    SCOPED_TRACE(text.substr(0, 120));
    EXPECT_FALSE(read_call_quickly(text).has_value());
  }
}

// A call long enough to be read quickly still answers as before through the whole read.
TEST(CallReader, LongCallsAreReadQuickly) {
  Json entries = Json::array();
  for (int i = 0; entries.dump().size() < kReadQuicklyFrom; ++i) entries.push_back({"k" + std::to_string(i), {{"b", i}, {"a", "x"}}});
  const Json call = {{"id", 1}, {"page", "bundle://localhost/"}, {"command", "store_set_many"},
                     {"args", {{"part", "cache"}, {"entries", entries}}}};
  auto message = read_call_message(call.dump());
  ASSERT_TRUE(message.ok());
  ASSERT_NE(message->args.kept.count("entries"), 0u) << "the values were not kept as text";
  EXPECT_EQ(message->args.kept.at("entries").entries.front().second, R"({"a":"x","b":0})");
}

}  // namespace
}  // namespace quorvia
