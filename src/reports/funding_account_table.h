#pragma once

#include "model/simulation.h"
#include "reports/report_pass.h"

namespace zor {

// The educational funding account table of child c, printed row by row as
// the funding account simulation runs: the rows, the transfer lines of the
// rollover to the next child, the final step of the alternatives and the
// assumption lines; ends with a page break.
void funding_account_table(ReportContext& context, int c);

// The heading of the table: the title line, and in full form the column
// captions (line counter 9); title-only when the title-only flag is set
// (one blank line, line counter 2).
void funding_account_heading(ReportContext& context, int c);

// The table as the listener of the simulation: prints each year's row and
// each transfer line, and ends the page where the table says.
class FundingAccountTable : public SimulationListener {
 public:
  FundingAccountTable(ReportContext& context, int c) : context_(context), child_(c) {}

  void year_row(const YearRow& row) override;
  void year_end(int child, std::int16_t plan_year) override;
  void before_transfer(int child, TransferKind kind) override;
  void transfer(const TransferLine& line) override;

 private:
  ReportContext& context_;
  int child_;
};

}  // namespace zor
