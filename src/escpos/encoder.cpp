/*
 * Turns a receipt into the bytes an ESC/POS printer takes, and holds the pulse that opens a cash
 * drawer. Each receipt line goes through a visitor that appends to one shared buffer. Text is
 * first reduced to printable ASCII by plain and only then broken by wrap, because wrap counts
 * bytes and takes each as one column. Styles set for a line are switched off again after it, so
 * lines do not depend on what was printed before them.
 */
#include "escpos/encoder.h"

#include <initializer_list>

#include "escpos/utf8.h"
#include "lib/visit.h"

namespace quorvia::escpos {

namespace {

constexpr std::uint8_t ESC = 0x1B;
constexpr std::uint8_t GS = 0x1D;
constexpr std::uint8_t LF = 0x0A;

// The braces at the call sites pick this overload, which also carries zero bytes. Brace
// initialisation refuses narrowing, so a wider run-time value needs a cast.
void put(Bytes& out, std::initializer_list<std::uint8_t> bytes) { out.insert(out.end(), bytes); }

void put(Bytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

void put_line(Bytes& out, std::string_view text) {
  put(out, text);
  out.push_back(LF);
}

std::uint8_t flag(bool on) { return on ? 1 : 0; }

void encode_text(Bytes& out, const Text& line, std::size_t cols) {
  // The numeric value of align is sent as it stands, so the enum must keep the printer's own
  // numbering.
  put(out, {ESC, 'a', static_cast<std::uint8_t>(line.align), ESC, 'E', flag(line.bold)});
  if (line.large) put(out, {GS, '!', 0x11});
  // Double-width characters take two columns each.
  const std::size_t width = line.large ? cols / 2 : cols;
  for (const auto& printed : wrap(plain(line.text), width)) put_line(out, printed);
  if (line.large) put(out, {GS, '!', 0x00});
  // encode_pair and the rule line send no alignment of their own and rely on this return to left.
  put(out, {ESC, 'E', 0, ESC, 'a', 0});
}

void encode_pair(Bytes& out, const Pair& line, std::size_t cols) {
  put(out, {ESC, 'E', flag(line.bold)});
  std::vector<std::string> lines = wrap(plain(line.left), cols);
  const std::string right = plain(line.right);
  // wrap gives at least one line even for empty text, so back() is valid. The push_back below may
  // move the strings, so last must not be used after it.
  std::string& last = lines.back();
  if (last.size() + 1 + right.size() <= cols) {
    // With 32 columns, "Total" and "N1,500" get 32 - 5 - 6 = 21 spaces between them, ending the
    // amount at the right edge.
    last += std::string(cols - last.size() - right.size(), ' ') + right;
  } else {
    // An amount wider than the paper is printed whole: a cut-off amount would mislead.
    const std::size_t padding = right.size() < cols ? cols - right.size() : 0;
    lines.push_back(std::string(padding, ' ') + right);
  }
  for (const auto& printed : lines) put_line(out, printed);
  put(out, {ESC, 'E', 0});
}

}  // namespace

Bytes encode(const Receipt& receipt, PaperWidth width) {
  const std::size_t cols = columns(width);
  Bytes out;
  put(out, {ESC, '@'});
  for (const auto& line : receipt.lines) {
    std::visit(Overloaded{
                   [&](const Text& text) { encode_text(out, text, cols); },
                   [&](const Pair& pair) { encode_pair(out, pair, cols); },
                   [&](const Rule&) { put_line(out, std::string(cols, '-')); },
                   [&](const Feed& feed) { put(out, {ESC, 'd', feed.lines}); },
               },
               line);
  }
  // Feed to the cutter plus 3 motion units, then a partial cut.
  put(out, {GS, 'V', 66, 3});
  return out;
}

namespace {

// The ASCII look-alike of one code point: "" (dropped), one character, or "...".
std::string_view ascii_for(char32_t cp) {
  if (cp >= 0x20 && cp <= 0x7E) return {};  // handled by the caller: the character itself
  switch (cp) {
    case 0x09: case 0xA0:
      return " ";
    case 0xB7: case 0x2013: case 0x2014: case 0x2022: case 0x2212:
      return "-";
    case 0xC8: case 0xC9: case 0x1EB8:
      return "E";
    case 0xD2: case 0xD3: case 0x1ECC:
      return "O";
    case 0xD7:
      return "x";
    case 0x1EB9:
      return "e";
    case 0x1ECD:
      return "o";
    case 0x1E62:
      return "S";
    case 0x1E63:
      return "s";
    case 0x2018: case 0x2019:
      return "'";
    case 0x201C: case 0x201D:
      return "\"";
    case 0x2026:
      return "...";
    case 0x20A6:
      return "N";
    default:
      break;
  }
  if (cp >= 0xE0 && cp <= 0xE4) return "a";
  if (cp >= 0xE8 && cp <= 0xEB) return "e";
  if (cp >= 0xEC && cp <= 0xEF) return "i";
  if (cp >= 0xF2 && cp <= 0xF6) return "o";
  if (cp >= 0xF9 && cp <= 0xFC) return "u";
  // Combining diacritical marks: a decomposed "e" + acute accent prints as "e".
  if (cp >= 0x300 && cp <= 0x36F) return "";
  return "?";
}

constexpr bool is_ascii_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

// Control characters other than tab, such as ESC or a newline, come out as "?", so text adds no
// printer commands. The loop has no step of its own: utf8::next moves pos.
std::string plain(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t cp = utf8::next(text, pos);
    if (cp >= 0x20 && cp <= 0x7E) {
      out += static_cast<char>(cp);
    } else {
      out += ascii_for(cp);
    }
  }
  return out;
}

std::vector<std::string> wrap(std::string_view text, std::size_t width) {
  if (width == 0) width = 1;  // a zero width would never consume a long word
  std::vector<std::string> lines;
  std::string current;
  std::size_t pos = 0;
  while (pos < text.size()) {
    while (pos < text.size() && is_ascii_space(text[pos])) ++pos;
    const std::size_t start = pos;
    while (pos < text.size() && !is_ascii_space(text[pos])) ++pos;
    std::string_view word = text.substr(start, pos - start);
    if (word.empty()) break;

    if (word.size() > width) {
      if (!current.empty()) lines.push_back(std::move(current));
      // The strict comparison leaves 1 to width characters over, never none: at width 32, a word
      // of 70 gives 32, 32 and 6, and the 6 can still share its line with the next word.
      while (word.size() > width) {
        lines.emplace_back(word.substr(0, width));
        word.remove_prefix(width);
      }
      current = std::string(word);
    } else if (current.empty()) {
      current = std::string(word);
    } else if (current.size() + 1 + word.size() <= width) {
      current += ' ';
      current += word;
    } else {
      lines.push_back(std::move(current));
      current = std::string(word);
    }
  }
  // Empty or all-blank text yields one empty line, which prints as a blank line.
  if (!current.empty() || lines.empty()) lines.push_back(std::move(current));
  return lines;
}

const Bytes& drawer_pulse() {
  // Pin 2 on for 25 × 2 ms, off for 250 × 2 ms.
  static const Bytes pulse = {ESC, '@', ESC, 'p', 0x00, 0x19, 0xFA};
  return pulse;
}

}  // namespace quorvia::escpos
