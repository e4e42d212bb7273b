#pragma once

// The check of a plan as a use case: what the report program would refuse
// in the plan on the date, and what it would do with values that were
// probably not meant. Its request is read from the named settings (zorplan
// check's options, the API's query); its answer gives the JSON form (the
// API's) and the text form (zorplan check's). The forms of one check are
// here too, for every answer that says a plan's checks.

#include <cstddef>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/named_settings.h"
#include "base/calendar_date.h"
#include "planfile/plan_document.h"
#include "planning/plan_checks.h"

namespace zor::app {

// `date` (default `today`) and `strict` (true or false, default false: a
// warning fails the check too).
struct CheckRequest {
  CalendarDate date;
  bool strict = false;
};
CheckRequest check_request(const NamedSettings& settings, const CalendarDate& today);

struct CheckAnswer {
  // The resolved plan and its checks, errors first.
  planning::CheckedPlan checked;

  // {"errors": [...], "warnings": [...]}
  nlohmann::ordered_json json_value() const;
  // A line for each check, then the count: "PLAN: 1 error, 2 warnings",
  // "PLAN: no errors, no warnings"; escaped for a terminal.
  std::string text(const std::string& plan_name) const;
  // Whether the check fails: an error, or with `strict` a warning.
  bool fails(bool strict) const;
};

CheckAnswer check(const PlanDocument& document, const CheckRequest& request);

// --- the forms of one check --------------------------------------------------

// The kind of the error of a plan that the reader refuses (the other kinds
// are the planning layer's).
inline constexpr const char* kUnreadableKind = "unreadable";

// "line L, column C: ", "line L: " or nothing, where a TOML text gives a place.
std::string place_text(const SourcePlace& place);
// "PLAN: line L: warning: MESSAGE", escaped for a terminal.
std::string check_line(const std::string& name, const planning::PlanCheck& check);
// "1 error", "2 warnings".
std::string counted(std::size_t n, const char* one, const char* many);

// One check as the API gives it: {"level", "kind", "child", "path",
// "message"}, with "line" and "column" only where a TOML text gives them.
nlohmann::ordered_json check_json(const planning::PlanCheck& check);
// The reader's refusal as an error of kind "unreadable"; its message is
// "PATH: REASON" (the reason alone when no field is meant).
planning::PlanCheck reading_error(const PlanFileError& e);
// {"errors": [...], "warnings": [...]}, each in the checks' order.
nlohmann::ordered_json checks_json(const std::vector<planning::PlanCheck>& checks);

}  // namespace zor::app
