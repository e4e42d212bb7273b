#pragma once

// The PC's code page 437: the characters that the files' and the printer's
// bytes stand for, and the UTF-8 text in which the tools show them.

#include <optional>
#include <string>
#include <string_view>

namespace zor::tools {

// The character of a byte: bytes below 128 are ASCII (control bytes stay
// control characters), bytes 128 to 255 the code page's letters and lines.
char32_t cp437_character(unsigned char byte);
// The byte of a character, when the code page has it.
std::optional<unsigned char> cp437_byte(char32_t character);

void append_utf8(std::string& out, char32_t character);
// The characters of a UTF-8 text; nothing when the text is not well-formed
// UTF-8 (an overlong form, a surrogate or a character past U+10FFFF is not).
std::optional<std::u32string> decode_utf8(std::string_view text);

}  // namespace zor::tools
