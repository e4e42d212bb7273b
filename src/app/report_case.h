#pragma once

// The exact report of a plan as a use case: the report program's own run
// in memory (driver/report_in_memory.h) on the plan's three record files,
// as zorrep prints it in a folder that holds only those files, with no keys
// pressed and no main program; its answer is the printer's bytes, the
// pages a line printer gives of them (pages/printed_pages.h) as text, and
// the same pages as zorprint's PDF. The workbench's reports reach the
// report program only through here.

#include <string>
#include <string_view>
#include <vector>

#include "app/named_settings.h"
#include "base/calendar_date.h"
#include "input/plan.h"

namespace zor::app {

extern const std::vector<std::string> kPaperNames;  // letter, a4

// `date` (default `today`: the report's current date) and `paper` (letter
// or a4; default letter), the sheets of the PDF.
struct ReportRequest {
  CalendarDate date;
  std::string paper = "letter";
};
ReportRequest report_request(const NamedSettings& settings, const CalendarDate& today);

struct ExactReport {
  std::string printer_bytes;  // what zorrep sends to the printer
  bool refused = false;       // the run ended on a run-time error ...
  std::string refusal;        // ... with this message (zorrep's exit status 255)

  // The pages on Letter sheets, each as text.
  std::vector<std::string> page_texts() const;
  // The pages as zorprint renders them on the paper named.
  std::string pdf(const std::string& paper) const;
};

ExactReport exact_report(const PlanFiles& files, const ReportRequest& request);

// The printer stream as the pages a line printer gives on Letter sheets
// (pages/printed_pages.h: overstrikes, form feeds, a page longer than the
// sheet cut where it ends), each page as text (pages/page_text.h); the same
// pages as zorprint's PDF on Letter paper.
std::vector<std::string> printed_page_texts(std::string_view stream);

// The printer stream's pages as zorprint renders them, on paper "letter" or
// "a4" (any other name is Letter).
std::string printed_pages_pdf(std::string_view stream, const std::string& paper);

}  // namespace zor::app
