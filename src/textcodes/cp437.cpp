#include "textcodes/cp437.h"

#include "base/code_page_437.h"

namespace zor::tools {

// The code page's table is the base layer's (base/code_page_437.h), which
// every program's messages use too.
char32_t cp437_character(unsigned char byte) { return code_page_437_character(byte); }

std::optional<unsigned char> cp437_byte(char32_t character) {
  // ASCII stands for itself, so only the upper 128 bytes need a search.
  if (character < 128) return static_cast<unsigned char>(character);
  for (unsigned byte = 128; byte < 256; ++byte) {
    if (code_page_437_character(static_cast<unsigned char>(byte)) == character) return static_cast<unsigned char>(byte);
  }
  return std::nullopt;
}

// The zor:: is needed: without it the name would find this function again and recurse without end.
void append_utf8(std::string& out, char32_t character) { zor::append_utf8(out, character); }

std::optional<std::u32string> decode_utf8(std::string_view text) {
  std::u32string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    int extra = 0;
    char32_t c = 0;
    if (lead < 0x80) {
      c = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      extra = 1;
      c = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2;
      c = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3;
      c = lead & 0x07;
    } else {
      return std::nullopt;
    }
    if (i + static_cast<std::size_t>(extra) >= text.size()) return std::nullopt;
    for (int k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      c = (c << 6) | (next & 0x3F);
    }
    // Well formed only: the shortest form of a character (no overlong
    // form), no surrogate, nothing past U+10FFFF.
    constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    if (c < kLeast[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
    out += c;
    i += extra + 1;
  }
  return out;
}

}  // namespace zor::tools
