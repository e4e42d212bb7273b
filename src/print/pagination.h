#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "print/printer_channel.h"

namespace zor {

// The escape key found at a report page break: unwinds whatever is printing
// to the driver's end step. Caught only by the driver.
class EscapePressed {};

// The shared printing state of the report Parts.
struct Pagination {
  std::int16_t line_counter = 0;
  std::int16_t page_length = 47;
  char page_numbering = 0;          // 'Y' fills pages and prints footers
  std::int16_t page_number = 1;
  std::int16_t row_group_counter = 1;
  bool title_only = false;
  bool operator==(const Pagination&) const = default;
};

// The escape check: takes one key if one is waiting (never waits) and tells
// whether it was the escape key, the one-character text of code 27. Any
// other key is taken and dropped.
bool escape_key_pressed(Keyboard& keyboard);

// The callers' page test after a printed table row: the page is full when
// the page length is less than or equal to the line counter.
inline bool page_is_full(const Pagination& pagination) {
  return pagination.page_length <= pagination.line_counter;
}

// The page-break routine: fill lines and footer when page numbering is 'Y',
// the form feed, then the escape check. Throws EscapePressed when the key
// taken from the keyboard is the escape key; leaves the line counter as it
// found it.
void page_break(PrinterChannel& printer, Pagination& pagination, Keyboard& keyboard);

}  // namespace zor
