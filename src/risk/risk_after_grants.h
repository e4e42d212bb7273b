#pragma once

// The risk simulation after the expected grants: each school year's
// expected Pell Grant (the "after expected grants" reading's, of its last
// round) is received in the calendar years that pay the school year, so
// every path pays its costs less the grant, and the deposit solved for the
// target chance is the one needed when the grant pays part of each year.
// With no volatility every path is the model's own run, and the deposit is
// the reading's level deposit.

#include <string>

#include "base/calendar_date.h"
#include "input/plan.h"
#include "planning/aid_estimate.h"
#include "risk/risk_report.h"

namespace zor::risk {

struct AfterGrantsRisk {
  planning::AfterGrants aid;  // the deterministic reading the grants come from
  RiskReport report;          // on aid.plan_with_grants
};

// The plan resolved and checked; the settings' saving years are those the
// reading keeps the deposits to.
AfterGrantsRisk run_risk_after_grants(const planning::AidFinances& finances, const Plan& plan,
                                      const CalendarDate& today, const RiskSettings& settings);

// The report, then the same after the expected grants, labelled an
// estimate: text, and JSON with the second under "after_expected_grants".
std::string risk_text_with_aid(const RiskReport& report, const AfterGrantsRisk& after, const std::string& plan_name);
std::string risk_json_with_aid(const RiskReport& report, const AfterGrantsRisk& after);

}  // namespace zor::risk
