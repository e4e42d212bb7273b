#pragma once

// The fan charts of a plan with the deposits that reach the target chance:
// the same market paths run once more on the plan with each child's solved
// level deposit added to its own deposits in the deposit's years, so that
// the planner sees how the balances (and the shortfalls below zero) move
// when the suggested deposits are made.

#include "input/plan.h"
#include "risk/risk_report.h"

namespace zor::risk {

// The plan with each child's deposit of `report` (solved, reachable and
// above 0) added to its deposits in the deposit's calendar years: the
// smallest level deposit from it on that each year's field of the record
// files holds with the year's own deposit (above 99,999 a total is a round
// amount); a child whose deposit no field holds is left without.
Plan plan_with_risk_deposits(const Plan& plan, const RiskReport& report);

// Runs plan_with_risk_deposits over the settings the report was run with
// (the same paths; no deposit search) and keeps its fans in the report's
// children and family. A report whose deposits were not solved is left as
// it is.
void add_fans_with_deposits(RiskReport& report, const Plan& plan, const RiskSettings& settings);

}  // namespace zor::risk
