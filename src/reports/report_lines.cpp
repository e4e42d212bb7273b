/*
 * Holds the number texts, page break and row grouping that several reports share, working on the
 * printer and counters in the context they are given.
 */
#include "reports/report_lines.h"

#include "base/stored_numbers.h"
#include "print/printer_output.h"

namespace zor {

std::string year4(std::int16_t calendar_year) {
  const std::string text = number_text(calendar_year);
  // Drops the sign position: 1998 has the number text " 1998" and gives "1998". A text of four
  // characters or fewer is returned whole.
  return text.size() > 4 ? text.substr(text.size() - 4) : text;
}

float inflation_percent(const ChildPlan& child) {
  return store_single(static_cast<double>(child.inflation_rate) * 100);
}

std::string plain_number_item(float value) { return number_text(value) + " "; }

void report_page_break(ReportContext& context) {
  page_break(context.printer, context.pagination, context.keyboard);
}

void row_group_step(ReportContext& context) {
  Pagination& pagination = context.pagination;
  if (pagination.row_group_counter == 5) {
    context.printer.print().end();
    ++pagination.line_counter;
    pagination.row_group_counter = 1;
  } else {
    ++pagination.row_group_counter;
  }
}

}  // namespace zor
