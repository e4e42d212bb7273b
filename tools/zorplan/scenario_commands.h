#pragma once

// The zorplan commands of scenarios and school types: compare, presets and
// new (their options: command_table.cpp).
//
// PLAN is a TOML or JSON plan file, or "-" for standard input. The plan is
// checked first (its scenarios too): its warnings and errors go to
// standard error, and an error stops the command.

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "base/calendar_date.h"
#include "planfile/plan_document.h"
#include "zorplan/command_options.h"

namespace zor::tools {

// Exit status: 0 done, 1 a plan that cannot be read or is refused (or a
// scenario of it), 2 a bad command line.
int compare_command(const CompareOptions& options, std::ostream& out, std::ostream& err);
int presets_command(const PresetsOptions& options, std::ostream& out, std::ostream& err);
// The sample plan, with --preset NAME every child's costs from the preset.
int new_command(const NewOptions& options, std::ostream& err);

// The plan document of PLAN ("-": standard input) and its checks on the
// date: every check on `err` prefixed "zorplan: "; nothing when it cannot
// be read or has an error (said on `err`).
std::optional<PlanDocument> checked_document(const std::string& plan, const CalendarDate& date, std::ostream& err);

}  // namespace zor::tools
