#pragma once

#include "reports/report_pass.h"

namespace zor {

// The one-page funding analysis narrative of child c: expense projection,
// present funding analysis, the combined shortage or surplus and, for a
// shortage, the three alternatives; ends with a page break. Hands the
// child's remaining balances on to the next child's narrative as its
// rollover amount.
void funding_analysis_narrative(ReportContext& context, int c);

// The title block of the narrative (line counter 3).
void funding_analysis_title(ReportContext& context, int c);

}  // namespace zor
