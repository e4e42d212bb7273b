/*
 * Decides whether entered text can be kept and words the reason when it cannot. A text passes
 * three tests in order: it decodes as UTF-8, it holds no control character its kind forbids, and
 * code page 437 has its characters. The first failure ends the search, and check_entered_text
 * turns a non-empty reason into an exception.
 */
#include "textcodes/entered_text.h"

#include <cstdio>

#include "base/code_page_437.h"

namespace zor {

namespace {

std::string hex_byte(unsigned char byte) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(byte));
  return text;
}

std::string code_point(char32_t c) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
  return text;
}

// The byte (from 1) where the text stops being UTF-8: the first byte whose
// prefix is not well formed. is_utf8 says only whether the whole text is.
std::size_t first_bad_byte(std::string_view text) {
  // Length of the prefix known to be well formed. The text as a whole is not UTF-8, so this stays
  // below its size and the result indexes a real byte: "caf" followed by 0xE9 stops at 3 and gives
  // byte 4.
  std::size_t good = 0;
  for (std::size_t end = 1; end <= text.size(); ++end) {
    if (is_utf8(text.substr(good, end - good))) good = end;
    else if (end - good >= 4) break;
  }
  return good + 1;
}

}  // namespace

bool is_utf8(std::string_view text) { return decode_utf8(text).has_value(); }

std::string_view without_byte_order_mark(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  return text;
}

std::string entered_text_refusal(std::string_view text, EnteredText kind) {
  const bool name = kind == EnteredText::name;
  const std::string subject = name ? "the name" : "the notes";
  const std::string holds = name ? " holds " : " hold ";
  if (!is_utf8(text)) {
    const std::size_t at = first_bad_byte(text);
    return subject + (name ? " is" : " are") + " not UTF-8 (byte " +
           hex_byte(static_cast<unsigned char>(text[at - 1])) + " at byte " + std::to_string(at) + ")";
  }
  const std::u32string characters = decode_utf8(text).value_or(std::u32string());
  for (const char32_t c : characters) {
    // The C0 range, DEL and the C1 range U+0080 to U+009F. Testing these before the code page
    // makes U+0085 reported as a control character, not as one the page lacks.
    const bool control = c < 0x20 || (c >= 0x7F && c < 0xA0);
    const bool line_end = c == '\t' || c == '\n' || c == '\r';
    if (control && (name || !line_end)) {
      return subject + holds + "the control character " + code_point(c) + (name ? "" : " (tabs and line ends are kept)");
    }
    if (c >= 0x80 && !code_page_437_byte(c)) {
      std::string shown;
      append_utf8(shown, c);
      return subject + holds + "\"" + shown + "\" (" + code_point(c) +
             "), which the record files' code page 437 does not have";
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
