/*
 * Answers the planning questions (summary, solve, compare, presets) in two steps that share one
 * shape. A *_request function turns the named settings into a typed request and throws on a bad
 * value; the function named after the question then hands the plan or document to the planning
 * library and wraps what comes back. The answer's form method picks the writer by name. Summary
 * and solve also look for the family's finances in the document and, where there are some, add a
 * second reading with the expected grants.
 */
#include "app/planning_cases.h"

#include "app/settings.h"
#include "planning/aid_forms.h"
#include "planning/school_presets.h"
#include "planning/summary_forms.h"

namespace zor::app {

// In each of these lists the first name is what a request without a format gets, so reordering a
// list changes a default. A name added here also needs a branch in the answer's form method, which
// otherwise writes text for it.
const std::vector<std::string> kSummaryFormats = {"text", "json", "csv"};
const std::vector<std::string> kSolveFormats = {"text", "json"};
const std::vector<std::string> kCompareFormats = {"text", "json", "csv"};
const std::vector<std::string> kPresetsFormats = {"text", "json"};

namespace {

std::string format_of(const NamedSettings& settings, const std::vector<std::string>& formats) {
  return choice_in(settings, "format", formats, formats.front());
}

// The name serves twice: to look the setting up and to word the error when its value is refused.
// An absent setting stays empty, so the solver can tell it from a year that was given.
std::optional<int> year_of(const NamedSettings& settings, const char* name) {
  return settings.read(name, [name](std::string_view text) { return year_setting(name, text); });
}

}  // namespace

// The part all four requests have in common; only the list of formats differs, and with it both
// the accepted names and the default.
AnswerSettings answer_settings(const NamedSettings& settings, const CalendarDate& today,
                               const std::vector<std::string>& formats) {
  AnswerSettings out;
  out.date = date_in(settings, today);
  out.format = format_of(settings, formats);
  return out;
}

// --- summary ---------------------------------------------------------------

SummaryRequest summary_request(const NamedSettings& settings, const CalendarDate& today) {
  const AnswerSettings answer = answer_settings(settings, today, kSummaryFormats);
  return {answer.date, answer.format};
}

std::string SummaryAnswer::json() const {
  return aid ? planning::summary_json_with_aid(summary, *aid) : planning::summary_json(summary);
}

std::string SummaryAnswer::text() const {
  return planning::summary_text(summary) + (aid ? planning::aid_text(*aid, summary) : std::string());
}

std::string SummaryAnswer::csv() const { return planning::summary_csv(summary); }

// Names other than json and csv fall through to text. A format read by summary_request has already
// been checked against the list.
std::string SummaryAnswer::form(const std::string& format) const {
  if (format == "json") return json();
  if (format == "csv") return csv();
  return text();
}

SummaryAnswer summary(const PlanDocument& document, const Plan& plan, const SummaryRequest& request) {
  // The saving years come from the document and not from the resolved plan. Both readings below
  // take the same ones, so they differ by the grants and not by when deposits are made.
  const std::vector<planning::SavingYears> saving = planning::saving_years(document);
  SummaryAnswer answer{planning::summarize(plan, request.date, saving), std::nullopt};
  // The CSV has no place for the grants, so they are not worked out for it. An answer made for csv
  // therefore has no aid, and its json() or text() would leave the grants out even for a family
  // with finances.
  if (request.format != "csv") {
    if (const std::optional<planning::AidFinances> finances = planning::aid_finances(document)) {
      answer.aid = planning::after_expected_grants(*finances, plan, request.date, saving);
    }
  }
  return answer;
}

// --- solve -----------------------------------------------------------------

SolveRequest solve_request(const NamedSettings& settings, const CalendarDate& today) {
  const AnswerSettings answer = answer_settings(settings, today, kSolveFormats);
  // The three empty braces are child, from and to, in the order the struct declares them; they are
  // filled in below.
  SolveRequest request{answer.date, answer.format, {}, {}, {}};
  request.child = settings.read("child", child_setting);
  request.from = year_of(settings, "from");
  request.to = year_of(settings, "to");
  return request;
}

std::string SolveAnswer::json() const {
  return after_grants ? planning::solve_json_with_aid(solved, *after_grants, date, family)
                      : planning::solve_json(solved, date, family);
}

std::string SolveAnswer::text() const {
  return planning::solve_text(solved, family) +
         (after_grants ? planning::solve_aid_text(*after_grants, family) : std::string());
}

std::string SolveAnswer::form(const std::string& format) const { return format == "json" ? json() : text(); }

SolveAnswer solve(const PlanDocument& document, const Plan& plan, const SolveRequest& request) {
  const int year = request.date.year;
  // One window for both solves. A from or to that was not given is passed on empty, leaving the
  // default to the solver.
  const planning::SolveOptions window{request.from, request.to, planning::saving_years(document)};
  // Solves whichever plan it is given, for one child or for the family, so that the runs with and
  // without grants cannot differ in anything but the plan. A single child comes back as a vector
  // of one, which lets both cases fill the same field.
  const auto solve_on = [&](const Plan& on) {
    if (request.child) {
      return std::vector<planning::SolvedDeposit>{planning::solve_deposit(on, year, *request.child, window)};
    }
    return planning::solve_family(on, year, window).children;
  };
  // The last field is true when no child was named. The writers need it because a family with one
  // child also gives a vector of one.
  SolveAnswer answer{solve_on(plan), std::nullopt, request.date, !request.child};
  if (const std::optional<planning::AidFinances> finances = planning::aid_finances(document)) {
    // Only the plan with the grants received is used from this result. Errors from either solve
    // pass straight to the caller, so a caller never gets an answer with just the first half.
    const planning::AfterGrants aid = planning::after_expected_grants(*finances, plan, request.date, window.saving);
    answer.after_grants = solve_on(aid.plan_with_grants);
  }
  return answer;
}

// --- compare ---------------------------------------------------------------

CompareRequest compare_request(const NamedSettings& settings, const CalendarDate& today) {
  const AnswerSettings answer = answer_settings(settings, today, kCompareFormats);
  return {answer.date, answer.format};
}

std::string CompareAnswer::json() const { return planning::compare_json(comparison); }
std::string CompareAnswer::text() const { return planning::compare_text(comparison); }
std::string CompareAnswer::csv() const { return planning::compare_csv(comparison); }

std::string CompareAnswer::form(const std::string& format) const {
  if (format == "json") return json();
  if (format == "csv") return csv();
  return text();
}

CompareAnswer compare(const PlanDocument& document, const CompareRequest& request) {
  return {planning::compare_scenarios(document, request.date)};
}

// --- presets ---------------------------------------------------------------

PresetsRequest presets_request(const NamedSettings& settings, const CalendarDate& today) {
  const AnswerSettings answer = answer_settings(settings, today, kPresetsFormats);
  return {answer.date, answer.format};
}

std::string PresetsAnswer::json() const { return planning::school_presets_json(year); }
std::string PresetsAnswer::text() const { return planning::school_presets_text(year); }
std::string PresetsAnswer::form(const std::string& format) const { return format == "json" ? json() : text(); }

// Only the year of the date matters: two dates in the same year give the same presets.
PresetsAnswer presets(const PresetsRequest& request) { return {request.date.year}; }

}  // namespace zor::app
