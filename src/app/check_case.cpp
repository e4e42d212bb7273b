/*
 * Checks a plan on a date and presents the outcome as JSON, as text or as a pass or fail. check
 * keeps what the planning layer returns, and json_value, text and fails all read that one stored
 * outcome without checking again. A plan the reader refused has no such outcome; reading_error
 * turns the refusal into an ordinary check, so it can go through the same forms of one check.
 */
#include "app/check_case.h"

#include "app/settings.h"
#include "base/terminal_text.h"

namespace zor::app {

CheckRequest check_request(const NamedSettings& settings, const CalendarDate& today) {
  CheckRequest request;
  request.date = date_in(settings, today);
  request.strict =
      settings.read("strict", [](std::string_view text) { return yes_no_setting("strict", text); }).value_or(false);
  return request;
}

nlohmann::ordered_json CheckAnswer::json_value() const { return checks_json(checked.checks); }

std::string CheckAnswer::text(const std::string& plan_name) const {
  std::string text;
  for (const planning::PlanCheck& check : checked.checks) text += check_line(plan_name, check) + "\n";
  const std::size_t errors = checked.errors(), warnings = checked.warnings();
  // The short wording needs both counts to be zero. With no errors and two warnings the line reads
  // "0 errors, 2 warnings".
  return text + terminal_text(plan_name) + ": " +
         (errors + warnings == 0 ? std::string("no errors, no warnings")
                                 : counted(errors, "error", "errors") + ", " + counted(warnings, "warning", "warnings")) +
         "\n";
}

bool CheckAnswer::fails(bool strict) const {
  return checked.errors() > 0 || (strict && checked.warnings() > 0);
}

CheckAnswer check(const PlanDocument& document, const CheckRequest& request) {
  return {planning::check_plan(document, request.date)};
}

// --- the forms of one check --------------------------------------------------

std::string place_text(const SourcePlace& place) {
  if (place.line == 0) return "";
  return "line " + std::to_string(place.line) + (place.column > 0 ? ", column " + std::to_string(place.column) : "") +
         ": ";
}

std::string check_line(const std::string& name, const planning::PlanCheck& check) {
  // The column is passed as 0 so that only the line is shown. Escaping the joined text covers the
  // plan's name and the message in one go.
  return terminal_text(name + ": " + place_text({check.place.line, 0}) + planning::level_name(check.level) + ": " +
                       check.message);
}

std::string counted(std::size_t n, const char* one, const char* many) {
  // Zero takes the plural, as in "0 errors".
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

nlohmann::ordered_json check_json(const planning::PlanCheck& check) {
  nlohmann::ordered_json entry{{"level", planning::level_name(check.level)},
                               {"kind", check.kind},
                               {"child", check.child},
                               {"path", check.path},
                               {"message", check.message}};
  // A column is given only along with a line, never alone.
  if (check.place.line > 0) {
    entry["line"] = check.place.line;
    if (check.place.column > 0) entry["column"] = check.place.column;
  }
  return entry;
}

planning::PlanCheck reading_error(const PlanFileError& e) {
  planning::PlanCheck check;
  check.level = planning::CheckLevel::error;
  check.kind = kUnreadableKind;
  check.child = e.child();
  check.path = e.path();
  check.place = {e.line(), e.column()};
  // The path is put into the message as well as its own field, because check_line prints only the
  // message.
  check.message = e.path().empty() ? e.reason() : e.path() + ": " + e.reason();
  return check;
}

nlohmann::ordered_json checks_json(const std::vector<planning::PlanCheck>& checks) {
  nlohmann::ordered_json errors = nlohmann::ordered_json::array();
  nlohmann::ordered_json warnings = nlohmann::ordered_json::array();
  // One pass keeps the checks' order within each list. Whatever is not of level error lands among
  // the warnings.
  for (const planning::PlanCheck& check : checks) {
    (check.level == planning::CheckLevel::error ? errors : warnings).push_back(check_json(check));
  }
  return nlohmann::ordered_json{{"errors", errors}, {"warnings", warnings}};
}

}  // namespace zor::app
