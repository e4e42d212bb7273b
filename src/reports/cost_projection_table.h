#pragma once

#include "reports/report_pass.h"

namespace zor {

// The educational cost projection table of child c: the report-pass
// adjustments of the child's first school year and school years, the
// pre-school and school rows, the TOTAL row and the assumption lines; ends
// with a page break.
void cost_projection_table(ReportContext& context, int c);

// The heading of the table: the title line, and in full form the column
// captions (line counter 9); title-only when the title-only flag is set
// (line counter 2).
void cost_projection_heading(ReportContext& context, int c);

}  // namespace zor
