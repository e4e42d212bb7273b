#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "print/printer_output.h"
#include "reports/report_pass.h"

namespace zor {

// The educational cash flow summary of the copy, printed in the steps of the
// copy's model (copy_run.h): one column per reported child, one row per
// calendar year of the family plan span, the TOTAL and COSTS rows and the
// footnote; ends with a page break.
class CashFlowSummaryPrinter {
 public:
  explicit CashFlowSummaryPrinter(ReportContext& context) : context_(context) {}

  // The heading; the rows' group of five starts.
  void start();
  // Row r: its year; the figure of its k-th child c (k from 0), each left
  // open for the next; the row total, the group of five and the page test.
  void row_start(std::int16_t r);
  void figure(std::int16_t r, int k, int c);
  void row_end(std::int16_t r);
  // The TOTAL row, one child's total after the other, then the grand total;
  // the COSTS row the same way; then the footnote and the page break. Each
  // row is one print statement, open while the model adds its totals up.
  void totals_start();
  void child_total(int k, int c);
  void cash_flow_total();
  void child_costs(int k, int c);
  void costs_total();

 private:
  // One child's figure of the open TOTAL or COSTS row, and its end.
  void child_item(int k, float value);
  void end_totals_row(float grand_total);

  ReportContext& context_;
  std::array<int, 8> columns_{};
  std::optional<Statement> line_;
};

// The column of the k-th reported child's name (k from 1) when `count`
// children are reported; its figures start two columns further left.
// Index 0 is unused.
std::array<int, 8> summary_columns(int count);

// The five heading lines of the summary (line counter 5).
void cash_flow_summary_heading(ReportContext& context);

}  // namespace zor
