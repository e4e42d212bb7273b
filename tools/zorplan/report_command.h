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

#include <iosfwd>

#include "zorplan/command_options.h"

namespace zor::tools {

// Exit status: 0 when every PDF was written; otherwise the number of plans
// that failed, at most 125; 2 for a bad command line (before any plan is
// read; no PDF is written).
int report_command(const ReportCommandOptions& options, std::ostream& err);

}  // namespace zor::tools
