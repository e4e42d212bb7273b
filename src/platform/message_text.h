#pragma once

// Messages for the terminal. A message may carry bytes from outside the
// program (a child's name from the plan, a file name from the command line);
// none of them may reach the terminal as a control code.

#include <string>
#include <string_view>

namespace zor {

// The text with every control byte shown as \xHH: the bytes below 32, 127,
// the control codes 128 to 159 written in UTF-8, and every byte of 128 or
// above that is not part of a well-formed UTF-8 character (a code page 437
// letter of a plan, for one). A backslash is shown as \\, so that the
// escaped form cannot be mistaken for the bytes themselves. Everything
// else, UTF-8 letters included, stands as it is.
std::string escape_control_bytes(std::string_view text);

}  // namespace zor
