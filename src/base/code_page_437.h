#pragma once

// The PC's code page 437: the characters that the bytes of the plan's record
// files and of the printer stream stand for. The report program itself only
// copies these bytes; the table is here so that every program can show them
// as the characters they are (a child's name in a message, a printed page),
// and read a text typed in UTF-8 into them.

#include <optional>
#include <string>
#include <string_view>

namespace zor {

// The character of a byte: bytes below 128 are ASCII (control bytes stay
// control characters), bytes 128 to 255 the code page's letters, signs and
// lines, none of them a control character.
char32_t code_page_437_character(unsigned char byte);

// The byte of a character, when the code page has it.
std::optional<unsigned char> code_page_437_byte(char32_t character);

// Appends the character written in UTF-8.
void append_utf8(std::string& out, char32_t character);
// The characters of a UTF-8 text; nothing when the text is not well-formed
// UTF-8 (an overlong form, a surrogate or a character past U+10FFFF is not).
std::optional<std::u32string> decode_utf8(std::string_view text);

}  // namespace zor
