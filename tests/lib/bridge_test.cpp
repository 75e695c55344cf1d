/*
 * Checks the text that goes back to a page for each kind of outcome, then follows whole calls
 * through a Bridge. The fixture supplies permissions, a context and an executor whose queues run
 * only when the test drains them, and it collects the answers in the order they are sent. That
 * lets the test look at the bridge while a background command is still outstanding.
 */
#include "lib/bridge.h"

#include <gtest/gtest.h>

#include "manual_executor.h"

namespace quorvia {
namespace {

TEST(AnswerText, PutsTheIdFirstThenOneKindOfAnswer) {
  struct Case {
    Json id;
    Outcome outcome;
    const char* text;
  };
  // Texts are compared exactly, so member order counts: sorting the keys would put "error" before
  // "id". The byte \xff cannot occur in UTF-8 and becomes U+FFFD, written EF BF BD.
  const Case kCases[] = {
      {1, Answer("http://localhost:3000"), R"({"id":1,"ok":"http://localhost:3000"})"},
      {"a", Answer(nullptr), R"({"id":"a","ok":null})"},
      {2, Error{"store_failed", "Try again."}, R"({"id":2,"error":{"code":"store_failed","message":"Try again."}})"},
      {nullptr, Rejection{"The call could not be read."}, R"({"id":null,"rejected":"The call could not be read."})"},
      {Json::array({1, 2}), Restart{}, R"({"id":[1,2],"restart":true})"},
      // A store's text goes in as it is.
      {4, AnswerText{R"([{"a":1},"x y",null])"}, R"({"id":4,"ok":[{"a":1},"x y",null]})"},
      {"a\xff", AnswerText{"null"}, "{\"id\":\"a\xef\xbf\xbd\",\"ok\":null}"},
      // A page's text that is not UTF-8 is replaced, so the call still gets an answer.
      {3, Answer(std::string("a\xff")), "{\"id\":3,\"ok\":\"a\xef\xbf\xbd\"}"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(answer_text(c.id, c.outcome), c.text);
  }
}

struct BridgeTest : ::testing::Test {
  BridgeTest() {
    permissions.add(builtin_capability());
    context.hosted_url = "http://localhost:3000";
  }
  // The callback holds a pointer to the fixture, so it must not be called after the fixture is
  // gone.
  Bridge::Send record() {
    return [this](std::string answer) { answers.push_back(std::move(answer)); };
  }
  PermissionTable permissions;
  CommandContext context;
  ManualExecutor executor;
  std::vector<std::string> answers;
};

TEST_F(BridgeTest, AnswersEachCallTextOnceAndKnowsWhatIsOutstanding) {
  Bridge bridge(context, permissions, executor);
  bridge.call("main", R"({"id": 1, "page": "bundle://localhost/index.html", "command": "hosted_url"})", record());
  bridge.call("main", R"({"id": 2, "page": "about:blank", "command": "hosted_url"})", record());
  bridge.call("main", "not a call", record());
  // Nothing has been drained yet, so these three answers were sent from within call() itself.
  EXPECT_EQ(answers, (std::vector<std::string>{
                         R"({"id":1,"ok":"http://localhost:3000"})",
                         R"({"id":2,"rejected":"The command hosted_url is not allowed on this page."})",
                         R"({"id":null,"rejected":"The call could not be read: it must be one JSON object."})",
                     }));
  EXPECT_FALSE(bridge.busy());

  bridge.call("main", R"({"id": 3, "page": "bundle://localhost/index.html", "command": "check_update"})", record());
  EXPECT_TRUE(bridge.busy()) << "a background command answers later";
  EXPECT_EQ(answers.size(), 3u);
  // Background goes first because its job may pass the answer on to the main queue; drained the
  // other way round, such an answer would still be waiting.
  executor.drain(executor.background);
  executor.drain(executor.main);
  // Stops the test before answers[3] could be read out of range.
  ASSERT_EQ(answers.size(), 4u);
  EXPECT_EQ(answers[3], R"({"id":3,"ok":null})");  // no update feed set: no update on offer
  EXPECT_FALSE(bridge.busy());
}

}  // namespace
}  // namespace quorvia
