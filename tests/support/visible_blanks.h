#pragma once

#include <string>
#include <string_view>

namespace zortest {

// Expected printer text is written with "·" for each blank, as the layouts
// show it; this turns it into the bytes the printer receives.
inline std::string blanks(std::string_view shown) {
  std::string out;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (shown.compare(i, 2, "\xC2\xB7") == 0) {
      out += ' ';
      ++i;
    } else {
      out += shown[i];
    }
  }
  return out;
}

// The other way round, for readable expectations and failure messages: a
// "·" for each blank, <CR>, <LF> and <FF> for the line and page ends, every
// other control byte and every byte beyond 126 in hex (<1B>).
inline std::string shown(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto code = static_cast<unsigned char>(c);
    if (c == ' ') {
      out += "\xC2\xB7";
    } else if (c == '\r') {
      out += "<CR>";
    } else if (c == '\n') {
      out += "<LF>";
    } else if (c == '\f') {
      out += "<FF>";
    } else if (code < 32 || code > 126) {
      static constexpr char kHex[] = "0123456789ABCDEF";
      out += '<';
      out += kHex[code >> 4];
      out += kHex[code & 15];
      out += '>';
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace zortest
