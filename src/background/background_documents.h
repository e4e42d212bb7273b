#pragma once

#include <cstdint>
#include <functional>
#include <string>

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

// The status line shown while the documents print.
inline constexpr const char* kBackgroundStatusLine = "Printing Background Information";

// The highest document number; documents run from 0.DOC to this one.
inline constexpr std::int16_t kLastDocumentNumber = 39;

// The document file name of a number: its digits and ".DOC" (7.DOC, 12.DOC).
std::string document_file_name(std::int16_t document_number);

// Prints 0.DOC to 39.DOC; returns when the run goes on to the finish step
// (after the last document, or after the escape key). A document that
// cannot be opened, written, deleted or read, or a printer failure, throws
// RunError with the message of the condition.
void print_background_documents(BackgroundContext& context);

}  // namespace zor
