// Byte strings written the way ESC/POS manuals write them: hex pairs and quoted text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorvia::test_bytes {

// "1B 45 01" -> the three bytes.
inline std::string hex(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    out += static_cast<char>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16));
    i += 2;
  }
  return out;
}

// Bytes as "1B 45 01 'Total' 0A": printable runs quoted, everything else in hex, so a failing
// comparison shows where the streams part.
inline std::string readable(std::string_view bytes) {
  std::string out;
  bool in_text = false;
  for (unsigned char b : bytes) {
    const bool printable = b >= 0x20 && b <= 0x7E;
    if (printable != in_text) {
      if (in_text) out += "' ";
      else out += "'";
      in_text = printable;
    }
    if (printable) {
      out += static_cast<char>(b);
    } else {
      static const char digits[] = "0123456789ABCDEF";
      out += digits[b >> 4];
      out += digits[b & 15];
      out += ' ';
    }
  }
  if (in_text) out += "'";
  return out;
}

inline std::string readable(const std::vector<std::uint8_t>& bytes) {
  return readable(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace quorvia::test_bytes
