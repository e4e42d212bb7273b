#pragma once

// Text that a person enters beside a plan: a family's name and notes, a file
// or folder name taken as a name. It is kept as UTF-8 and shown in lists,
// pages and covers, so it must be UTF-8, and a name one line of print.

#include <stdexcept>
#include <string>
#include <string_view>

namespace zor {

enum class EnteredText {
  name,   // one line: no control character at all
  notes,  // lines: tabs and line ends, but no other control character
};

// Text that cannot be kept: the field it was entered for ("name", "notes")
// and the reason. what() gives "FIELD: REASON".
class EnteredTextError : public std::runtime_error {
 public:
  EnteredTextError(std::string field, std::string reason)
      : std::runtime_error(field + ": " + reason), field_(std::move(field)), reason_(std::move(reason)) {}
  const std::string& field() const { return field_; }
  const std::string& reason() const { return reason_; }

 private:
  std::string field_;
  std::string reason_;
};

// Why the text cannot be kept as `kind`; empty when it can: "the text is not
// UTF-8 (byte 0xE9 at byte 4)", "the text holds the control character
// U+0000".
std::string entered_text_refusal(std::string_view text, EnteredText kind);

// Throws EnteredTextError naming `field` when the text cannot be kept.
void check_entered_text(const std::string& field, std::string_view text, EnteredText kind);

}  // namespace zor
