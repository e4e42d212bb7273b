#pragma once

#include <cstdint>

#include "reports/report_pass.h"

namespace zor {

// The educational cost projection table of child c, printed in the steps of
// the copy's model (copy_run.h): the heading; each pre-school row and,
// after the model has counted its gifts/grants, the row's end; the school
// rows (after the report-pass adjustments); the TOTAL row and the
// assumption lines, ending with a page break.
void cost_projection_start(ReportContext& context, int c);
void pre_school_row(ReportContext& context, int c, std::int16_t y, double g);
void end_of_cost_row(ReportContext& context, int c);
void school_rows(ReportContext& context, int c);
void cost_projection_end(ReportContext& context, int c);

// The heading of the table: the title line, and in full form the column
// captions (line counter 9); title-only when the title-only flag is set
// (line counter 2).
void cost_projection_heading(ReportContext& context, int c);

}  // namespace zor
