/*
 * Turns a printer byte stream into a text drawing of the paper it would produce. The render loop
 * decodes one character or command at a time and passes it to a Paper, which holds the current
 * style and collects characters as cells until something prints the line. A line feed, a feed, a
 * cut, a full line or the end of the stream does that, and the framed row is then appended to the
 * output. Undecoded bytes become bracketed notes, so reading goes on after them.
 */
#include "view.h"

#include <cstdio>
#include <vector>

namespace quorvia::receipt_view {

namespace {

constexpr std::uint8_t ESC = 0x1B;
constexpr std::uint8_t GS = 0x1D;
constexpr std::uint8_t LF = 0x0A;

std::string hex(std::uint8_t byte) {
  char text[4];
  std::snprintf(text, sizeof text, "%02X", byte);
  return text;
}

struct Cell {
  char character;
  std::size_t width;  // columns taken: 2 for double-width characters
  bool bold;
  bool large;
};

// The printer's state while it reads the stream, and the paper it has produced so far.
class Paper {
 public:
  explicit Paper(std::size_t columns) : columns_(columns) {}

  // Output and the open slip are kept, so an initialise in mid-receipt continues the same slip.
  void reset() {
    align_ = 0;
    bold_ = false;
    width_factor_ = 1;
    large_ = false;
    cells_.clear();  // initialising the printer discards unprinted text
  }
  // Accepts the number or its ASCII digit: 1 and 49 ('1') both give 1, centred. A remainder above
  // 2, as from 51, falls back to left.
  void set_align(std::uint8_t n) { align_ = n % 48 <= 2 ? n % 48 : 0; }
  void set_bold(bool on) { bold_ = on; }
  void set_size(std::uint8_t n) {
    // Bits 4 to 6 hold the width minus one: 0x11 gives 2 columns per character. 0x01 keeps width 1
    // but still counts as large.
    width_factor_ = ((n >> 4) & 0x07) + 1u;
    large_ = n != 0;
  }

  void character(char c) {
    // At 48 columns, 24 double-width characters fill a line and the 25th wraps. The empty check
    // lets a character wider than the paper be placed without first printing a blank line.
    if (used() + width_factor_ > columns_ && !cells_.empty()) print_line();  // the printer wraps by itself
    // Alignment is fixed by the line's first character; a change in mid-line takes effect on the
    // next line.
    if (cells_.empty()) line_align_ = align_;
    cells_.push_back({c, width_factor_, bold_, large_});
  }

  void line_feed() { print_line(); }

  void feed(std::uint8_t lines) {
    // Pending text is printed even when the count is 0.
    if (!cells_.empty()) print_line();
    for (std::uint8_t i = 0; i < lines; ++i) paper_line(std::string(columns_, ' '), " [feed]");
  }

  void cut(bool partial) {
    if (!cells_.empty()) print_line();
    top_of_slip();
    out_ += "+" + std::string(columns_, '~') + "+" + (partial ? " [partial cut]" : " [cut]") + "\n";
    slip_started_ = false;
  }

  // Written at once, so a note that arrives in mid-line appears above the text still waiting in
  // the cells.
  void note(const std::string& text) { out_ += "[" + text + "]\n"; }

  std::string finish() {
    if (!cells_.empty()) {
      print_line(" [no line feed]");
    }
    // Moves the output away, so this must be the last call on a Paper.
    return std::move(out_);
  }

 private:
  std::size_t used() const {
    std::size_t total = 0;
    for (const auto& cell : cells_) total += cell.width;
    return total;
  }

  void print_line(const char* extra_marker = "") {
    // A blank line has no cells to take its style from, so it uses the current settings. Otherwise
    // one bold or large cell marks the whole line.
    bool bold = cells_.empty() ? bold_ : false;
    bool large = cells_.empty() ? large_ : false;
    std::string text;
    for (const auto& cell : cells_) {
      text += cell.character;
      // Padding makes the text length equal the columns used, which the justification below relies
      // on.
      text.append(cell.width - 1, ' ');
      bold = bold || cell.bold;
      large = large || cell.large;
    }
    const std::size_t align = cells_.empty() ? align_ : line_align_;
    const std::size_t free = text.size() < columns_ ? columns_ - text.size() : 0;
    // Centring 5 characters on 48 columns leaves 43 free: 21 go before and 22 after.
    const std::size_t before = align == 1 ? free / 2 : align == 2 ? free : 0;
    text = std::string(before, ' ') + text + std::string(free - before, ' ');

    std::string markers;
    if (bold && large) markers = " [bold, large]";
    else if (bold) markers = " [bold]";
    else if (large) markers = " [large]";
    paper_line(text, markers + extra_marker);
    cells_.clear();
  }

  void paper_line(const std::string& text, const std::string& markers) {
    top_of_slip();
    out_ += "|" + text + "|" + markers + "\n";
  }

  void top_of_slip() {
    // The top edge is drawn lazily, so nothing follows a final cut, while two cuts in a row show
    // an empty slip.
    if (slip_started_) return;
    out_ += "+" + std::string(columns_, '-') + "+\n";
    slip_started_ = true;
  }

  const std::size_t columns_;
  std::string out_;
  bool slip_started_ = false;
  std::uint8_t align_ = 0;
  std::uint8_t line_align_ = 0;
  bool bold_ = false;
  bool large_ = false;
  std::size_t width_factor_ = 1;
  std::vector<Cell> cells_;
};

}  // namespace

std::string render(std::span<const std::uint8_t> bytes, std::size_t columns) {
  Paper paper(columns);
  std::size_t i = 0;
  // The argument bytes of a command starting at i, or false when the stream ends inside it.
  const auto has = [&](std::size_t count) {
    // The count is the offset of the last byte needed: has(2) makes bytes[i + 2] readable. Failing
    // moves i to the end, which also ends the main loop.
    if (i + count < bytes.size()) return true;
    paper.note("incomplete command at the end");
    i = bytes.size();
    return false;
  };
  while (i < bytes.size()) {
    const std::uint8_t b = bytes[i];
    if (b == LF) {
      paper.line_feed();
      ++i;
    } else if (b >= 0x20 && b <= 0x7E) {
      paper.character(static_cast<char>(b));
      ++i;
    } else if (b >= 0x80) {
      paper.character('?');  // outside ASCII, what prints depends on the printer's code page
      ++i;
    } else if (b == ESC && i + 1 < bytes.size()) {
      const std::uint8_t command = bytes[i + 1];
      if (command == '@') {
        paper.reset();
        i += 2;
      } else if (command == 'a' && has(2)) {
        paper.set_align(bytes[i + 2]);
        i += 3;
      } else if (command == 'E' && has(2)) {
        paper.set_bold(bytes[i + 2] & 1);
        i += 3;
      } else if (command == 'd' && has(2)) {
        paper.feed(bytes[i + 2]);
        i += 3;
      } else if (command == 'p' && has(4)) {
        // Only the lowest bit counts, so 0 and 48 ('0') both select pin 2. Times are in units of 2
        // ms: 25 shows as 50 ms.
        const int pin = (bytes[i + 2] & 1) ? 5 : 2;
        paper.note("drawer pulse: pin " + std::to_string(pin) + ", " + std::to_string(bytes[i + 3] * 2) + " ms on, " +
                   std::to_string(bytes[i + 4] * 2) + " ms off");
        i += 5;
      } else if (i < bytes.size()) {
        // The bounds test above keeps a known command that was cut short from being reported as
        // unknown too.
        paper.note("unknown command 1B " + hex(command));
        i += 2;
      }
    } else if (b == GS && i + 1 < bytes.size()) {
      const std::uint8_t command = bytes[i + 1];
      if (command == '!' && has(2)) {
        paper.set_size(bytes[i + 2]);
        i += 3;
      } else if (command == 'V' && has(2)) {
        const std::uint8_t mode = bytes[i + 2];
        const bool feeds_first = mode == 65 || mode == 66;  // these carry a feed amount
        // No cut is drawn when the feed amount is missing; when present, it is skipped and not
        // shown.
        if (feeds_first && !has(3)) break;
        paper.cut(mode == 1 || mode == 49 || mode == 66);
        i += feeds_first ? 4 : 3;
      } else if (i < bytes.size()) {
        paper.note("unknown command 1D " + hex(command));
        i += 2;
      }
    } else {
      paper.note("unknown byte " + hex(b));
      ++i;
    }
  }
  return paper.finish();
}

}  // namespace quorvia::receipt_view
