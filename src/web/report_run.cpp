/*
 * Runs the report on a plan's record files in memory, and separately turns a printer stream into
 * page texts or a PDF. The functions share no state; the caller carries the stream from one to the
 * next.
 */
#include "web/report_run.h"

#include "base/run_error.h"
#include "driver/report_in_memory.h"
#include "pages/page_renderer.h"
#include "pages/page_text.h"
#include "pages/paper.h"

namespace zor::web {

ExactReport run_exact_report(const PlanFiles& files, CalendarDate date) {
  ExactReport report;
  try {
    run_report_in_memory(files, date, report.printer_bytes);
  } catch (const RunError& e) {
    // Only a RunError becomes a refusal; other exceptions pass to the caller.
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
  return tools::pdf_of_stream(stream, named ? *named : tools::kLetter);
}

}  // namespace zor::web
