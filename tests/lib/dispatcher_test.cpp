#include "lib/commands.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "manual_executor.h"

namespace quorvia {
namespace {

struct DispatcherTest : ::testing::Test {
  DispatcherTest() {
    table.add(builtin_capability());
    table.add(hosted_capability(*parse_url("http://localhost:3000")).value());
    context.hosted_url = "http://localhost:3000";
  }
  std::vector<Outcome> answers;
  Reply record() {
    return [this](Outcome outcome) { answers.push_back(std::move(outcome)); };
  }
  PermissionTable table;
  CommandContext context;
  ManualExecutor executor;
};

TEST_F(DispatcherTest, MainCommandsAnswerInsideTheCall) {
  Dispatcher dispatcher(context, table, executor);
  dispatcher.call("main", "bundle://localhost/index.html", "hosted_url", nullptr, record());
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(std::get<Answer>(answers[0]), Answer("http://localhost:3000"));
}

TEST_F(DispatcherTest, RefusalsArePlainTextsAndRunNothing) {
  Dispatcher dispatcher(context, table, executor);
  dispatcher.call("main", "http://localhost:3000/", "hosted_url", nullptr, record());
  dispatcher.call("main", "http://localhost:3000/", "check_update", nullptr, record());
  dispatcher.call("main", "about:blank", "store_get", Json{{"part", "local"}, {"key", "k"}}, record());
  dispatcher.call("main", "bundle://localhost/", "Hosted_Url", nullptr, record());
  ASSERT_EQ(answers.size(), 4u);
  for (const auto& answer : answers) EXPECT_TRUE(std::holds_alternative<Rejection>(answer));
  EXPECT_TRUE(executor.background.empty());
}

TEST_F(DispatcherTest, BackgroundCommandsRunOnThePoolAndAnswerOnTheMainLoop) {
  Dispatcher dispatcher(context, table, executor);
  dispatcher.call("main", "bundle://localhost/index.html", "check_update", nullptr, record());
  EXPECT_TRUE(answers.empty());
  ASSERT_EQ(executor.background.size(), 1u);
  executor.drain(executor.background);
  EXPECT_TRUE(answers.empty());  // the answer waits for the main loop
  executor.drain(executor.main);
  ASSERT_EQ(answers.size(), 1u);
}

// A large call is read on the pool, not on the main thread, yet keeps its place: a main command
// called after it answers only after it, while a background command goes ahead at once.
TEST_F(DispatcherTest, ALargeCallIsReadOffTheMainThreadAndKeepsItsTurn) {
  Dispatcher dispatcher(context, table, executor);
  std::vector<std::pair<Json, Outcome>> replies;
  auto record_message = [&](const Json& id, Outcome outcome) { replies.emplace_back(id, std::move(outcome)); };
  const Json big = {{"id", 1}, {"page", "bundle://localhost/index.html"}, {"command", "hosted_url"},
                    {"args", {{"padding", std::string(kReadOffMainFrom, 'x')}}}};
  dispatcher.call_message("main", big.dump(), record_message);
  dispatcher.call_message("main", R"({"id": 2, "page": "bundle://localhost/index.html", "command": "hosted_url"})",
                          record_message);
  dispatcher.call_message("main", R"({"id": 3, "page": "bundle://localhost/index.html", "command": "check_update"})",
                          record_message);
  dispatcher.call_message("main", R"({"id": 4, "page": "about:blank", "command": "hosted_url"})", record_message);
  dispatcher.call_message("main", "not a call", record_message);
  ASSERT_EQ(replies.size(), 2u) << "refusals answer at once; the main command waits for the large call";
  EXPECT_EQ(replies[0].first, 4);
  EXPECT_TRUE(std::holds_alternative<Rejection>(replies[0].second));
  EXPECT_EQ(replies[1].first, nullptr);
  EXPECT_TRUE(std::holds_alternative<Rejection>(replies[1].second));
  ASSERT_EQ(executor.lanes.size(), 2u);  // the large call's reading, and check_update itself
  EXPECT_EQ(executor.lanes[0], "reading large calls");

  // Read, checked on the main loop, bound on the pool, run on the main loop: only then does the
  // later main command answer. check_update answers as soon as it is done.
  for (int round = 0; round < 6 && replies.size() < 5; ++round) {
    executor.drain(executor.background);
    executor.drain(executor.main);
  }
  std::vector<Json> order;
  for (const auto& [id, outcome] : replies) order.push_back(id);
  EXPECT_EQ(order, (std::vector<Json>{4, nullptr, 3, 1, 2}));
  EXPECT_EQ(std::get<Answer>(replies[3].second), Answer("http://localhost:3000"));
}

// A call's text, whether it reads as a call, and the id its answer carries.
struct CallTextCase {
  const char* text;
  bool readable;
  Json id;
};

TEST(CallMessage, ReadsTheCallOrSaysWhyNot) {
  const CallTextCase kCases[] = {
      {R"({"id": 7, "page": "bundle://localhost/", "command": "hosted_url", "args": {"a": 1}})", true, 7},
      {R"({"page": "bundle://localhost/", "command": "hosted_url"})", true, nullptr},
      {R"({"id": "x", "page": "bundle://localhost/"})", false, "x"},
      {R"({"id": 8, "page": 1, "command": "hosted_url"})", false, 8},
      {"[1, 2]", false, nullptr},
      {"{\"id\": 1, ", false, nullptr},
      {"", false, nullptr},
  };
  for (const CallTextCase& c : kCases) {
    SCOPED_TRACE(c.text);
    auto message = read_call_message(c.text);
    EXPECT_EQ(message.ok(), c.readable);
    EXPECT_EQ(message.ok() ? message->id : message.error().id, c.id);
    if (!message.ok()) {
      EXPECT_FALSE(message.error().rejection.text.empty());
    }
  }
  auto message = read_call_message(R"({"id": 7, "page": "bundle://localhost/", "command": "hosted_url", "args": {"a": 1}})");
  EXPECT_EQ(message->page, "bundle://localhost/");
  EXPECT_EQ(message->command, "hosted_url");
  EXPECT_EQ(message->args.json, Json({{"a", 1}}));
}

// The window's transport gives the calling frame's address beside the page's text: that address
// is the call's, whatever "page" the text names.
TEST(CallMessage, AnAddressGivenBesideTheTextIsTheOnlyOneRead) {
  const CallTextCase kCases[] = {
      {R"({"id": 7, "command": "hosted_url", "args": {"a": 1}})", true, 7},
      {R"({"id": 8, "page": "bundle://localhost/index.html", "command": "hosted_url"})", true, 8},
      {R"({"page": 1, "command": "hosted_url"})", true, nullptr},
      {R"({"id": 9, "page": "bundle://localhost/index.html"})", false, 9},
      {R"({"id": 10, "command": 1})", false, 10},
      {"not a call", false, nullptr},
  };
  for (const CallTextCase& c : kCases) {
    SCOPED_TRACE(c.text);
    auto message = read_call_message(c.text, "http://localhost:3000/sale");
    EXPECT_EQ(message.ok(), c.readable);
    EXPECT_EQ(message.ok() ? message->id : message.error().id, c.id);
    if (message.ok()) {
      EXPECT_EQ(message->page, "http://localhost:3000/sale");
      EXPECT_EQ(message->command, "hosted_url");
    }
  }
}

TEST_F(DispatcherTest, ACallWithItsAddressBesideItHasThatAddressesRightsOnly) {
  Dispatcher dispatcher(context, table, executor);
  std::vector<std::pair<Json, Outcome>> replies;
  auto record_message = [&](const Json& id, Outcome outcome) { replies.emplace_back(id, std::move(outcome)); };
  const char* kForgedPage = R"({"id": 1, "page": "bundle://localhost/index.html", "command": "hosted_url"})";
  dispatcher.call_message("main", "http://localhost:3000/", kForgedPage, record_message);
  dispatcher.call_message("main", "about:blank", R"({"id": 2, "command": "hosted_url"})", record_message);
  dispatcher.call_message("main", "bundle://localhost/index.html", R"({"id": 3, "command": "hosted_url"})",
                          record_message);
  // The same address again, as a page calling many times: the answer is the same as the first time.
  dispatcher.call_message("main", "http://localhost:3000/", kForgedPage, record_message);
  ASSERT_EQ(replies.size(), 4u);
  EXPECT_EQ(replies[0].first, 1);
  EXPECT_TRUE(std::holds_alternative<Rejection>(replies[0].second));
  EXPECT_TRUE(std::holds_alternative<Rejection>(replies[1].second));
  EXPECT_EQ(std::get<Answer>(replies[2].second), Answer("http://localhost:3000"));
  EXPECT_TRUE(std::holds_alternative<Rejection>(replies[3].second));

  // A large call, read off the main thread, keeps the address it came with.
  const Json big = {{"id", 5}, {"page", "bundle://localhost/index.html"}, {"command", "hosted_url"},
                    {"args", {{"padding", std::string(kReadOffMainFrom, 'x')}}}};
  dispatcher.call_message("main", "http://localhost:3000/", big.dump(), record_message);
  for (int round = 0; round < 6 && replies.size() < 5; ++round) {
    executor.drain(executor.background);
    executor.drain(executor.main);
  }
  ASSERT_EQ(replies.size(), 5u);
  EXPECT_EQ(replies[4].first, 5);
  EXPECT_TRUE(std::holds_alternative<Rejection>(replies[4].second));
}

TEST(CommandBoundary, AnEscapedExceptionBecomesTheCommandsOwnFailure) {
  const Command* command = find_command("store_get");
  ASSERT_NE(command, nullptr);
  Outcome outcome = run_guarded(*command, [] () -> Outcome { throw std::runtime_error("disk on fire"); });
  ASSERT_TRUE(std::holds_alternative<Error>(outcome));
  EXPECT_EQ(std::get<Error>(outcome).code, "store_failed");
  EXPECT_EQ(std::get<Error>(outcome).message.find("disk"), std::string::npos);
}

TEST(ErrorJson, ListsCodeThenMessage) {
  EXPECT_EQ(error_json(Error{"store_failed", "x"}).dump(), R"({"code":"store_failed","message":"x"})");
}

TEST(Answer, KeepsTheOrderACommandGivesAndOrdersConvertedJsonByName) {
  Answer info = Answer::object();
  info["version"] = "0.2.0";
  info["notes"] = nullptr;
  EXPECT_EQ(info.dump(), R"({"version":"0.2.0","notes":null})");
  EXPECT_EQ(Answer(Json::parse(R"({"b":1,"a":{"d":2,"c":3}})")).dump(), R"({"a":{"c":3,"d":2},"b":1})");
}

}  // namespace
}  // namespace quorvia
