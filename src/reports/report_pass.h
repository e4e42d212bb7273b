#pragma once

#include <cstdint>
#include <string>

#include "model/child_plan_tables.h"
#include "platform/platform.h"
#include "print/printer_output.h"

namespace zor {

// What the report Parts share during one copy's report pass.
struct ReportContext {
  PrinterChannel& printer;
  Pagination& pagination;
  Keyboard& keyboard;
  ChildPlanTables& tables;
  std::string date_text;       // e.g. "MAR-05-2026"
  char fall_spring = 'Y';      // 'Y' or 'N'
  std::int16_t current_child = 1;
};

inline constexpr const char* kHeadingIndent = "          ";  // ten blanks

// The report pass of one copy: every reported child's three blocks, then the
// cash flow summary. Throws EscapePressed from a page break.
void run_report_pass(ReportContext& context);

}  // namespace zor
