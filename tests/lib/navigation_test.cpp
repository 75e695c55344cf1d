#include "lib/navigation.h"

#include <gtest/gtest.h>

namespace quorvia {
namespace {

Url must_parse(const std::string& text) {
  auto url = parse_url(text);
  EXPECT_TRUE(url.has_value()) << text;
  return url.value_or(Url{});
}

struct StaysCase {
  const char* address;
  const char* hosted;
  bool stays;
};

const StaysCase kStaysCases[] = {
    {"https://app.quorvia.example/pos", "https://app.quorvia.example", true},
    {"https://APP.quorvia.example/x?y#z", "https://app.quorvia.example", true},
    {"http://app.quorvia.example/pos", "https://app.quorvia.example", false},  // other scheme
    {"https://app.quorvia.example:443/pos", "https://app.quorvia.example", true},  // explicit default port
    {"https://app.quorvia.example:8443/pos", "https://app.quorvia.example", false},
    {"https://eu.app.quorvia.example/", "https://app.quorvia.example", false},  // subdomain
    {"https://quorvia.example/", "https://app.quorvia.example", false},
    {"http://localhost:3000/sign-in", "http://localhost:3000", true},
    {"http://localhost:3001/", "http://localhost:3000", false},
    {"http://127.0.0.1:3000/", "http://localhost:3000", false},
    {"about:blank", "https://app.quorvia.example", true},
    {"about:blank#top", "https://app.quorvia.example", false},
    {"about:blank?x", "https://app.quorvia.example", false},
    {"about:srcdoc", "https://app.quorvia.example", false},
    {"data:text/html,hello", "https://app.quorvia.example", false},
    {"blob:https://app.quorvia.example/2f1c", "https://app.quorvia.example", true},
    {"blob:https://evil.example/2f1c", "https://app.quorvia.example", false},
    {"mailto:help@quorvia.example", "https://app.quorvia.example", false},
    {"tel:+2348000000000", "https://app.quorvia.example", false},
    {"bundle://localhost/index.html", "https://app.quorvia.example", true},
    {"bundle://localhost/pos/pay", "https://app.quorvia.example", true},
    {"http://bundle.localhost/index.html", "https://app.quorvia.example", true},
    {"javascript:alert(1)", "https://app.quorvia.example", false},
};

TEST(StaysInApp, FollowsTheRuleInOrder) {
  for (const auto& c : kStaysCases) {
    SCOPED_TRACE(std::string(c.address) + " with hosted " + c.hosted);
    EXPECT_EQ(stays_in_app(must_parse(c.address), must_parse(c.hosted)), c.stays);
  }
}

struct DecisionCase {
  const char* address;
  bool allow;
  const char* handed;  // "" = nothing handed to the system
};

const DecisionCase kDecisionCases[] = {
    {"http://localhost:3000/pos", true, ""},
    {"bundle://localhost/index.html", true, ""},
    {"about:blank", true, ""},
    {"https://pay.example.com/checkout?x=1", false, "https://pay.example.com/checkout?x=1"},
    {"HTTPS://Pay.Example.COM:443/a", false, "https://pay.example.com/a"},
    {"http://sub.localhost:3000/", false, "http://sub.localhost:3000/"},
    {"mailto:help@quorvia.example", false, "mailto:help@quorvia.example"},
    {"tel:+2348000000000", false, "tel:+2348000000000"},
    {"data:text/html,hello", false, ""},
    {"about:config", false, ""},
    {"file:///etc/passwd", false, ""},
    {"ftp://files.example/", false, ""},
    {"javascript:alert(1)", false, ""},
    {"not an address", false, ""},
};

TEST(NavigationRule, AllowsOrCancelsAndHandsOnlyWebMailAndPhoneAddresses) {
  const Url hosted = must_parse("http://localhost:3000");
  for (const auto& c : kDecisionCases) {
    SCOPED_TRACE(c.address);
    NavigationDecision decision = decide_navigation(c.address, hosted);
    EXPECT_EQ(decision.allow, c.allow);
    EXPECT_EQ(decision.hand_to_opener, c.handed);
  }
}

TEST(HostedAddress, ParsedFormEndsInSlashWhileTheTextHasNone) {
  auto hosted = parse_url("http://localhost:3000");
  ASSERT_TRUE(hosted);
  EXPECT_EQ(hosted->href, "http://localhost:3000/");
  EXPECT_EQ(hosted->origin.serialize(), "http://localhost:3000");
  EXPECT_FALSE(parse_url("app.quorvia.example"));
  EXPECT_FALSE(parse_url("http://"));
}

TEST(HelpAddress, IsTheHostedAppsHelpPageWithOneSlash) {
  EXPECT_EQ(help_address("https://app.quorvia.example"), "https://app.quorvia.example/help");
  EXPECT_EQ(help_address("http://localhost:3000/"), "http://localhost:3000/help");
  EXPECT_EQ(help_address("https://app.quorvia.example/till//"), "https://app.quorvia.example/till/help");
}

}  // namespace
}  // namespace quorvia
