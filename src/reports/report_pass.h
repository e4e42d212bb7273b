#pragma once

#include <cstdint>
#include <string>

#include "model/child_plan_tables.h"
#include "platform/platform.h"
#include "print/printer_output.h"

namespace zor {

// What the report Parts share during one copy's report pass. They read the
// child plan tables and never change them: the model computes, the reports
// print.
struct ReportContext {
  PrinterChannel& printer;
  Pagination& pagination;
  Keyboard& keyboard;
  const ChildPlanTables& tables;
  std::string date_text;       // e.g. "MAR-05-2026"
  char fall_spring = 'Y';      // 'Y' or 'N'
};

inline constexpr const char* kHeadingIndent = "          ";  // ten blanks

// The report pass of one copy: the model of the copy (run_copy) with the
// report as its listener, so that every reported child's three blocks and
// then the cash flow summary are printed as the model computes them.
// `tables` are the tables the context reads. Throws EscapePressed from a
// page break.
void run_report_pass(ChildPlanTables& tables, ReportContext& context);

// One block of the pass alone, printed as its model steps compute it: child
// c's cost projection table, funding account table or funding analysis, or
// the cash flow summary.
void report_cost_projection(ChildPlanTables& tables, ReportContext& context, int c);
void report_funding_account_table(ChildPlanTables& tables, ReportContext& context, int c);
void report_funding_analysis(ChildPlanTables& tables, ReportContext& context, int c);
void report_cash_flow_summary(ChildPlanTables& tables, ReportContext& context);

}  // namespace zor
