#pragma once

#include <cstdint>
#include <functional>

#include "platform/platform.h"
#include "print/printer_output.h"

namespace zor {

struct BackgroundContext {
  PrinterChannel& printer;
  Pagination& pagination;     // its line counter counts document lines
  Keyboard& keyboard;
  FileSystem& files;
  Screen& screen;
  std::int16_t status_colour = 0;
  // Closes the children and funding files if they are still open.
  std::function<void()> close_child_files;
};

// Prints 0.DOC to 39.DOC; returns when the run goes on to the finish step
// (after the last document, or after the escape key).
void print_background_documents(BackgroundContext& context);

}  // namespace zor
