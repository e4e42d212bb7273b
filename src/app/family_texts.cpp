/*
 * Reads a family's name and notes, refusing what the entered-text rules or the length limits do
 * not allow. Both readers end in kept_text.
 */
#include "app/family_texts.h"

#include <algorithm>

#include "app/settings.h"
#include "textcodes/entered_text.h"

namespace zor::app {

namespace {

// Characters of well-formed UTF-8: the bytes that do not continue one.
std::size_t characters(std::string_view utf8) {
  // "é" is the bytes C3 A9: C3 masked with C0 is C0 and counts, A9 gives 80 and does not, so the
  // result is 1.
  return static_cast<std::size_t>(
      std::count_if(utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string kept_text(std::string_view setting, std::string_view text, EnteredText kind, std::size_t most) {
  if (const std::string refusal = entered_text_refusal(text, kind); !refusal.empty()) {
    throw SettingError(std::string(setting), refusal);
  }
  if (characters(text) > most) throw SettingError(std::string(setting), "at most " + std::to_string(most) + " characters");
  return std::string(text);
}

}  // namespace

std::string family_name_setting(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  // Only spaces are trimmed. For "  Lee " first is 2 and the last letter is at 4, so 4 - 2 + 1 = 3
  // characters stay; a text of blanks alone becomes empty and is refused below.
  const std::string_view name =
      first == std::string_view::npos ? std::string_view() : text.substr(first, text.find_last_not_of(' ') - first + 1);
  if (name.empty()) throw SettingError("name", "a family needs a name");
  return kept_text("name", name, EnteredText::name, kMostNameCharacters);
}

std::string family_notes_setting(std::string_view text) {
  return kept_text("notes", text, EnteredText::notes, kMostNotesCharacters);
}

}  // namespace zor::app
