#pragma once

// The planning questions of a checked plan as use cases: the family
// summary, the deposit solver, the comparison of the plan's scenarios and
// the school-type presets. Each has one request, read from the named
// settings by one parser (the same for zorplan's options and the API's
// query), and one answer that gives its JSON, text and (where it has one)
// CSV form. zorplan and zorweb read the plan, call these and write the
// answer; the errors are each front end's to word.

#include <optional>
#include <string>
#include <vector>

#include "app/named_settings.h"
#include "base/calendar_date.h"
#include "input/plan.h"
#include "planfile/plan_document.h"
#include "planning/aid_estimate.h"
#include "planning/compare.h"
#include "planning/deposit_solver.h"
#include "planning/family_summary.h"

namespace zor::app {

// The forms an answer is written in; the first is the default.
extern const std::vector<std::string> kSummaryFormats;  // text, json, csv
extern const std::vector<std::string> kSolveFormats;    // text, json
extern const std::vector<std::string> kCompareFormats;  // text, json, csv
extern const std::vector<std::string> kPresetsFormats;  // text, json

// `date` (default `today`) and `format` (one of `formats`).
struct AnswerSettings {
  CalendarDate date;
  std::string format;
};
AnswerSettings answer_settings(const NamedSettings& settings, const CalendarDate& today,
                               const std::vector<std::string>& formats);

// --- summary ---------------------------------------------------------------

struct SummaryRequest {
  CalendarDate date;
  std::string format = "text";
};
SummaryRequest summary_request(const NamedSettings& settings, const CalendarDate& today);

struct SummaryAnswer {
  planning::FamilySummary summary;
  // With the family's finances, the reading after the expected grants (not
  // in the CSV, whose columns stay the summary's).
  std::optional<planning::AfterGrants> aid;

  std::string json() const;
  std::string text() const;
  std::string csv() const;
  // The form the request asked for.
  std::string form(const std::string& format) const;
};

// The summary of the checked plan of `document` on the date, its deposits
// kept to the document's saving years.
SummaryAnswer summary(const PlanDocument& document, const Plan& plan, const SummaryRequest& request);

// --- solve -----------------------------------------------------------------

// `child` (from 1; without it every child in file order and the family's
// sum), `from` and `to` (the calendar years of the deposits; each left out
// takes the child's default window within the saving years).
struct SolveRequest {
  CalendarDate date;
  std::string format = "text";
  std::optional<int> child;
  std::optional<int> from;
  std::optional<int> to;
};
SolveRequest solve_request(const NamedSettings& settings, const CalendarDate& today);

struct SolveAnswer {
  std::vector<planning::SolvedDeposit> solved;
  // With the family's finances, the same deposits on the plan with the
  // summary's expected grants received.
  std::optional<std::vector<planning::SolvedDeposit>> after_grants;
  CalendarDate date;
  bool family = true;

  std::string json() const;
  std::string text() const;
  std::string form(const std::string& format) const;
};

// Throws planning::SolveError when no deposit in the window can help.
SolveAnswer solve(const PlanDocument& document, const Plan& plan, const SolveRequest& request);

// --- compare ---------------------------------------------------------------

struct CompareRequest {
  CalendarDate date;
  std::string format = "text";
};
CompareRequest compare_request(const NamedSettings& settings, const CalendarDate& today);

struct CompareAnswer {
  planning::Comparison comparison;

  std::string json() const;
  std::string text() const;
  std::string csv() const;
  std::string form(const std::string& format) const;
};

// The plan as written and each of its scenarios. Throws
// planning::ScenarioError naming a scenario the report program refuses.
CompareAnswer compare(const PlanDocument& document, const CompareRequest& request);

// --- presets ---------------------------------------------------------------

// `date` (default `today`): each preset's cost is grown to its year, the
// current year of a plan made on it.
struct PresetsRequest {
  CalendarDate date;
  std::string format = "text";
};
PresetsRequest presets_request(const NamedSettings& settings, const CalendarDate& today);

// The school-type presets and their source, their costs grown to `year`.
struct PresetsAnswer {
  int year = 0;

  std::string json() const;
  std::string text() const;
  std::string form(const std::string& format) const;
};
PresetsAnswer presets(const PresetsRequest& request);

}  // namespace zor::app
