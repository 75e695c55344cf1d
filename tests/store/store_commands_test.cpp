// The six store commands as pages meet them: through the real command host, on a real
// offline.sqlite3 in a temporary XDG data home. Each case is a short conversation with a fresh host
// and a fresh file; every answer is compared as the exact JSON text the host wrote, so member order
// counts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/store.h"
#include "store_support.h"

namespace quorvia::store_test {
namespace {

using ordered_json = nlohmann::ordered_json;

// Compared as a whole with the dumped answer, so the spacing and the order of code before message
// are part of what is checked.
constexpr const char* kFailed = R"({"error":{"code":"store_failed","message":"This PC couldn't read or save the till's offline data."}})";

// Built as JSON and dumped rather than pasted together, so a name with a quote in it is escaped as
// the host would have to: queue"s appears as queue\"s inside the message. ordered_json keeps code
// before message, as written here.
std::string invalid_store(const std::string& name) {
  return ordered_json{{"error", {{"code", "invalid_store"}, {"message", "There is no offline store called \"" + name + "\"."}}}}
      .dump();
}

// One request and the answer it must get. The arguments stay as text until the call is made, so a
// row can hold shapes that a valid request would never have.
struct Call {
  std::string command;
  std::string args;    // JSON text
  std::string expect;  // the answer line without "id", or "rejected:KEY" for the bridge's plain-text refusal
  // Last and with a default, so that rows can leave it out; only the hosted-app case names another
  // page.
  std::string page = std::string(CommandHost::kBuiltInPage);
};

// The calls of a case run in order against one host and one file, so later calls see what earlier
// ones wrote. Most cases end by reading the store back to prove what was, or was not, saved.
struct Case {
  std::string name;
  std::vector<Call> calls;
  // Rows need it only for states the commands themselves would not produce, such as text that is
  // not JSON, foreign formatting or a trigger that makes a write fail.
  std::string seed_sql = "";  // run on the store file before the host opens it
};

// Must stay above kCases, which uses it while being initialised: objects in one source file are
// initialised in the order they are defined. Expected JSON answers start with a brace, so they
// cannot be mistaken for a refusal.
const std::string kRejectedPrefix = "rejected:";

// Byte order puts "10" before "9" because 1 sorts before 9, and "é" last because its first UTF-8
// byte is above every ASCII letter; store_all follows the same key order, giving 4,3,2,5,1,6.
// 9007199254740993 is 2^53 + 1, the first whole number a double cannot hold, so any detour through
// floating point would show. The row with part "Queue" and entries "x" expects the entries
// refusal, which fixes that shape is checked before the store name. In the last case "a" must
// still read "before", although its own write came ahead of the failing one.
const std::vector<Case> kCases = {
    {"keys sort by their bytes: upper case before lower, 10 before 9",
     {{"store_set_many", R"({"part":"queue","entries":[["a",1],["B",2],["9",3],["10",4],["Z",5],["é",6]]})", R"({"ok":null})"},
      {"store_keys", R"({"part":"queue"})", R"({"ok":["10","9","B","Z","a","é"]})"},
      {"store_all", R"({"part":"queue"})", R"({"ok":[4,3,2,5,1,6]})"}}},

    {"a stored null and an absent key both answer null; only keys tells them apart",
     {{"store_get", R"({"part":"cache","key":"never"})", R"({"ok":null})"},
      {"store_set", R"({"part":"cache","key":"k","value":null})", R"({"ok":null})"},
      {"store_get", R"({"part":"cache","key":"k"})", R"({"ok":null})"},
      {"store_keys", R"({"part":"cache"})", R"({"ok":["k"]})"},
      {"store_all", R"({"part":"cache"})", R"({"ok":[null]})"}}},

    {"empty stores and empty lists",
     {{"store_keys", R"({"part":"local"})", R"({"ok":[]})"},
      {"store_all", R"({"part":"local"})", R"({"ok":[]})"},
      {"store_set_many", R"({"part":"local","entries":[]})", R"({"ok":null})"},
      {"store_keys", R"({"part":"local"})", R"({"ok":[]})"},
      {"store_set", R"({"part":"local","key":"list","value":[]})", R"({"ok":null})"},
      {"store_get", R"({"part":"local","key":"list"})", R"({"ok":[]})"}}},

    {"a key given twice in one set_many ends with the later value",
     {{"store_set_many", R"({"part":"queue","entries":[["k",1],["other",true],["k",2]]})", R"({"ok":null})"},
      {"store_get", R"({"part":"queue","key":"k"})", R"({"ok":2})"},
      {"store_keys", R"({"part":"queue"})", R"({"ok":["k","other"]})"}}},

    {"objects read back with members ordered by name, at every depth; arrays keep their order",
     {{"store_set", R"({"part":"cache","key":"o","value":{"b":1,"a":{"d":true,"c":null,"B":[3,1,2]}}})", R"({"ok":null})"},
      {"store_get", R"({"part":"cache","key":"o"})", R"({"ok":{"a":{"B":[3,1,2],"c":null,"d":true},"b":1}})"}}},

    {"numbers survive: integers stay integers and 64-bit ones are not rounded",
     {{"store_set", R"({"part":"local","key":"n","value":[0,-1,9007199254740993,18446744073709551615,-9223372036854775808,1.5,0.1,-2.25]})", R"({"ok":null})"},
      {"store_get", R"({"part":"local","key":"n"})", R"({"ok":[0,-1,9007199254740993,18446744073709551615,-9223372036854775808,1.5,0.1,-2.25]})"}}},

    {"keys may be empty or any Unicode text and are matched exactly",
     {{"store_set_many", R"({"part":"local","entries":[["",1],["ключ",2],["🙂",3],["a b",4],["A B",5]]})", R"({"ok":null})"},
      {"store_get", R"({"part":"local","key":""})", R"({"ok":1})"},
      {"store_get", R"({"part":"local","key":"🙂"})", R"({"ok":3})"},
      {"store_get", R"({"part":"local","key":"a b "})", R"({"ok":null})"},
      {"store_keys", R"({"part":"local"})", R"({"ok":["","A B","a b","ключ","🙂"]})"}}},

    {"the three stores are separate",
     {{"store_set", R"({"part":"queue","key":"k","value":"q"})", R"({"ok":null})"},
      {"store_set", R"({"part":"local","key":"k","value":"l"})", R"({"ok":null})"},
      {"store_get", R"({"part":"cache","key":"k"})", R"({"ok":null})"},
      {"store_all", R"({"part":"queue"})", R"({"ok":["q"]})"},
      {"store_all", R"({"part":"local"})", R"({"ok":["l"]})"}}},

    {"overwrite and delete",
     {{"store_delete", R"({"part":"queue","key":"missing"})", R"({"ok":null})"},
      {"store_set", R"({"part":"queue","key":"k","value":1})", R"({"ok":null})"},
      {"store_set", R"({"part":"queue","key":"k","value":{"v":2}})", R"({"ok":null})"},
      {"store_all", R"({"part":"queue"})", R"({"ok":[{"v":2}]})"},
      {"store_delete", R"({"part":"queue","key":"k"})", R"({"ok":null})"},
      {"store_get", R"({"part":"queue","key":"k"})", R"({"ok":null})"},
      {"store_keys", R"({"part":"queue"})", R"({"ok":[]})"}}},

    {"store names are compared byte for byte and quoted exactly as given",
     {{"store_get", R"({"part":"Queue","key":"k"})", invalid_store("Queue")},
      {"store_set", R"({"part":" local","key":"k","value":1})", invalid_store(" local")},
      {"store_set_many", R"({"part":"","entries":[["k",1]]})", invalid_store("")},
      {"store_delete", R"({"part":"Local","key":"k"})", invalid_store("Local")},
      {"store_all", R"({"part":"cache "})", invalid_store("cache ")},
      {"store_keys", R"({"part":"queue\"s"})", invalid_store("queue\"s")},
      {"store_keys", R"({"part":"local"})", R"({"ok":[]})"}}},

    {"arguments of the wrong shape are refused in plain text and write nothing",
     {{"store_get", R"({"part":"queue"})", kRejectedPrefix + "key"},
      {"store_get", R"({"key":"k"})", kRejectedPrefix + "part"},
      {"store_get", R"({"part":5,"key":"k"})", kRejectedPrefix + "part"},
      {"store_set", R"({"part":"queue","key":"k"})", kRejectedPrefix + "value"},
      {"store_set", R"({"part":"queue","key":7,"value":1})", kRejectedPrefix + "key"},
      {"store_set_many", R"({"part":"queue","entries":{"k":1}})", kRejectedPrefix + "entries"},
      {"store_set_many", R"({"part":"queue","entries":[["a",1],["b"]]})", kRejectedPrefix + "entries"},
      {"store_set_many", R"({"part":"queue","entries":[["a",1],[2,1]]})", kRejectedPrefix + "entries"},
      {"store_set_many", R"({"part":"queue","entries":[["a",1],["b",2,3]]})", kRejectedPrefix + "entries"},
      {"store_set_many", R"({"part":"queue","entries":[["a",1],{"b":2}]})", kRejectedPrefix + "entries"},
      {"store_set_many", R"({"part":"Queue","entries":"x"})", kRejectedPrefix + "entries"},
      {"store_keys", R"({"part":"queue"})", R"({"ok":[]})"},
      {"store_set", R"({"part":"queue","key":"k","value":1,"extra":"ignored"})", R"({"ok":null})"},
      {"store_get", R"({"part":"queue","key":"k","other":[]})", R"({"ok":1})"}}},

    {"the hosted app reaches the same stores",
     {{"store_set", R"({"part":"cache","key":"k","value":"from hosted"})", R"({"ok":null})", std::string(CommandHost::kHostedPage)},
      {"store_get", R"({"part":"cache","key":"k"})", R"({"ok":"from hosted"})"}}},

    {"a value that is not JSON fails get and all of its store; keys still answer",
     {{"store_get", R"({"part":"queue","key":"bad"})", kFailed},
      {"store_get", R"({"part":"queue","key":"good"})", R"({"ok":{"a":1}})"},
      {"store_all", R"({"part":"queue"})", kFailed},
      {"store_keys", R"({"part":"queue"})", R"({"ok":["bad","good"]})"},
      {"store_all", R"({"part":"cache"})", R"({"ok":[2]})"}},
     std::string(kEntriesTable) +
         "INSERT INTO entries VALUES ('queue','bad','{\"a\":'),('queue','good','{\"a\":1}'),('cache','c','2');"},

    {"another program's value, with line breaks and members out of order, answers in the store's form",
     {{"store_get", R"({"part":"local","key":"x"})", R"({"ok":{"a":[1,"x y"],"b":{"c":9007199254740993,"d":null}}})"},
      {"store_all", R"({"part":"local"})", R"({"ok":[{"a":[1,"x y"],"b":{"c":9007199254740993,"d":null}},"\n"]})"}},
     std::string(kEntriesTable) +
         "INSERT INTO entries VALUES ('local','x',' {\"b\": {\"d\": null,\n \"c\": 9007199254740993},\n \"a\": [1, \"x y\"]}'),"
         "('local','y','\"\\n\"');"},

    {"a set_many whose later write fails leaves none of its pairs",
     {{"store_set", R"({"part":"queue","key":"a","value":"before"})", R"({"ok":null})"},
      {"store_set_many", R"({"part":"queue","entries":[["a","after"],["b",1],["poison",2],["c",3]]})", kFailed},
      {"store_all", R"({"part":"queue"})", R"({"ok":["before"]})"},
      {"store_set_many", R"({"part":"queue","entries":[["b",1],["c",3]]})", R"({"ok":null})"},
      {"store_keys", R"({"part":"queue"})", R"({"ok":["a","b","c"]})"}},
     std::string(kEntriesTable) + kPoisonTriggers},
};

TEST(StoreCommands, ConversationsThroughTheCommandHost) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case keeps conversations from seeing each other's data. It is declared
    // before the host, so the host is destroyed first and the folder after it.
    TempDir home;
    if (!c.seed_sql.empty()) {
      // SQLite creates a missing database file but not the folders above it, so they are made
      // first.
      fs::create_directories(data_dir_under(home.path() / "data"));
      // The RawDb is a temporary that goes at the end of this statement, so the seeding connection
      // is gone before the host starts.
      RawDb(store_file(data_dir_under(home.path() / "data"))).exec(c.seed_sql);
    }
    CommandHost host(home.path());
    for (const Call& call : c.calls) {
      SCOPED_TRACE(call.command + " " + call.args);
      // ordered_json sends members in the order the row wrote them, so when {"b":1,"a":...} comes
      // back with a first, the sorting was not done by this parse. Its parser also keeps whole
      // numbers as 64-bit integers, up to 18446744073709551615.
      ordered_json answer = host.call(call.command, ordered_json::parse(call.args), call.page);
      // A refusal is plain text under "rejected", while normal answers and store failures are JSON
      // compared in full below.
      if (call.expect.starts_with(kRejectedPrefix)) {
        // The wording is the bridge's; pages rely only on it being plain text, naming what failed.
        ASSERT_TRUE(answer.contains("rejected")) << answer.dump();
        // Reached only when the member exists, since the assertion above ends the test otherwise;
        // indexing a missing member would add a null, and reading that as a string would throw.
        std::string text = answer["rejected"].get<std::string>();
        EXPECT_NE(text.find(call.command), std::string::npos) << text;
        // The prefix is cut off and the rest looked for in quotes: "rejected:key" requires "key"
        // with its quote marks, so the letters key inside store_keys do not count as a match.
        EXPECT_NE(text.find("\"" + call.expect.substr(kRejectedPrefix.size()) + "\""), std::string::npos) << text;
      } else {
        // dump() without arguments writes no spaces or line breaks, so the expected texts in the
        // table must be just as compact.
        EXPECT_EQ(answer.dump(), call.expect);
      }
    }
    // Refusals and store failures must not spoil the host's exit: every conversation ends with
    // status 0. The check is still inside the case's trace, so a failure names its case.
    EXPECT_EQ(host.finish(), 0);
  }
}

// A page that sends a value over the limit gets the store's failure and nothing is written, not
// even the other pairs of its call; a bad store name still reads as "invalid_store"; and the host
// goes on answering in order.
TEST(StoreCommands, AValueOverTheLimitIsRefusedAndNothingIsWritten) {
  TempDir home;
  CommandHost host(home.path());
  // The string alone is exactly at the limit and only its quoted form exceeds it, so the refusals
  // below also show that the limit is measured on the JSON text, not on the bare characters.
  const std::string over_limit(store::kMaxValueBytes, 'x');  // its JSON text has two quotes more
  EXPECT_EQ(host.call("store_set", {{"part", "local"}, {"key", "big"}, {"value", over_limit}}).dump(), kFailed);
  // The explicit array() is needed: a braced list of pairs that each start with a string would
  // become an object, and entries must be a list. The small pair comes first, so it is already
  // accepted when the large one is met.
  EXPECT_EQ(host.call("store_set_many",
                      {{"part", "queue"}, {"entries", ordered_json::array({{"sale:1", 1}, {"big", over_limit}})}})
                .dump(),
            kFailed);
  // This call is wrong in two ways, and the store name has to win over the size of the value.
  EXPECT_EQ(host.call("store_set", {{"part", "Local"}, {"key", "big"}, {"value", over_limit}}).dump(),
            invalid_store("Local"));
  EXPECT_EQ(host.call("store_keys", {{"part", "local"}}).dump(), R"({"ok":[]})");
  // sale:1 was a valid pair on its own; its absence shows that the whole call was dropped, not
  // only the large value.
  EXPECT_EQ(host.call("store_keys", {{"part", "queue"}}).dump(), R"({"ok":[]})");
  // The host has to end before the file is opened directly, so that the count below sees its final
  // state.
  EXPECT_EQ(host.finish(), 0);
  // Counts rows across all stores, including any under a name the two key listings above did not
  // ask about. scalar answers as text, hence the quoted zero.
  EXPECT_EQ(RawDb(store_file(data_dir_under(home.path() / "data"))).scalar("SELECT count(*) FROM entries"), "0");
}

}  // namespace
}  // namespace quorvia::store_test
