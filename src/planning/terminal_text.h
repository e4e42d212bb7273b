#pragma once

// Text shown on a terminal never holds a raw control character: a message
// may quote a plan's text, and a control byte in it (an escape byte in a
// child's name) would be taken by the terminal as a command.

#include <string>
#include <string_view>

namespace zor::planning {

// The UTF-8 text with every control character (U+0000 to U+001F, U+007F,
// U+0080 to U+009F) and every direction override (U+202A to U+202E, U+2066
// to U+2069) written as \u00XX (\u202E), and every byte that is not UTF-8
// as \xNN.
std::string terminal_text(std::string_view utf8);

}  // namespace zor::planning
