#pragma once

// Plan checks: what is wrong with a plan, and what in it a person probably
// did not mean, said in plain words before the files are written.
//
// Errors are what the report program would refuse, with its own messages,
// a control byte in a child's name, and a child's choice that is none of its
// letters nor any printable ASCII character:
// a value that does not fit the record files (the encoder's PlanError), a
// screen colour out of range ("Illegal function call"), and every refusal
// of the report run on the encoded files (the model's limits, found by
// running the real report program in memory).
//
// Warnings say what the program will do with a value that is probably not
// what was meant, naming the child and the field: a rate written as a
// fraction, a school start year that is not a four-digit year or missing, a
// start in the past with year of school 1, the Fall/Spring charges of a
// child already in school, a child without school years, deposits beyond
// the funding account table, a list written as [12,500], a name that the
// report cuts or prints changed, a choice that is another printable letter
// than its own, a rollover into the first child.

#include <cstddef>
#include <string>
#include <vector>

#include "base/calendar_date.h"
#include "input/plan.h"
#include "planfile/plan_document.h"

namespace zor::planning {

enum class CheckLevel { error, warning };

struct PlanCheck {
  CheckLevel level = CheckLevel::warning;
  // A short fixed name of the check, e.g. "percent-as-fraction".
  std::string kind;
  // The child (from 1), 0 for the family, the settings or the whole plan.
  int child = 0;
  // The field path of the value (as in PlanFileError), e.g.
  // "children[2].inflation_rate"; empty when no one field is meant.
  std::string path;
  // Where the field stands in the TOML text; {} when unknown.
  SourcePlace place;
  // Plain words, UTF-8; a child's text in it is shown as its code page 437
  // characters. Escape it for a terminal (base/terminal_text.h).
  std::string message;
};

struct CheckedPlan {
  Plan plan;                      // the resolved plan
  std::vector<PlanCheck> checks;  // errors first, each group in plan order

  std::size_t errors() const;
  std::size_t warnings() const;
};

// Checks the document as of `today` (the date resolves ages, and its year is
// the report's current year).
CheckedPlan check_plan(const PlanDocument& document, const CalendarDate& today);

// "error" or "warning".
const char* level_name(CheckLevel level);

}  // namespace zor::planning
