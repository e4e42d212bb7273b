#pragma once

// zorplan aid --isir FILE [--format text|json] [--cost DOLLARS]
//
// For each record of a file of the federal processor's records (ISIR
// lines of the 2026-27 award year), in order: the formula, the Student Aid
// Index (or none, with the reason), every intermediate figure the formula
// computes named by the record layout's path, the maximum and minimum Pell
// indicators, and with --cost the Pell Grant of a full-time year at that
// cost of attendance. The text closes with the counts per formula.
//
// zorplan aid PLAN|-C DIR [--date D] [--format text|json] is the plan's
// aid (summary_commands.h).
//
// zorplan colleges TEXT|--id ID [--date D] [--format text|json]
//
// The institutions whose name or city holds TEXT, or whose state it names
// (a two-letter code), with their published costs and net prices; by id,
// one with its costs for each choice of a child's plan.

#include <iosfwd>

#include "zorplan/command_options.h"

namespace zor::tools {

// Exit status: 0 when the figures are written, 1 when the file cannot be
// read, 2 for a bad command line.
int aid_command(const AidOptions& options, std::ostream& out, std::ostream& err);
int colleges_command(const CollegesOptions& options, std::ostream& out, std::ostream& err);

}  // namespace zor::tools
