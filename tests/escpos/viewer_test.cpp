// The receipt viewer shows what the paper would show; checked here against the encoder's output,
// so the two agree on justification, emphasis, size, feeds and the cut.
#include "view.h"

#include <gtest/gtest.h>

#include "escpos/bytes.h"
#include "escpos/encoder.h"

namespace quorvia {
namespace {

using escpos::Align;
using escpos::Feed;
using escpos::Pair;
using escpos::Rule;
using escpos::Text;

TEST(ReceiptViewTest, ShowsAnEncodedReceiptAsPrinted) {
  const escpos::Receipt receipt{{
      Text{"Quorvia Pharmacy", true, true, Align::Center},
      Text{"Ikeja branch", false, false, Align::Center},
      Rule{},
      Pair{"Paracetamol 500 mg \u00d72", "\u20a61,000"},
      Pair{"Total", "\u20a61,000", true},
      Feed{2},
      Text{"Thank you", false, false, Align::Right},
  }};
  const auto bytes = escpos::encode(receipt, escpos::PaperWidth::Mm58);
  // Large characters take two columns, so the 16 of "Quorvia Pharmacy" fill all 32. "Ikeja branch"
  // has 12, leaving 20 columns, 10 on each side. The width passed here has to match the paper
  // width given to the encoder.
  EXPECT_EQ(receipt_view::render(bytes, 32), R"(+--------------------------------+
|Q u o r v i a   P h a r m a c y | [bold, large]
|          Ikeja branch          |
|--------------------------------|
|Paracetamol 500 mg x2     N1,000|
|Total                     N1,000| [bold]
|                                | [feed]
|                                | [feed]
|                       Thank you|
+~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~+ [partial cut]
)");
}

struct Case {
  const char* name;
  // Held as std::string because streams such as 1D 56 00 contain zero bytes, which would end a C
  // string early.
  std::string bytes;
  std::string paper;
};

// In the drawer pulse, 0x19 is 25 and 0xFA is 250, counted in steps of 2 ms, hence 50 and 500. The
// top edge appears only once something reaches the paper, though a cut on blank paper still draws
// both edges.
const Case kCases[] = {
    {"the drawer pulse moves no paper", test_bytes::hex("1B 40 1B 70 00 19 FA"),
     "[drawer pulse: pin 2, 50 ms on, 500 ms off]\n"},
    {"text without a line feed is shown and flagged", "abc",
     "+----------+\n|abc       | [no line feed]\n"},
    {"the printer wraps a line longer than the paper", "abcdefghijkl\n",
     "+----------+\n|abcdefghij|\n|kl        |\n"},
    {"commands it does not know are shown, their arguments as unknown bytes", test_bytes::hex("1B 74 10 07") + "x\n",
     "[unknown command 1B 74]\n[unknown byte 10]\n[unknown byte 07]\n+----------+\n|x         |\n"},
    {"a stream cut short inside a command", test_bytes::hex("1B 61"), "[incomplete command at the end]\n"},
    {"a full cut, and a new slip after it", test_bytes::hex("1D 56 00") + "x\n",
     "+----------+\n+~~~~~~~~~~+ [cut]\n+----------+\n|x         |\n"},
};

TEST(ReceiptViewTest, ShowsOddStreamsAsTheyAre) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> bytes(c.bytes.begin(), c.bytes.end());
    EXPECT_EQ(receipt_view::render(bytes, 10), c.paper);
  }
}

}  // namespace
}  // namespace quorvia
