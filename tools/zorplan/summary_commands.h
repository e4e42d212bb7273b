#pragma once

// The zorplan commands that answer the family's question: summary and
// solve (their options: command_table.cpp).
//
// PLAN is a TOML or JSON plan file, or "-" for standard input; -C DIR reads
// the three record files of DIR instead. The plan is checked first: its
// warnings and errors go to standard error, and an error stops the command.

#include <iosfwd>
#include <string>
#include <vector>

#include "zorplan/command_options.h"

namespace zor::tools {

// Exit status: 0 done, 1 a plan that cannot be read, is refused or has no
// such deposit, 2 a bad command line.
int summary_command(const SummaryOptions& options, std::ostream& out, std::ostream& err);
int solve_command(const SolveOptions& options, std::ostream& out, std::ostream& err);

}  // namespace zor::tools
