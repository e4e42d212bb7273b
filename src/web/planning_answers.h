#pragma once

// The planning layer's answers through the API: the use cases of the
// application layer (app/planning_cases.h, app/risk_case.h) that zorplan
// summary, compare, solve, risk and presets run, their answers in the JSON
// form those write with `--format json`, so that the page and the command
// line give the same figures. The request's parameters come as a URL's
// query (`?child=2&from=2027`), read by the use case's parser as zorplan's
// options are; a parameter that is unknown, given twice or not of its kind
// is an ApiError 400 naming it, and the use case's refusals are said here
// as the API says them.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "app/planning_cases.h"
#include "app/risk_case.h"
#include "app/settings.h"
#include "base/calendar_date.h"
#include "input/plan.h"
#include "planfile/plan_document.h"
#include "risk/risk_report.h"
#include "web/api_error.h"
#include "web/api_plan.h"

namespace zor::web {

// A URL's query parameters, as the HTTP library gives them.
using QueryParameters = std::multimap<std::string, std::string>;

// Refuses (400) a parameter not among `known`, and one given twice.
void refuse_unknown_parameters(const QueryParameters& parameters, std::initializer_list<const char*> known);

// The query's parameters as the use case's named settings, each under its
// own name (app/named_settings.h); the answers are JSON. `revision` names
// the stored plan, not a setting.
app::NamedSettings api_settings(const QueryParameters& parameters);

// The request of a use case read from the query's settings by the use
// case's own parser (as zorplan reads its options), the server's today the
// date left out: a setting it does not take is 400 at the parameter, "expected " and
// the setting's own words.
template <class Parse>
auto api_request(const QueryParameters& parameters, const CalendarDate& date, Parse&& parse)
    -> decltype(parse(app::NamedSettings(), date)) {
  try {
    return parse(api_settings(parameters), date);
  } catch (const app::SettingError& e) {
    throw ApiError(400, e.setting(), "expected " + e.reason());
  }
}

// `zorplan summary --format json` of the resolved plan on the date, its
// deposits kept to the document's saving years (saving_from, saving_to).
std::string summary_answer(const PlanDocument& document, const Plan& plan, const app::SummaryRequest& request);

// `zorplan compare --format json` of the checked plan on the date: the plan
// as written and each of its scenarios. A scenario whose plan the report
// program would refuse on the date is 422 as a plan with errors is: the
// field `prefix` + "." + "scenarios[N]" (N from 1), the reason the
// comparison's words (naming the scenario), "errors" that one error (kind
// "scenario") and "warnings" the plan's.
std::string compare_answer(const CheckedDocument& plan, const app::CompareRequest& request,
                           const std::string& prefix);

// `zorplan presets --format json`: the school-type presets and their
// source, their costs grown to the request's year.
std::string presets_answer(const app::PresetsRequest& request);

// `zorplan solve --format json` of the request (`child`, `from`, `to`). A
// child the plan does not have is 400 (`child`), and so are deposit years
// outside the plan's; a window in which no deposit can help is 422 with
// the solver's words.
std::string solve_answer(const PlanDocument& document, const Plan& plan, const app::SolveRequest& request);

// The server's bounds on one risk request.
struct RiskBounds {
  // At most this many paths a request: `paths` above it is 400, a plan
  // whose [risk] table asks for more runs this many.
  std::uint64_t max_paths = 100000;
};

// The risk request of the query (`paths`, `seed`, `target`, `mode`,
// `solve_deposits`, `from`, `to`, `scenario`): `paths` above the bound is
// refused.
app::RiskRequest risk_request(const QueryParameters& parameters, const CalendarDate& date, const RiskBounds& bounds);

// The run `zorplan risk` makes of the plan document's [risk] tables (a
// scenario's over them) and the request, with the server's bounds.
// `checked` is the document's checked plan. A scenario the plan does not
// have is 400 (`scenario`); one whose plan the report program would refuse
// is 422.
app::RiskRun risk_run(const PlanDocument& document, const Plan& checked, const app::RiskRequest& request,
                      const RiskBounds& bounds);

// `zorplan risk --format json` of the run on the date (the settings'
// number of threads changes no figure). A market path that overflows, or
// settings the simulation refuses, are 422.
std::string risk_answer(const app::RiskRun& run, const CalendarDate& date);

}  // namespace zor::web
