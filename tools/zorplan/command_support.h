#pragma once

// What the zorplan commands that read a plan share: the date, the plan
// text, and how a reading error or a check is shown on a line.

#include <stdexcept>
#include <string>

#include "base/calendar_date.h"
#include "planfile/plan_document.h"
#include "planning/plan_checks.h"

namespace zor::tools {

// A bad command line (exit status 2).
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The date of --date YYYY-MM-DD, or today's local date for "".
CalendarDate date_of(const std::string& text);

// The text of the file `name`, or of standard input for "-".
std::string read_text(const std::string& name);

// How messages name the plan: "standard input" for "-".
std::string shown_name(const std::string& plan);

// "PLAN: line L, column C: error: PATH: REASON", escaped for a terminal.
std::string read_error_line(const std::string& name, const PlanFileError& e);
// "PLAN: line L: warning: MESSAGE", escaped for a terminal.
std::string check_line(const std::string& name, const planning::PlanCheck& check);

// "1 error", "2 warnings".
std::string counted(std::size_t n, const char* one, const char* many);

}  // namespace zor::tools
