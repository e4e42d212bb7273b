#pragma once

// The exact report of a plan, run in memory: the report program's own run
// in memory (driver/report_in_memory.h) on the plan's three record files, as
// zorrep prints it in a folder that holds only those files, with no keys
// pressed and no main program. The API's reports reach it only through
// run_exact_report.

#include <string>
#include <string_view>
#include <vector>

#include "base/calendar_date.h"
#include "input/plan.h"

namespace zor::web {

struct ExactReport {
  std::string printer_bytes;  // what zorrep sends to the printer
  bool refused = false;       // the run ended on a run-time error ...
  std::string refusal;        // ... with this message (zorrep's exit status 255)
};

ExactReport run_exact_report(const PlanFiles& files, CalendarDate date);

// The printer stream as the pages a line printer gives, each page as text:
// a form feed ends a page; what follows the last one is a page only when it
// prints something. Within a page, CR LF and LF end a line; a carriage
// return alone goes back to the line's start and a backspace one column,
// so that what follows strikes over (a blank strikes nothing); a form feed
// keeps the column; past column 80 the line wraps; other control
// bytes print nothing; bytes 128 to 255 are code page 437 characters. Every
// line the paper moved past is a line (a page that ends in CR LF ends in
// "\n"); lines are joined with "\n", without trailing blanks.
std::vector<std::string> printed_page_texts(std::string_view stream);

}  // namespace zor::web
