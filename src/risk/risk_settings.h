#pragma once

// The risk settings that a plan document gives: its [risk] table over the
// built-in defaults, and each child's glide paths from its [children.risk]
// table over the [risk] table's. A scenario's own risk settings go through
// the same call, overlaid on the plan's (planfile's overlaid).

#include <vector>

#include "planfile/plan_document.h"
#include "risk/risk_report.h"

namespace zor::risk {

// `children[k]` is child k + 1's glide path as its [children.risk] table
// gives it. Refuses (std::invalid_argument) more than 7 children.
RiskSettings risk_settings_of(const PlanRiskSettings& risk, const std::vector<PlanGlidePath>& children);
RiskSettings risk_settings_of(const PlanDocument& document);

// A child's two glide paths: the parental account's, and the student
// account's (whose keys left out take the parental account's).
GlidePath parental_glide_path(const PlanGlidePath& path);
GlidePath student_glide_path(const PlanGlidePath& path);

}  // namespace zor::risk
