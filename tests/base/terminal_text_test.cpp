#include "base/terminal_text.h"

#include <gtest/gtest.h>

#include <string>

namespace zor {
namespace {

TEST(TerminalText, ControlCharactersAreShownNeverSent) {
  const struct {
    std::string text, shown;
  } cases[] = {
      {"zor.mst: cannot create: Permission denied", "zor.mst: cannot create: Permission denied"},
      // A child's name that would clear the screen and set the window title.
      {"IVO\x1b[2J\x1b]0;owned\x07", "IVO\\u001B[2J\\u001B]0;owned\\u0007"},
      {std::string("a\0b", 3), "a\\u0000b"},
      {"tab\tline\nreturn\rdelete\x7f", "tab\\u0009line\\u000Areturn\\u000Ddelete\\u007F"},
      // The control codes 128 to 159 written in UTF-8 (the one-byte CSI,
      // the first and the last of them); the no-break space after them
      // stands.
      {"\xc2\x9b" "2J", "\\u009B2J"},
      {"\xc2\x80|\xc2\x9f|\xc2\xa0", "\\u0080|\\u009F|\xc2\xa0"},
      // Direction embeddings, overrides and isolates, which would make the
      // rest of the line read backwards; the characters beside them stand.
      {"x\u202Ey", "x\\u202Ey"},
      {"\u2029\u202A\u202E\u202F", "\u2029\\u202A\\u202E\u202F"},
      {"\u2065\u2066\u2069\u206A", "\u2065\\u2066\\u2069\u206A"},
      // UTF-8 text stands as it is: letters, signs, an emoji, a backslash.
      {"Jos\xc3\xa9 Zo\xc3\xab \xe2\x82\xac \xe2\x86\x92 \xf0\x9f\x99\x82", "Jos\xc3\xa9 Zo\xc3\xab \xe2\x82\xac \xe2\x86\x92 \xf0\x9f\x99\x82"},
      {"C:\\x1b \\u001B", "C:\\x1b \\u001B"},
      // A byte that is no part of UTF-8 text is a code page 437 character,
      // as in a plan's record files: a name's letters, a raw CSI byte (the
      // cent sign), the no-break space of byte 255.
      {"Jos\x82", "Jos\u00e9"},
      {"\x8e" "ZOE", "\u00c4ZOE"},
      {"\x9b" "2J", "\u00a2" "2J"},
      {"bad \xff end", "bad \u00a0 end"},
      // Broken UTF-8 is shown byte by byte so: a cut sequence, overlong
      // forms (of a slash, of the zero byte), a surrogate, a code point
      // beyond U+10FFFF.
      {"\xc3", "\u251c"},
      {"end\xe2\x82", "end\u0393\u00e9"},
      {"\xc0\xaf", "\u2514\u00bb"},
      {"\xc0\x80", "\u2514\u00c7"},
      {"\xed\xa0\x80", "\u03c6\u00e1\u00c7"},
      {"\xf4\x90\x80\x80", "\u2320\u00c9\u00c7\u00c7"},
  };
  for (const auto& c : cases) EXPECT_EQ(terminal_text(c.text), c.shown) << c.shown;
}

// True when `text` is well-formed UTF-8 without a control character or a
// direction override.
bool safe_for_a_terminal(const std::string& text) {
  for (std::size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xc2 && lead <= 0xdf ? 2 : lead >= 0xe0 && lead <= 0xef ? 3
                                              : lead >= 0xf0 && lead <= 0xf4 ? 4
                                                                             : 0;
    if (length == 0 || at + length > text.size()) return false;
    char32_t c = length == 1 ? lead : lead & (0x7f >> length);
    for (std::size_t i = 1; i < length; ++i) {
      const auto next = static_cast<unsigned char>(text[at + i]);
      if ((next & 0xc0) != 0x80) return false;
      c = (c << 6) | (next & 0x3f);
    }
    static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kLeast[length] || (c >= 0xd800 && c <= 0xdfff) || c > 0x10ffff) return false;
    if (c < 0x20 || (c >= 0x7f && c <= 0x9f) || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069)) {
      return false;
    }
    at += length;
  }
  return true;
}

// Whatever the bytes, what is shown is well-formed UTF-8 that holds no
// control character: every pair of bytes, and every byte after the lead
// bytes of the controls and overrides.
// Each line of a text on its own: its line feeds stand, a control
// character inside a line does not, and the last line is ended.
TEST(TerminalText, ALinesTextKeepsItsLineFeedsOnly) {
  EXPECT_EQ(terminal_lines("Mira\nOskar\n"), "Mira\nOskar\n");
  EXPECT_EQ(terminal_lines("Mira\x1b[2J\nOskar"), "Mira\\u001B[2J\nOskar\n");
  EXPECT_EQ(terminal_lines("a\r\n\nb\n"), "a\\u000D\n\nb\n");
  EXPECT_EQ(terminal_lines(""), "");
}

TEST(TerminalText, NoBytesReachTheTerminalAsAControl) {
  for (int first = 0; first < 256; ++first) {
    for (int second = 0; second < 256; ++second) {
      const std::string text{static_cast<char>(first), static_cast<char>(second)};
      ASSERT_TRUE(safe_for_a_terminal(terminal_text(text))) << first << " " << second;
      for (const char* lead : {"\xe2\x80", "\xe2\x81", "\xf0\x9f\x99"}) {
        const std::string longer = std::string(lead) + text;
        ASSERT_TRUE(safe_for_a_terminal(terminal_text(longer))) << lead << " " << first << " " << second;
      }
    }
  }
}

}  // namespace
}  // namespace zor
