/*
 * Ends a report page on the printer channel, then polls for the escape key once the page has been
 * sent.
 */
#include "print/pagination.h"

#include <string>

#include "base/stored_numbers.h"

namespace zor {
namespace {

// The page footer's first "-" stands in this column.
constexpr int kFooterColumn = 38;

}  // namespace

bool escape_key_pressed(Keyboard& keyboard) {
  const std::string key = keyboard.poll_key();
  return key.size() == 1 && key[0] == kEscapeKey;
}

void page_break(PrinterChannel& printer, Pagination& pagination, Keyboard& keyboard) {
  if (pagination.page_numbering == 'Y') {
    // Prints page_length - line_counter + 1 blank lines: a counter of 40 with length 47 gives 8, a
    // counter of 48 none.
    for (int fill = pagination.line_counter; fill <= pagination.page_length; ++fill) printer.print().end();
    printer.print().at(kFooterColumn).text("-").number(pagination.page_number).text("-").end();
    pagination.page_number = store_int16(pagination.page_number + 1.0);
  }
  // keep() adds no line end, so the next page begins on its first line.
  printer.print().form_feed().keep();

  if (escape_key_pressed(keyboard)) throw EscapePressed{};
}

}  // namespace zor
