#pragma once

// zorplan report: the client report (clientreport/client_report.h) of each
// plan as a PDF (its options: command_table.cpp).
//
// With one PLAN, OUT is the PDF (unless OUT is a folder that exists); with
// several, OUT is a folder (made when missing) that gets NAME.pdf for each
// NAME.toml (or NAME.json, ...); plans of the same file name in different
// folders (DIR/plan.toml, as zorweb export writes them) are each named after
// their folder instead. The plans are made in parallel, one worker per core
// (--jobs N sets how many), and a terminal shows a progress line. A plan
// that cannot be read or made is reported by name on standard error and the
// others go on. Every PDF is written as zorplan writes its output files (a
// temporary file renamed over it when complete).

#include <functional>
#include <iosfwd>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "planfile/plan_document.h"
#include "zorplan/command_options.h"

namespace zor::tools {

// Exit status: 0 when every PDF was written; otherwise the number of plans
// that failed, at most 125; 2 for a bad command line (before any plan is
// read; no PDF is written).
int report_command(const ReportCommandOptions& options, std::ostream& err);

// --- the parallel writer, shared with zorweb handouts -----------------------

// One client report to write.
struct ClientReportJob {
  std::string shown;   // the plan's name in messages (as the user gave it)
  std::string target;  // the PDF's path
  // Why no PDF is made for it, found before any is written (empty: none).
  std::string refused;
  // The plan, read on a worker; it throws ClientReportLineError or any
  // std::exception when it cannot be read.
  std::function<PlanDocument()> document;
  std::string fallback_family_name;  // the cover's name when the plan has none
  // Called on the worker once the PDF is in place (may be empty).
  std::function<void()> on_written;
};

// A reading error whose message is already the whole line to print (it
// names the plan itself).
class ClientReportLineError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ClientReportRun {
  std::string program;   // the messages' prefix: "zorplan"
  std::string progress;  // the progress line's title: "zorplan report"
  std::string items;     // what the line counts: "plans"
  CalendarDate date;
  std::optional<std::string> planner;
  std::optional<std::string> firm;
  PaperName paper = PaperName::letter;
  unsigned jobs = 0;  // 0: one per core
};

// Writes every job's PDF on up to `jobs` workers, each with fonts of its
// own; a failure is one line on `err` and the others go on; a terminal
// shows a progress line. Returns how many failed.
std::size_t write_client_reports(const std::vector<ClientReportJob>& jobs, const ClientReportRun& run,
                                 std::ostream& err);

}  // namespace zor::tools
