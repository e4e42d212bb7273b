#include "textcodes/entered_text.h"

#include <cstdio>

#include "textcodes/cp437.h"

namespace zor {

namespace {

std::string hex_byte(unsigned char byte) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(byte));
  return text;
}

// The byte (from 1) where the text stops being UTF-8: the first byte whose
// prefix is not valid. decode_utf8 says only whether the whole text is.
std::size_t first_bad_byte(std::string_view text) {
  std::size_t good = 0;
  for (std::size_t end = 1; end <= text.size(); ++end) {
    if (tools::decode_utf8(text.substr(good, end - good))) good = end;
    else if (end - good >= 4) break;
  }
  return good + 1;
}

}  // namespace

std::string entered_text_refusal(std::string_view text, EnteredText kind) {
  const auto characters = tools::decode_utf8(text);
  if (!characters) {
    const std::size_t at = first_bad_byte(text);
    return "the text is not UTF-8 (byte " + hex_byte(static_cast<unsigned char>(text[at - 1])) + " at byte " +
           std::to_string(at) + ")";
  }
  for (const char32_t c : *characters) {
    const bool control = c < 0x20 || (c >= 0x7F && c < 0xA0);
    const bool line_end = c == '\t' || c == '\n' || c == '\r';
    if (control && (kind == EnteredText::name || !line_end)) {
      char code[16];
      std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
      return std::string("the text holds the control character ") + code;
    }
  }
  return {};
}

void check_entered_text(const std::string& field, std::string_view text, EnteredText kind) {
  if (std::string reason = entered_text_refusal(text, kind); !reason.empty()) {
    throw EnteredTextError(field, std::move(reason));
  }
}

}  // namespace zor
