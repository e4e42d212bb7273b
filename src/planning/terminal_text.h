#pragma once

// The planning layer's name for the one way to show outside text on a
// terminal (base/terminal_text.h), kept for the zorplan commands that call it.
#include "base/terminal_text.h"

namespace zor::planning {
using zor::terminal_text;
}  // namespace zor::planning
