/*
 * Connects the model's calculation to the printed reports. Each entry point builds a ReportPass
 * and hands it to a model run, which calls back as figures become ready; the callbacks pass
 * straight on to the printing functions. The model therefore sets the order of the output, and the
 * printers read their figures from the tables in the context while the run is still filling them.
 * Printer position and page counters live in that context and carry over from one report to the
 * next.
 */
#include "reports/report_pass.h"

#include <stdexcept>

#include "model/copy_run.h"
#include "reports/cash_flow_summary.h"
#include "reports/cost_projection_table.h"
#include "reports/funding_account_table.h"
#include "reports/funding_analysis_narrative.h"

namespace zor {

namespace {

// The report as the listener of the copy's model: each call prints what the
// model has just computed, or the lines that come before its next step.
class ReportPass final : public CopyListener {
 public:
  // The table starts out with child 0, so simulation_starts() has to arrive before the rows for
  // later headings to name the right child.
  explicit ReportPass(ReportContext& context) : context_(context), table_(context), summary_(context) {}

  void cost_projection_starts(int c) override { cost_projection_start(context_, c); }
  void pre_school_year(int c, std::int16_t y, double g) override { pre_school_row(context_, c, y, g); }
  // The pre-school row was printed by the call before; this one closes it with the group blank and
  // the page test.
  void pre_school_year_counted(int c, std::int16_t) override { end_of_cost_row(context_, c); }
  void school_years(int c) override { school_rows(context_, c); }
  void cost_totals(int c) override { cost_projection_end(context_, c); }

  void simulation_starts(int c) override { table_.start(c); }
  void year_row(const YearRow& row) override { table_.year_row(row); }
  void year_end(int child, std::int16_t plan_year) override { table_.year_end(child, plan_year); }
  void before_transfer(int child, TransferKind kind) override { table_.before_transfer(child, kind); }
  void transfer(const TransferLine& line) override { table_.transfer(line); }
  void alternatives_computed(int c) override { table_.end(c); }

  void narrative_starts(int c) override { narrative_opening(context_, c); }
  void narrative_figures(int c) override { narrative_funding_lines(context_, c); }
  void narrative_balance(int c) override { narrative_closing(context_, c); }

  void summary_starts() override { summary_.start(); }
  void summary_row_starts(std::int16_t r) override { summary_.row_start(r); }
  void summary_figure(std::int16_t r, int k, int c) override { summary_.figure(r, k, c); }
  void summary_row_ends(std::int16_t r) override { summary_.row_end(r); }
  void summary_totals_start() override { summary_.totals_start(); }
  void summary_child_total(int k, int c) override { summary_.child_total(k, c); }
  void summary_cash_flow_total() override { summary_.cash_flow_total(); }
  void summary_child_costs(int k, int c) override { summary_.child_costs(k, c); }
  void summary_costs_total() override { summary_.costs_total(); }

 private:
  // Held by reference and shared with both members below, so the context must outlive the pass and
  // a page break made by one is seen by the others.
  ReportContext& context_;
  FundingAccountTable table_;
  CashFlowSummaryPrinter summary_;
};

void check_same_tables(const ChildPlanTables& tables, const ReportContext& context) {
  // Compares addresses, not contents, so even an equal copy is refused. The model writes to one
  // argument and the printers read from the other; with two objects the report would show figures
  // the run had not computed. The check comes before anything is printed.
  if (&tables != &context.tables) throw std::logic_error("the report prints other tables than the model computes");
}

}  // namespace

void run_report_pass(ChildPlanTables& tables, ReportContext& context) {
  check_same_tables(tables, context);
  ReportPass report(context);
  // The model gets the same Fall/Spring choice that the printers read from the context, so the
  // years computed and the rows printed follow one rule.
  run_copy(tables, context.fall_spring, report);
}

void report_cost_projection(ChildPlanTables& tables, ReportContext& context, int c) {
  check_same_tables(tables, context);
  ReportPass report(context);
  run_cost_projection(tables, c, context.fall_spring, report);
}

void report_funding_account_table(ChildPlanTables& tables, ReportContext& context, int c) {
  check_same_tables(tables, context);
  ReportPass report(context);
  run_funding_accounts(tables, c, context.fall_spring, report);
}

void report_funding_analysis(ChildPlanTables& tables, ReportContext& context, int c) {
  check_same_tables(tables, context);
  ReportPass report(context);
  run_funding_analysis(tables, c, report);
}

void report_cash_flow_summary(ChildPlanTables& tables, ReportContext& context) {
  check_same_tables(tables, context);
  ReportPass report(context);
  run_cash_flow_summary(tables, context.fall_spring, report);
}

}  // namespace zor
