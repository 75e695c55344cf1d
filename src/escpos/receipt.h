// The receipt document that pages send: printer-independent lines, laid out by the encoder for
// the paper width of the chosen printer.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace quorvia::escpos {

// The order matters: a value's position is the byte the printer receives for justification.
enum class Align : std::uint8_t { Left = 0, Center = 1, Right = 2 };

// The order matters: characters per line are 32 + 16 × position.
enum class PaperWidth : std::uint8_t { Mm58 = 0, Mm80 = 1 };

// Characters per line of normal-size text: 32 on 58 mm paper, 48 on 80 mm.
constexpr std::size_t columns(PaperWidth width) { return 32 + 16 * static_cast<std::size_t>(width); }

struct Text {
  std::string text;
  bool bold = false;
  bool large = false;
  Align align = Align::Left;

  friend bool operator==(const Text&, const Text&) = default;
};

// A label and an amount on one line; the amount sits flush right on the label's last line.
struct Pair {
  std::string left;
  std::string right;
  bool bold = false;

  friend bool operator==(const Pair&, const Pair&) = default;
};

// A full-width line of hyphens.
struct Rule {
  friend bool operator==(const Rule&, const Rule&) = default;
};

// Blank paper, in text lines.
struct Feed {
  std::uint8_t lines = 1;

  friend bool operator==(const Feed&, const Feed&) = default;
};

using Line = std::variant<Text, Pair, Rule, Feed>;

struct Receipt {
  std::vector<Line> lines;

  friend bool operator==(const Receipt&, const Receipt&) = default;
};

}  // namespace quorvia::escpos
