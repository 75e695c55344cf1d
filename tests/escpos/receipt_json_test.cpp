/*
 * Holds read_receipt to its input rules by handing it parsed JSON and comparing what comes back. A
 * table pairs each text with the receipt it must give, or with nothing when it must be refused,
 * and a single loop walks it. The loop only asks that a refusal carries some message; a second
 * test pins down the exact wording of one. The JSON parser runs first and throws on broken syntax,
 * so each text here must be valid JSON whose shape alone is in question.
 */
#include "escpos/receipt_json.h"

#include <gtest/gtest.h>

#include <optional>

namespace quorvia::escpos {
namespace {

// An empty Receipt{} and nullopt mean different things: the first is an accepted receipt without
// lines, the second a refusal.
struct Case {
  const char* json;
  std::optional<Receipt> expected;  // nullopt: refused
};

// Keys a line does not use are passed over, even a "text" on a rule, but a key it does use must
// have the right type. So an absent "bold" means false while a null one is refused. A feed without
// "lines" counts as 1, and given counts run from 0 to 255, so 256, -1 and 1.5 are refused.
const Case kCases[] = {
    // Accepted, with the defaults filled in.
    {R"({"lines": []})", Receipt{}},
    {R"({"lines": [], "total": 5, "title": null})", Receipt{}},
    {R"({"lines": [{"kind": "text", "text": "Hello"}]})", Receipt{{Text{"Hello", false, false, Align::Left}}}},
    {R"({"lines": [{"kind": "text", "text": ""}]})", Receipt{{Text{""}}}},
    {R"({"lines": [{"align": "center", "large": true, "bold": true, "text": "Hi", "kind": "text", "extra": 1}]})",
     Receipt{{Text{"Hi", true, true, Align::Center}}}},
    {R"({"lines": [{"kind": "text", "text": "x", "align": "right"}]})", Receipt{{Text{"x", false, false, Align::Right}}}},
    {R"({"lines": [{"kind": "pair", "left": "Total", "right": "400.00"}]})", Receipt{{Pair{"Total", "400.00", false}}}},
    {R"({"lines": [{"kind": "pair", "left": "Total", "right": "400.00", "bold": true}]})",
     Receipt{{Pair{"Total", "400.00", true}}}},
    {R"({"lines": [{"kind": "rule", "text": "ignored"}]})", Receipt{{Rule{}}}},
    {R"({"lines": [{"kind": "feed"}, {"kind": "feed", "lines": 0}, {"kind": "feed", "lines": 255}]})",
     Receipt{{Feed{1}, Feed{0}, Feed{255}}}},
    // Refused.
    {R"([])", std::nullopt},
    {R"({})", std::nullopt},
    {R"({"lines": null})", std::nullopt},
    {R"({"lines": {}})", std::nullopt},
    {R"({"lines": [5]})", std::nullopt},
    {R"({"lines": [{"text": "no kind"}]})", std::nullopt},
    {R"({"lines": [{"kind": null}]})", std::nullopt},
    {R"({"lines": [{"kind": "Text", "text": "capital"}]})", std::nullopt},
    {R"({"lines": [{"kind": "image", "text": "other"}]})", std::nullopt},
    {R"({"lines": [{"kind": "text"}]})", std::nullopt},
    {R"({"lines": [{"kind": "text", "text": null}]})", std::nullopt},
    {R"({"lines": [{"kind": "text", "text": 5}]})", std::nullopt},
    {R"({"lines": [{"kind": "text", "text": "x", "bold": null}]})", std::nullopt},
    {R"({"lines": [{"kind": "text", "text": "x", "large": "yes"}]})", std::nullopt},
    {R"({"lines": [{"kind": "text", "text": "x", "align": null}]})", std::nullopt},
    {R"({"lines": [{"kind": "text", "text": "x", "align": "middle"}]})", std::nullopt},
    {R"({"lines": [{"kind": "text", "text": "x", "align": 1}]})", std::nullopt},
    {R"({"lines": [{"kind": "pair", "left": "Total"}]})", std::nullopt},
    {R"({"lines": [{"kind": "pair", "left": null, "right": "1"}]})", std::nullopt},
    {R"({"lines": [{"kind": "pair", "left": "a", "right": "1", "bold": null}]})", std::nullopt},
    {R"({"lines": [{"kind": "feed", "lines": 256}]})", std::nullopt},
    {R"({"lines": [{"kind": "feed", "lines": -1}]})", std::nullopt},
    {R"({"lines": [{"kind": "feed", "lines": 1.5}]})", std::nullopt},
    {R"({"lines": [{"kind": "feed", "lines": "2"}]})", std::nullopt},
    {R"({"lines": [{"kind": "feed", "lines": null}]})", std::nullopt},
    // One bad line refuses the whole receipt.
    {R"({"lines": [{"kind": "text", "text": "fine"}, {"kind": "rule"}, {"kind": "feed", "lines": 300}]})", std::nullopt},
};

TEST(ReadReceiptTest, AcceptsOrRefusesByTheRules) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.json);
    auto read = read_receipt(nlohmann::json::parse(c.json));
    if (c.expected) {
      // ASSERT leaves the whole test, not just this row, so value() is not read from a refused
      // result; the rows after it then go unchecked.
      ASSERT_TRUE(read.ok()) << read.error();
      EXPECT_EQ(read.value(), *c.expected);
    } else {
      ASSERT_FALSE(read.ok());
      EXPECT_FALSE(read.error().empty());
    }
  }
}

TEST(ReadReceiptTest, DescribesWhereTheFaultIs) {
  auto read = read_receipt(nlohmann::json::parse(R"({"lines": [{"kind": "rule"}, {"kind": "image"}]})"));
  ASSERT_FALSE(read.ok());
  // The index counts from zero: the rule at lines[0] is fine, so the image is reported at
  // lines[1]. The comparison is exact, so a new kind or a reworded message has to be changed here
  // too.
  EXPECT_EQ(read.error(), R"(lines[1].kind must be "text", "pair", "rule" or "feed")");
}

}  // namespace
}  // namespace quorvia::escpos
