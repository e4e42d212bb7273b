#pragma once

// Standard input, output and error as a program finds them at its start.

namespace zor {

// Which of descriptors 0, 1 and 2 were closed (and now hold /dev/null).
struct ClosedStandardDescriptors {
  bool input = false;
  bool output = false;
  bool error = false;
};

// Opens /dev/null onto any of descriptors 0, 1 and 2 that is closed, so that
// no file the program opens later gets one of those numbers and becomes its
// keyboard, printer or screen by accident. A descriptor so filled counts as
// absent: reading it gives end of input, writing it discards. Call it first
// in main, before anything else is opened. Returns false when /dev/null
// cannot be opened (the program should then stop). `closed`, when given,
// is told which descriptors were filled.
bool fill_closed_standard_descriptors(ClosedStandardDescriptors* closed = nullptr) noexcept;

}  // namespace zor
