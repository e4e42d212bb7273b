#pragma once

// The client report as a use case: its request (the date, who prepared it,
// the paper and the workers), read from the named settings by one parser
// (zorplan report's options, zorweb handouts' options), and the writer of a
// batch of client reports (clientreport/client_report.h) in parallel that
// zorplan report and zorweb handouts share.

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/named_settings.h"
#include "base/calendar_date.h"
#include "planfile/plan_document.h"

namespace zor::app {

// `date` (default `today`), `planner` and `firm` (over the plan's [client]
// ones: a name as entered text takes it), `paper` (letter or a4, default
// letter) and `jobs` (the reports made at once, 1 to kMostWorkers; left
// out, 0: one per core).
struct ClientReportRequest {
  CalendarDate date;
  std::optional<std::string> planner;
  std::optional<std::string> firm;
  std::string paper = "letter";
  unsigned jobs = 0;
};
ClientReportRequest client_report_request(const NamedSettings& settings, const CalendarDate& today);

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
  ClientReportRequest request;
};

// Writes every job's PDF on up to `jobs` workers, each with fonts of its
// own; a failure is one line on `err` and the others go on; a terminal
// shows a progress line. Returns how many failed.
std::size_t write_client_reports(const std::vector<ClientReportJob>& jobs, const ClientReportRun& run,
                                 std::ostream& err);

}  // namespace zor::app
