#pragma once

// The risk settings that a plan document gives: its [risk] table over the
// built-in defaults, each child's glide paths from its [children.risk]
// table over the [risk] table's, and each child's saving years (which its
// default deposit window keeps within). A scenario's own risk settings
// ([scenarios.risk], [scenarios.children.risk]) are written into the
// document with the rest of the scenario (scenario_document), and then go
// through the same call.

#include <stdexcept>
#include <string>
#include <vector>

#include "planfile/plan_document.h"
#include "risk/risk_report.h"

namespace zor::risk {

// `children[k]` is child k + 1's glide path as its [children.risk] table
// gives it. Refuses (std::invalid_argument) more than 7 children.
RiskSettings risk_settings_of(const PlanRiskSettings& risk, const std::vector<PlanGlidePath>& children);
RiskSettings risk_settings_of(const PlanDocument& document);

// A plan has no scenario of the name asked for.
class UnknownScenario : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The plan with its scenario `name` (exact UTF-8) written in: its plan
// changes and its risk settings (planning::with_scenario). Throws
// UnknownScenario naming it and the plan's scenarios, and PlanFileError
// when the scenario names what the plan has not.
PlanDocument scenario_document(const PlanDocument& document, const std::string& name);

// A child's two glide paths: the parental account's, and the student
// account's (whose keys left out take the parental account's).
GlidePath parental_glide_path(const PlanGlidePath& path);
GlidePath student_glide_path(const PlanGlidePath& path);

}  // namespace zor::risk
