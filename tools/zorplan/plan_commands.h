#pragma once

// The zorplan commands that look a plan over before it is written:
//
//   zorplan check PLAN [--date YYYY-MM-DD] [--strict]
//   zorplan write PLAN [-C DIR] [--date YYYY-MM-DD] [--strict]
//
// PLAN is a TOML plan file, a JSON one (a text starting with "{"), or "-"
// for standard input.

#include <iosfwd>
#include <string>
#include <vector>

namespace zor::tools {

// `zorplan check`: lists the plan's errors and warnings on `out`, one line
// each, then a count. Exit status: 0 when there is no error (and, with
// --strict, no warning), 1 otherwise (a plan that cannot be read
// included), 2 for a bad command line.
int check_command(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

// `zorplan write`: checks the plan as `check` does and prints what it finds
// on `err`; with no error (and, with --strict, no warning) it encodes the
// plan into the folder's three files. Exit status as for check.
int write_command(const std::vector<std::string>& arguments, std::ostream& err);

}  // namespace zor::tools
