#pragma once

// The report run driver: the whole control flow of one report run, from the
// master record to the start of the main program. The steps that other
// subsystems carry out (projection, report preparation, report pass,
// background documents, clearing the tables between copies) are reached
// through RunSteps, so that the driver's own behaviour can be run with
// stand-ins.

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

#include "background/background_documents.h"
#include "input/input_files.h"
#include "model/child_plan_tables.h"
#include "model/projection.h"
#include "platform/platform.h"
#include "reports/report_pass.h"

namespace zor {

struct RunSteps {
  std::function<void(ChildPlanTables&, int, const FundingRecord&, std::string_view, const ProjectionContext&)>
      project_child;
  std::function<void(ChildPlanTables&)> prepare_report;
  std::function<void(ChildPlanTables&, ReportContext&)> run_report_pass;
  std::function<void(BackgroundContext&)> print_background_documents;
  std::function<void(ChildPlanTables&)> clear_for_next_copy;
  // True when the steps compute a copy from its children and funding
  // records alone, so that a further copy reading the same records prints
  // the same bytes: it is then printed again from a record of the earlier
  // one instead of being computed.
  bool copies_repeat_alike = false;
};

// The steps of the real program (default_run_steps.cpp).
RunSteps default_run_steps();

inline constexpr const char* kStatusLine = "Processing Education Funding Analysis";
inline constexpr int kStatusRow = 8;
inline constexpr int kStatusColumn = 22;
inline constexpr std::int16_t kPageLength = 47;

// The date text: month abbreviation, "-", two-digit day, "-", four-digit
// year (MAR-05-2026).
std::string date_text(const CalendarDate& date);

// Runs the report: settings, screen, copies, final form feed, end step and
// finish step, which starts the main program. Returns when there was no main
// program to start. A run-time error propagates as RunError; the finish step
// is then not run.
void run_report(Platform& platform, const RunSteps& steps);

// Runs the report and turns a run-time error into the program's way out:
// "zorrep: <message>" on `errors` (control bytes escaped), after `on_error`
// (which delivers what the printer holds and restores the terminal). Returns
// the exit status: 0, 2 when the run was refused before it printed anything
// (the printer is one of its input files), or 255 after a run-time error.
int run_report_to_exit_status(Platform& platform, const RunSteps& steps, std::ostream& errors,
                              const std::function<void()>& on_error);

}  // namespace zor
