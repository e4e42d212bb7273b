#pragma once

#include <cstdint>

#include "model/child_plan_tables.h"

namespace zor {

// The yearly accumulation for child c and plan year y: the shortage
// discounted at the parental and at the student rate.
void accumulate_alternatives(ChildPlanTables& tables, int c, std::int16_t plan_year);

// The final step for child c: the annuity factor and the two annual
// deposits that offset the shortages; the deposit span stays with the child.
void alternatives_final_step(ChildPlanTables& tables, int c);

}  // namespace zor
