#pragma once

// The zorplan commands that look a plan over before it is written (check,
// write) and that read the folder's files (show, export); their options
// are in the command table (command_table.cpp).
//
// PLAN is a TOML plan file, a JSON one (a text starting with "{"), or "-"
// for standard input.

#include <cstddef>
#include <iosfwd>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/check_case.h"
#include "base/calendar_date.h"
#include "planfile/plan_document.h"
#include "planning/plan_checks.h"
#include "zorplan/command_options.h"

namespace zor::tools {

// `zorplan check`: lists the plan's errors and warnings on `out`, one line
// each, then a count. Exit status: 0 when there is no error (and, with
// --strict, no warning), 1 otherwise (a plan that cannot be read
// included), 2 for a bad command line.
int check_command(const CheckOptions& options, std::ostream& out, std::ostream& err);

// `zorplan write`: checks the plan as `check` does and prints what it finds
// on `err`; with no error (and, with --strict, no warning) it encodes the
// plan into the folder's three files. Exit status as for check.
int write_command(const CheckOptions& options, std::ostream& err);

// `zorplan show`: the plan that the folder's files hold, as TOML, on
// standard output. `zorplan export`: the model's numbers of the folder's
// files in the format asked for, to the output file or standard output.
// Both throw what they cannot do (exit status 1).
void show_command(const FolderOptions& options);
void export_command(const ExportOptions& options);

// What the commands that read a plan share (check, write, summary, solve).

// A bad command line (exit status 2).
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Says a bad command line on `err` with the hint to --help; exit status 2.
int usage_error(const UsageError& e, std::ostream& err);

// The text of the file `name`, or of standard input for "-".
std::string read_text(const std::string& name);
// How messages name the plan: "standard input" for "-".
std::string shown_name(const std::string& plan);
// "PLAN: line L, column C: error: PATH: REASON", escaped for a terminal.
std::string read_error_line(const std::string& name, const PlanFileError& e);
// "PLAN: line L: warning: MESSAGE", escaped for a terminal; "1 error", "2
// warnings" (app/check_case.h).
using app::check_line;
using app::counted;

// The check of a read plan before a command uses it (summary, solve,
// compare, risk, report): every check on `err` as "zorplan: " and its
// check_line; with an error, a last line "zorplan: PLAN: N errors in the
// plan" and nothing returned.
std::optional<planning::CheckedPlan> checked_for_use(const std::string& name, const PlanDocument& document,
                                                     const CalendarDate& date, std::ostream& err);

}  // namespace zor::tools
