#pragma once

#include "reports/report_pass.h"

namespace zor {

// The one-page funding analysis narrative of child c, printed in the steps
// of the copy's model (copy_run.h): the title, the expense projection and
// the present funding analysis up to the student earnings; then, once the
// model has made the gifts adjustment and the contributions, the lines from
// the gifts/grants to the planned parental contributions; then, once the
// combined balance is known, the net growth, the shortage or surplus and,
// for a shortage, the three alternatives; ends with a page break.
void narrative_opening(ReportContext& context, int c);
void narrative_funding_lines(ReportContext& context, int c);
void narrative_closing(ReportContext& context, int c);

// The title block of the narrative (line counter 3).
void funding_analysis_title(ReportContext& context, int c);

}  // namespace zor
