#include "lib/offline_script.h"

#include <gtest/gtest.h>

namespace quorvia {
namespace {

TEST(OfflineTillScript, WritesTheHostedAddressAsAJsonStringLiteral) {
  struct Case {
    const char* hosted;
    const char* literal;
  };
  const Case kCases[] = {
      {"https://app.quorvia.example/", R"("https://app.quorvia.example/")"},
      {"http://a\"b/", R"("http://a\"b/")"},
      {"http://a\\b/", R"("http://a\\b/")"},
      {"http://a\nb\x01/", R"("http://a\nb\u0001/")"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.hosted);
    EXPECT_EQ(offline_till_script("const hosted = __HOSTED__;", c.hosted),
              std::string("const hosted = ") + c.literal + ";");
  }
  EXPECT_EQ(offline_till_script("__HOSTED__ __HOSTED__", "x"), R"("x" "x")");
  EXPECT_EQ(offline_till_script("no placeholder", "x"), "no placeholder");
}

TEST(OfflineTillScript, TheBuiltInTemplateHasOnePlaceholder) {
  std::string_view text = offline_till_template();
  size_t first = text.find("__HOSTED__");
  ASSERT_NE(first, std::string_view::npos);
  EXPECT_EQ(text.find("__HOSTED__", first + 1), std::string_view::npos);
}

}  // namespace
}  // namespace quorvia
