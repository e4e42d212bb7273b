#pragma once

// Text that a person enters beside a plan: a family's name and notes, a file
// or folder name taken as a name, the planner's and firm's names on a
// report's cover. It is kept as UTF-8 and shown in lists, pages and covers,
// and a name goes into the record files and onto the printed page, so it
// must be well-formed UTF-8 whose characters code page 437 has, and a name
// one line of print. The one statement of the rule, used wherever such text
// enters: the server, the workspace, zorweb import and zorplan.

#include <stdexcept>
#include <string>
#include <string_view>

namespace zor {

// Well-formed UTF-8: shortest forms only, no surrogates, nothing past
// U+10FFFF (what the JSON writer takes).
bool is_utf8(std::string_view text);

// The text without a UTF-8 byte order mark in front.
std::string_view without_byte_order_mark(std::string_view text);

enum class EnteredText {
  name,   // one line: no control character at all
  notes,  // lines: tabs and line ends, but no other control character
};

// Text that cannot be kept: the field it was entered for ("name", "notes",
// "--planner") and the reason. what() gives "FIELD: REASON".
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

// Why the text cannot be kept as `kind`; empty when it can. The reason names
// the kind of text: "the name is not UTF-8 (byte 0xE9 at byte 4)", "the name
// holds the control character U+0009", "the notes hold the control character
// U+0000", "the name holds \"€\" (U+20AC), which the record files' code page
// 437 does not have".
std::string entered_text_refusal(std::string_view text, EnteredText kind);

// Throws EnteredTextError naming `field` when the text cannot be kept.
void check_entered_text(const std::string& field, std::string_view text, EnteredText kind);

}  // namespace zor
