#pragma once

#include <string_view>

#include "input/input_files.h"
#include "model/child_plan_tables.h"

namespace zor {

struct ProjectionContext {
  std::int16_t current_year = 0;
  char fall_spring = 'Y';   // 'Y' or 'N'
};

// Projects child c (1..7) from its funding record and children record:
// school years, costs, gifts/grants, earnings, deposits, totals and the
// family plan span. Refuses (RunError naming the child) a plan that the
// tables cannot hold.
void project_child(ChildPlanTables& tables, int c, const FundingRecord& funding,
                   std::string_view children_record, const ProjectionContext& context);

// Report preparation, once per copy after the last child: settles the
// rollover choices and adds the trust yield to the student account deposits.
// (The caller sets the page number to 1 and the current child to 1.)
void prepare_report(ChildPlanTables& tables);

}  // namespace zor
