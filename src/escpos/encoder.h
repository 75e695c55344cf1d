// ESC/POS encoding of a receipt: layout for the paper width, word wrap, labels and amounts on one
// line, every text reduced to printable ASCII, and a paper cut at the end. Pure functions: no I/O,
// no state.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "escpos/receipt.h"

namespace quorvia::escpos {

using Bytes = std::vector<std::uint8_t>;

// The whole byte stream for one receipt, from the printer reset to the cut.
Bytes encode(const Receipt& receipt, PaperWidth width);

// `text` reduced to printable ASCII (0x20 to 0x7E). No code page is selected on the printer, so
// only these bytes print the same everywhere: accented Latin letters of the shop's languages lose
// their accents, typographic punctuation becomes its ASCII look-alike, combining marks are
// dropped, and anything else prints as "?".
std::string plain(std::string_view text);

// Greedy word wrap of ASCII text at `width` characters. Runs of white space separate words; a word
// longer than `width` is split. Never empty: an empty or all-space text is one empty line.
std::vector<std::string> wrap(std::string_view text, std::size_t width);

// Initialise, then pulse drawer pin 2 for 50 ms on and 500 ms off. Sent on its own.
const Bytes& drawer_pulse();

}  // namespace quorvia::escpos
