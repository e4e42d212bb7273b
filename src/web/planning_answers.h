#pragma once

// The planning layer's answers through the API: the family summary, the
// comparison of the plan's scenarios, the deposit solver and the risk
// simulation of a checked plan, and the school-type presets, in the JSON
// forms `zorplan summary`, `compare`, `solve`, `risk` and `presets` write
// with `--format json` (the same functions, the same bytes), so that the
// page and the command line give the same figures. The request's parameters come
// as a URL's query (`?child=2&from=2027`), read here into the options of
// those commands; a parameter that is unknown, given twice or not of its
// kind is an ApiError 400 naming it.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "base/calendar_date.h"
#include "input/plan.h"
#include "planfile/plan_document.h"
#include "risk/risk_report.h"
#include "web/api_plan.h"

namespace zor::web {

// A URL's query parameters, as the HTTP library gives them.
using QueryParameters = std::multimap<std::string, std::string>;

// Refuses (400) a parameter not among `known`, and one given twice.
void refuse_unknown_parameters(const QueryParameters& parameters, std::initializer_list<const char*> known);

// `zorplan summary --format json` of the resolved plan on the date, its
// deposits kept to the document's saving years (saving_from, saving_to).
std::string summary_answer(const PlanDocument& document, const Plan& plan, const CalendarDate& date);

// `zorplan compare --format json` of the checked plan on the date: the plan
// as written and each of its scenarios. A scenario whose plan the report
// program would refuse on the date is 422 as a plan with errors is: the
// field `prefix` + "." + "scenarios[N]" (N from 1), the reason the
// comparison's words (naming the scenario), "errors" that one error (kind
// "scenario") and "warnings" the plan's.
std::string compare_answer(const CheckedDocument& plan, const CalendarDate& date, const std::string& prefix);

// `zorplan presets --format json`: the school-type presets and their source.
std::string presets_answer(int year);

// What `zorplan solve` takes: `child` (from 1; without it, every child in
// file order and the family's sum), `from` and `to` (calendar years of the
// deposits; each left out takes the child's default window).
struct SolveAsked {
  std::optional<int> child;
  std::optional<int> from;
  std::optional<int> to;
};
SolveAsked solve_asked(const QueryParameters& parameters);
// `zorplan solve --format json` with those options. A child the plan does
// not have is 400 (`child`); a window in which no deposit can help is 422
// with the solver's words.
std::string solve_answer(const PlanDocument& document, const Plan& plan, const CalendarDate& date,
                         const SolveAsked& asked);

// What `zorplan risk` takes: `paths`, `seed`, `target` (a chance as a
// fraction, 0.9, or in percent, 90%), `mode` (lognormal or historical),
// `solve_deposits` (true or false), `from` and `to` (the deposit window),
// `scenario` (the name of one of the plan's scenarios, run with its changes
// and its own risk settings, as `zorplan risk --scenario`).
struct RiskAsked {
  std::optional<std::uint64_t> paths;
  std::optional<std::uint64_t> seed;
  std::optional<double> target;
  std::optional<risk::MarketMode> mode;
  std::optional<bool> solve_deposits;
  std::optional<int> from;
  std::optional<int> to;
  std::optional<std::string> scenario;
};

// The server's bounds on one risk request.
struct RiskBounds {
  // At most this many paths a request: `paths` above it is 400, a plan
  // whose [risk] table asks for more runs this many.
  std::uint64_t max_paths = 100000;
};

// Reads the parameters; `paths` above the bound is refused.
RiskAsked risk_asked(const QueryParameters& parameters, const RiskBounds& bounds);

struct RiskRun {
  // The plan that runs: the checked plan, or with the asked scenario written
  // in.
  Plan plan;
  std::optional<std::string> scenario;
  risk::RiskSettings settings;
  // The plan's [risk] paths when it asks for more than the bound.
  std::optional<std::uint64_t> paths_capped;
};

// The plan and the settings `zorplan risk` takes from the plan document's
// [risk] tables (a scenario's over them) and its options, with the server's
// bounds. `checked` is the document's checked plan. A scenario the plan does
// not have is 400 (`scenario`); one whose plan the report program would
// refuse is 422.
RiskRun risk_run(const PlanDocument& document, const Plan& checked, const CalendarDate& date, const RiskAsked& asked,
                 const RiskBounds& bounds);

// `zorplan risk --format json` of the resolved plan on the date (the
// settings' number of threads changes no figure). A market
// path that overflows, or settings the simulation refuses, are 422.
std::string risk_answer(const RiskRun& run, const CalendarDate& date);

}  // namespace zor::web
