#pragma once

// Small pieces that several report routines print the same way.

#include <cstdint>
#include <string>

#include "reports/report_pass.h"

namespace zor {

// The four digits of a calendar year: the last four characters of its
// number text.
std::string year4(std::int16_t calendar_year);

// The child's inflation rate (a fraction) as the percent the reports print.
float inflation_percent(const ChildPlan& child);

// A whole number held as a single, printed like a plain number item: its
// number text followed by one blank, as one item under the fit rule.
std::string plain_number_item(float value);

// The page-break routine on the report's printer, pagination and keyboard.
void report_page_break(ReportContext& context);

// The blank line after every fifth row of a table: when the row group
// counter is 5, a blank line, one more counted line and a new group;
// otherwise the counter moves on. Page breaks do not touch the counter.
void row_group_step(ReportContext& context);

// The page test after a row: when the line counter has reached the page
// length, the page ends and the table's heading starts the next one;
// otherwise the row's line is counted.
template <typename Heading>
void page_test_after_row(ReportContext& context, Heading&& heading) {
  if (page_is_full(context.pagination)) {
    report_page_break(context);
    heading();
  } else {
    ++context.pagination.line_counter;
  }
}

// A heading printed in its title-only form: the title-only flag is set for
// this one call and cleared after it.
template <typename Heading>
void title_only_heading(ReportContext& context, Heading&& heading) {
  context.pagination.title_only = true;
  heading();
  context.pagination.title_only = false;
}

}  // namespace zor
