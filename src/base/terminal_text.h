#pragma once

// Text from outside a program, as it may be shown on a terminal. A message
// may quote a child's name from the plan, a file name from the command line
// or a line of a plan file; a control character in it (an escape byte
// starting "ESC [2J") would be taken by the terminal as a command, and a
// direction override would make the rest of the line read backwards. Every
// program writes such text through this one function: zorrep's messages,
// zorplan's and zorprint's, and the planning layer's texts when a tool
// shows them.

#include <string>
#include <string_view>

namespace zor {

// The text as it is shown:
// - a well-formed UTF-8 character stands as it is, except
// - a control character (U+0000 to U+001F, U+007F, U+0080 to U+009F) and a
//   direction embedding, override or isolate (U+202A to U+202E, U+2066 to
//   U+2069), written as \u and four upper-case hex digits ("\u001B",
//   "\u202E"), as a plan file writes control characters;
// - a byte of 128 or above that is not part of a well-formed UTF-8
//   character (overlong forms, surrogates and code points above U+10FFFF
//   are not) is shown as its code page 437 character: the record files and
//   the printer stream hold code page 437 text, so the byte 0x82 of a
//   child's name shows as the "é" it stands for. None of those characters
//   is a control character.
// A backslash stands as it is. The result is UTF-8 with no control
// character but what the rules above wrote out.
std::string terminal_text(std::string_view text);

// A text of lines as it is shown: each line through terminal_text, each
// ended by a line feed (also the last, when the text has none).
std::string terminal_lines(std::string_view text);

}  // namespace zor
