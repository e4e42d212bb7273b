#pragma once

#include "model/simulation.h"
#include "reports/report_pass.h"

namespace zor {

// The educational funding account table, printed row by row as the funding
// account simulation runs: the heading, the rows, the transfer lines of the
// rollover to the next child, and once the alternatives are computed the
// assumption lines; ends with a page break.
class FundingAccountTable : public SimulationListener {
 public:
  // The table of child c (the one start() names, when it is not given).
  explicit FundingAccountTable(ReportContext& context, int c = 0) : context_(context), child_(c) {}

  // Child c's table starts: its heading in full.
  void start(int c);
  void year_row(const YearRow& row) override;
  void year_end(int child, std::int16_t plan_year) override;
  void before_transfer(int child, TransferKind kind) override;
  void transfer(const TransferLine& line) override;
  // The alternatives are computed: the assumption lines and the page break.
  void end(int c);

 private:
  ReportContext& context_;
  int child_ = 0;
};

// The heading of the table: the title line, and in full form the column
// captions (line counter 9); title-only when the title-only flag is set
// (one blank line, line counter 2).
void funding_account_heading(ReportContext& context, int c);

}  // namespace zor
