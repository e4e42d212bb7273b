/*
 * Runs the report program in memory on a plan's files and keeps the bytes it sends to the printer.
 * Page texts and PDF are made from those bytes afterwards, on each call, so one run can serve both
 * forms and either paper.
 */
#include "app/report_case.h"

#include "app/settings.h"
#include "base/run_error.h"
#include "driver/report_in_memory.h"
#include "pages/page_renderer.h"
#include "pages/page_text.h"
#include "pages/paper.h"

namespace zor::app {

const std::vector<std::string> kPaperNames = {"letter", "a4"};

ReportRequest report_request(const NamedSettings& settings, const CalendarDate& today) {
  ReportRequest request;
  request.date = date_in(settings, today);
  request.paper = choice_in(settings, "paper", kPaperNames, kPaperNames.front());
  return request;
}

std::vector<std::string> ExactReport::page_texts() const { return printed_page_texts(printer_bytes); }
std::string ExactReport::pdf(const std::string& paper) const { return printed_pages_pdf(printer_bytes, paper); }

ExactReport exact_report(const PlanFiles& files, const ReportRequest& request) {
  ExactReport report;
  try {
    run_report_in_memory(files, request.date, report.printer_bytes);
  } catch (const RunError& e) {
    // A run-time error becomes part of the answer, and printer_bytes is not cleared here, so
    // output written before the error stays with it. Other exceptions go on to the caller.
    report.refused = true;
    report.refusal = e.what();
  }
  return report;
}

std::vector<std::string> printed_page_texts(std::string_view stream) {
  return tools::page_texts(stream, tools::lines_per_page(tools::kLetter));
}

std::string printed_pages_pdf(std::string_view stream, const std::string& paper) {
  const tools::Paper* named = tools::paper_named(paper);
  // A name that paper_named does not know gives a null pointer, and Letter is used.
  return tools::pdf_of_stream(stream, named ? *named : tools::kLetter);
}

}  // namespace zor::app
