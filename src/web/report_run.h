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

// The printer stream as the pages a line printer gives on Letter sheets
// (pages/printed_pages.h: overstrikes, form feeds, a page longer than the
// sheet cut where it ends), each page as text (pages/page_text.h); the same
// pages as zorprint's PDF on Letter paper.
std::vector<std::string> printed_page_texts(std::string_view stream);

// The printer stream's pages as zorprint renders them, on paper "letter" or
// "a4" (any other name is Letter).
std::string printed_pages_pdf(std::string_view stream, const std::string& paper);

}  // namespace zor::web
