/*
 * Checks the receipt encoder byte for byte: whole receipts through encode(), the drawer pulse, and
 * the text helpers plain() and wrap() on their own. Tables of cases drive most tests, and
 * SCOPED_TRACE names the row that failed. Byte streams are compared through readable(), so a
 * mismatch shows commands and quoted text. The expected bytes are spelled out here and not taken
 * from the encoder, so a changed command fails a test.
 */
#include "escpos/encoder.h"

#include <gtest/gtest.h>

#include "escpos/bytes.h"

namespace quorvia::escpos {
namespace {

using test_bytes::hex;
using test_bytes::readable;

// Every receipt is expected between kStart and kCut, even an empty one.
// SendsOnlyPrintableAsciiAsText counts on their lengths, 2 and 4 bytes.
const std::string kStart = hex("1B 40");
const std::string kCut = hex("1D 56 42 03");
const std::string LF = hex("0A");

std::string spaces(std::size_t n) { return std::string(n, ' '); }

// The bytes of a "text" line around its printed lines: justification and emphasis on, lines,
// then both back off.
std::string text_line(const char* align_and_bold, const std::string& printed) {
  // Fits normal-size text only: large text has size commands (1D 21) inside these, so its rows
  // spell out all their bytes. `printed` brings its own line feeds.
  return hex(align_and_bold) + printed + hex("1B 45 00 1B 61 00");
}

struct Case {
  const char* name;
  Receipt receipt;
  PaperWidth width;
  std::string expected;  // between the initialise command and the cut
};

// The rows rest on 32 columns for 58 mm paper and 48 for 80 mm, halved to 16 and 24 for large
// text. A pair fills its line: "Total" (5) + 21 spaces + "400.00" (6) = 32. A label of 25 still
// fits with one space, 25 + 1 + 6 = 32, but one of 30 would need 37, so the amount moves to a line
// of its own after 26 spaces. When a label wraps, only its last line counts: "of twenty" (9) + 15
// + "1,200.00" (8) = 32.
const Case kCases[] = {
    {"an empty receipt is only the start and the cut", {}, PaperWidth::Mm58, ""},
    {"a bold pair fills the 58 mm line exactly",
     {{Pair{"Total", "400.00", true}}},
     PaperWidth::Mm58,
     hex("1B 45 01") + "Total" + spaces(21) + "400.00" + LF + hex("1B 45 00")},
    {"a pair whose label wraps puts the amount on the label's last line",
     {{Pair{"Paracetamol 500 mg tablets, pack of twenty", "1,200.00"}}},
     PaperWidth::Mm58,
     hex("1B 45 00") + "Paracetamol 500 mg tablets, pack" + LF + "of twenty" + spaces(15) + "1,200.00" + LF +
         hex("1B 45 00")},
    {"an amount that does not fit beside the label gets its own line, flush right",
     {{Pair{"Amoxicillin 500mg capsules x21", "400.00"}}},
     PaperWidth::Mm58,
     hex("1B 45 00") + "Amoxicillin 500mg capsules x21" + LF + spaces(26) + "400.00" + LF + hex("1B 45 00")},
    {"one space between label and amount is enough",
     {{Pair{"ABCDEFGHIJKLMNOPQRSTUVWXY", "400.00"}}},
     PaperWidth::Mm58,
     hex("1B 45 00") + "ABCDEFGHIJKLMNOPQRSTUVWXY 400.00" + LF + hex("1B 45 00")},
    {"an empty label and an amount wider than the paper: an empty line, then the whole amount",
     {{Pair{"", "Grand total 1,234,567,890,123.00"}}},
     PaperWidth::Mm58,
     hex("1B 45 00") + LF + "Grand total 1,234,567,890,123.00" + LF + hex("1B 45 00")},
    {"an over-long amount is printed whole, not shortened",
     {{Pair{"Total", "NGN 1,234,567,890,123,456,789,012.00"}}},
     PaperWidth::Mm58,
     hex("1B 45 00") + "Total" + LF + "NGN 1,234,567,890,123,456,789,012.00" + LF + hex("1B 45 00")},
    {"large text on 80 mm paper wraps at 24 characters",
     {{Text{"Quorvia Pharmacy Ikeja branch receipt", false, true, Align::Center}}},
     PaperWidth::Mm80,
     hex("1B 61 01 1B 45 00 1D 21 11") + "Quorvia Pharmacy Ikeja" + LF + "branch receipt" + LF +
         hex("1D 21 00 1B 45 00 1B 61 00")},
    {"the same text at normal size wraps at 48",
     {{Text{"Quorvia Pharmacy Ikeja branch receipt", false, false, Align::Center}}},
     PaperWidth::Mm80,
     text_line("1B 61 01 1B 45 00", "Quorvia Pharmacy Ikeja branch receipt" + LF)},
    {"large text on 58 mm paper wraps at 16 characters",
     {{Text{"Quorvia Pharmacy Ikeja", true, true, Align::Right}}},
     PaperWidth::Mm58,
     hex("1B 61 02 1B 45 01 1D 21 11") + "Quorvia Pharmacy" + LF + "Ikeja" + LF + hex("1D 21 00 1B 45 00 1B 61 00")},
    {"a 70-character word prints as 32 + 32, and its last 6 start the next line",
     {{Text{std::string(64, 'A') + "BCDEFG and more"}}},
     PaperWidth::Mm58,
     text_line("1B 61 00 1B 45 00", std::string(32, 'A') + LF + std::string(32, 'A') + LF + "BCDEFG and more" + LF)},
    {"a text of only spaces prints one empty line", {{Text{"     "}}}, PaperWidth::Mm58, text_line("1B 61 00 1B 45 00", LF)},
    {"an empty text prints one empty line", {{Text{""}}}, PaperWidth::Mm80, text_line("1B 61 00 1B 45 00", LF)},
    {"accents, unknown letters and line breaks are reduced to ASCII",
     {{Text{"Caf\u00e9"}, Text{"\u00d1"}, Text{"Line one\nline two"}}},
     PaperWidth::Mm58,
     text_line("1B 61 00 1B 45 00", "Cafe" + LF) + text_line("1B 61 00 1B 45 00", "?" + LF) +
         text_line("1B 61 00 1B 45 00", "Line one?line two" + LF)},
    {"the naira sign and the multiplication sign",
     {{Pair{"Paracetamol 500 mg \u00d72", "\u20a61,000"}}},
     PaperWidth::Mm58,
     hex("1B 45 00") + "Paracetamol 500 mg x2" + spaces(5) + "N1,000" + LF + hex("1B 45 00")},
    {"feeds of 0, the default 1 and 255 lines",
     {{Feed{0}, Feed{}, Feed{255}}},
     PaperWidth::Mm58,
     hex("1B 64 00 1B 64 01 1B 64 FF")},
    {"a rule is as wide as the paper", {{Rule{}, Rule{}}}, PaperWidth::Mm80, std::string(48, '-') + LF + std::string(48, '-') + LF},
    {"a rule on 58 mm paper", {{Rule{}}}, PaperWidth::Mm58, std::string(32, '-') + LF},
};

TEST(EncodeTest, ProducesTheExactBytes) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(readable(encode(c.receipt, c.width)), readable(kStart + c.expected + kCut));
  }
}

TEST(EncodeTest, SendsOnlyPrintableAsciiAsText) {
  // Every code point from U+0000 to U+20FF in one text: whatever the page sends, the printer gets
  // nothing outside 0x20..0x7E between the commands.
  std::string text;
  for (char32_t cp = 1; cp < 0x2100; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    std::string encoded;
    // UTF-8 by hand, in one, two or three bytes: U+00D7 becomes C3 97 and U+20A6 becomes E2 82 A6.
    if (cp < 0x80) encoded = static_cast<char>(cp);
    else if (cp < 0x800) encoded = {static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F))};
    else
      encoded = {static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                 static_cast<char>(0x80 | (cp & 0x3F))};
    text += encoded;
  }
  const Bytes bytes = encode({{Text{text}}}, PaperWidth::Mm80);
  // Skips kStart (2) and the alignment and emphasis commands (6) in front, and the 6 bytes that
  // reset them plus kCut (4) at the end. The sums hold for a single normal-size text; a command
  // added to either side shifts the window.
  const std::size_t text_begin = 2 + 6, text_end = bytes.size() - 6 - 4;
  for (std::size_t i = text_begin; i < text_end; ++i) {
    // These line feeds come from wrapping: a newline in the input is printed as a question mark.
    if (bytes[i] == 0x0A) continue;
    // ASSERT stops at the first bad byte; EXPECT could report thousands.
    ASSERT_TRUE(bytes[i] >= 0x20 && bytes[i] <= 0x7E) << "byte " << int(bytes[i]) << " at " << i;
  }
}

TEST(DrawerPulseTest, IsTheSevenConstantBytes) {
  // The pulse starts with the same two bytes as a receipt but carries no cut.
  EXPECT_EQ(readable(drawer_pulse()), readable(hex("1B 40 1B 70 00 19 FA")));
}

struct PlainCase {
  const char* input;
  const char* expected;
};

// One code point does not always give one character: U+2026 becomes three dots, and combining
// marks vanish, so "e" followed by U+0301 stays "e". An unlisted code point gives one question
// mark however many bytes it takes, while the two stray bytes in the last row give one each.
const PlainCase kPlainCases[] = {
    {"Hello, World! {~}", "Hello, World! {~}"},
    {"\t|\u00a0", " | "},
    {"\u00b7\u2013\u2014\u2022\u2212", "-----"},
    {"\u00c8\u00c9\u1eb8", "EEE"},
    {"\u00d2\u00d3\u1ecc", "OOO"},
    {"\u00d7", "x"},
    {"\u00e0\u00e1\u00e2\u00e3\u00e4", "aaaaa"},
    {"\u00e8\u00e9\u00ea\u00eb\u1eb9", "eeeee"},
    {"\u00ec\u00ed\u00ee\u00ef", "iiii"},
    {"\u00f2\u00f3\u00f4\u00f5\u00f6\u1ecd", "oooooo"},
    {"\u00f9\u00fa\u00fb\u00fc", "uuuu"},
    {"\u1e62\u1e63", "Ss"},
    {"\u2018\u2019", "''"},
    {"\u201c\u201d", "\"\""},
    {"\u2026", "..."},
    {"\u20a6", "N"},
    {"e\u0301 \u0300\u036f!", "e !"},
    // Everything else is a question mark: controls, DEL, unlisted capitals, neighbours of the
    // listed ranges, other scripts, emoji, and bytes that are not UTF-8.
    {"\n\r\x01\x7f", "????"},
    {"\u00c0\u00c1\u00d1\u00df", "????"},
    {"\u00df\u00e5\u00e7\u00f7\u00f8\u00fd", "??????"},
    {"\u02ff\u0370\u1eb7\u1eba\u1e61\u1e64", "??????"},
    {"\u2017\u201a\u201e\u2023\u20a5\u20a7", "??????"},
    {"\u65e5\u672c \U0001F600", "?? ?"},
    {"\xff\xc3", "??"},
};

TEST(PlainTest, MapsEveryCodePointByTheTable) {
  for (const auto& c : kPlainCases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(plain(c.input), c.expected);
  }
}

TEST(PlainTest, KeepsAllPrintableAscii) {
  std::string ascii;
  // The loop ends when c reaches 0x7F, the largest value a signed char holds, so the bound cannot
  // be raised without a wider type.
  for (char c = 0x20; c <= 0x7E; ++c) ascii += c;
  EXPECT_EQ(plain(ascii), ascii);
}

struct WrapCase {
  const char* text;
  std::size_t width;
  std::vector<std::string> expected;
};

// Runs of blanks, tabs and newlines count as one space, and text without words still gives one
// empty line. A word longer than the width starts on a new line and is cut there, and its rest
// stays open for the next word: at width 10, "ab" stands alone, the 25 letters split into 10 + 10
// + 5, and "uvwxy" takes "z" along. Exact fits stay whole: "abcde fghij" is 11 characters, one
// line at 11 and two at 10.
const WrapCase kWrapCases[] = {
    {"", 10, {""}},
    {"     ", 10, {""}},
    {"a b c", 10, {"a b c"}},
    {"  leading,   repeated and trailing  ", 12, {"leading,", "repeated and", "trailing"}},
    {"a\tb\nc", 10, {"a b c"}},
    {"abcde fghij", 11, {"abcde fghij"}},
    {"abcde fghij", 10, {"abcde", "fghij"}},
    {"abcdefghij", 10, {"abcdefghij"}},
    {"abcdefghijklmnopqrst", 10, {"abcdefghij", "klmnopqrst"}},
    {"ab abcdefghijklmnopqrstuvwxy z", 10, {"ab", "abcdefghij", "klmnopqrst", "uvwxy z"}},
    {"abcdefghijklmnopqrstu vwxyz", 10, {"abcdefghij", "klmnopqrst", "u vwxyz"}},
};

TEST(WrapTest, WrapsGreedilyAndSplitsLongWords) {
  for (const auto& c : kWrapCases) {
    // The width is part of the trace because the same text appears at two widths.
    SCOPED_TRACE(::testing::Message() << '"' << c.text << "\" at " << c.width);
    EXPECT_EQ(wrap(c.text, c.width), c.expected);
  }
}

}  // namespace
}  // namespace quorvia::escpos
