#pragma once

#include <cstdint>
#include <string_view>

#include "input/input_files.h"
#include "model/child_plan_tables.h"
#include "model/future_costs.h"

namespace zor {

struct ProjectionContext {
  std::int16_t current_year = 0;
  char fall_spring = 'Y';   // 'Y' or 'N'
};

// Projects child c (1..7) from its funding record and children record:
// school years, costs, gifts/grants, earnings, deposits, totals and the
// family plan span. Refuses (RunError naming the child and the cause) a plan
// that the tables cannot hold: a plan running beyond plan year 51, a family
// plan span whose summary rows run beyond it, a growth or inflation rate of
// -100 % or less, and a number that does not fit where it is stored
// ("Overflow").
void project_child(ChildPlanTables& tables, int c, const FundingRecord& funding,
                   std::string_view children_record, const ProjectionContext& context);

// What the child's trust assets yield each year: trust assets x trust
// after-tax yield / 100, in double (the report preparation adds it to the
// student account deposits; the funding account table prints it stored).
inline double trust_yield_of(const ChildPlan& child) {
  return static_cast<double>(child.trust_assets) * child.trust_yield / 100;
}

// Report preparation, once per copy after the last child: settles the
// rollover choices and adds the trust yield to the student account deposits
// of children 1 to tables.number_of_children.
// (The caller sets the page number to 1 and the current child to 1.)
void prepare_report(ChildPlanTables& tables);

// The plan years whose future costs the projection priced for a child, as
// the projection and the report preparation leave its entries (before the
// report-pass adjustments, which lower the first school year under
// Fall/Spring "N" and take the years until school off the school years).
PricedYears priced_years(const ChildPlan& child, char fall_spring);

// The two report-pass adjustments, made at the start of child c's report
// (before its cost projection table's pre-school rows and school rows
// respectively); the simulation, the alternatives and the narrative use the
// adjusted values.
//
// With the Fall/Spring adjustment "N" the first school year is lowered by 1,
// not below 1.
void adjust_first_school_year(ChildPlanTables& tables, int c, char fall_spring);
// The school years lose the years until school that the projection added to
// them to read enough deposits.
void take_off_years_until_school(ChildPlanTables& tables, int c);

}  // namespace zor
