#pragma once

// zorplan risk (its options: command_table.cpp).
//
// How likely the plan is to pay for school when returns and cost inflation
// are uncertain: the plan run over market paths with the report's own
// rules. PLAN is a TOML plan file, a JSON one, or "-" for standard input;
// its [risk] table gives the defaults the options override. --scenario
// runs the plan with that [[scenarios]] table written in: its changes to
// the plan and its [scenarios.risk] settings over [risk]. The default
// deposit window keeps within each child's saving years.

#include <iosfwd>
#include <string>
#include <vector>

#include "zorplan/command_options.h"

namespace zor::tools {

// Exit status: 0 when the figures are written, 1 when the plan cannot be
// read or run, 2 for a bad command line.
int risk_command(const RiskOptions& options, std::ostream& out, std::ostream& err);

}  // namespace zor::tools
