#pragma once

#include <array>

#include "reports/report_pass.h"

namespace zor {

// The educational cash flow summary of the copy: one column per reported
// child, one row per calendar year of the family plan span, the TOTAL and
// COSTS rows and the footnote; ends with a page break.
void cash_flow_summary(ReportContext& context);

// The column of the k-th reported child's name (k from 1) when `count`
// children are reported; its figures start two columns further left.
// Index 0 is unused.
std::array<int, 8> summary_columns(int count);

// The five heading lines of the summary (line counter 5). Recounts the
// reported children and cuts each child name to seven characters in place.
void cash_flow_summary_heading(ReportContext& context);

}  // namespace zor
