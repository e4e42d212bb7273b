#include "reports/report_pass.h"

#include "reports/cash_flow_summary.h"
#include "reports/cost_projection_table.h"
#include "reports/funding_account_table.h"
#include "reports/funding_analysis_narrative.h"

namespace zor {

void run_report_pass(ReportContext& context) {
  const std::int16_t report_child_count = context.tables.number_of_children;
  while (context.current_child <= report_child_count) {
    const int c = context.current_child;
    if (context.tables.child[c].report_flag == 'Y') {
      cost_projection_table(context, c);
      funding_account_table(context, c);
      funding_analysis_narrative(context, c);
    }
    ++context.current_child;
  }
  cash_flow_summary(context);
}

}  // namespace zor
