// What a receipt printer would put on paper for an ESC/POS byte stream, as plain text: one text
// line per printed line, justified for the paper width, between "|" edges, with markers for what
// text cannot show.
//
//   +--------------------------------+            top of a slip
//   |Total                     400.00| [bold]     emphasised
//   |        R E C E I P T           | [large]    double size: each character takes two columns
//   |                                | [feed]     blank paper fed by ESC d
//   +~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~+ [partial cut]
//   [drawer pulse: pin 2, 50 ms on, 500 ms off]
//
// Bytes the printer would not understand are shown as "[unknown ...]" lines, so a wrong stream is
// visible rather than silently tidied up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace quorvia::receipt_view {

// `columns` is the paper's characters per line at normal size: 32 for 58 mm, 48 for 80 mm.
std::string render(std::span<const std::uint8_t> bytes, std::size_t columns);

}  // namespace quorvia::receipt_view
