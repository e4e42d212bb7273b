#pragma once

// The risk simulation of a checked plan as a use case: its request, read
// from the named settings by one parser (zorplan risk's options, the
// API's query), the run it makes of the plan document's [risk] tables (a
// scenario's over them) and the request, and the answer's JSON and text
// forms.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/named_settings.h"
#include "base/calendar_date.h"
#include "input/plan.h"
#include "planfile/plan_document.h"
#include "risk/market_paths.h"
#include "risk/risk_report.h"

namespace zor::app {

extern const std::vector<std::string> kRiskFormats;  // text, json

// What is left out comes from the plan's [risk] table. `paths`, `seed`,
// `target` (0.9 or 90%), `threads` (0: one per core), `mode` (lognormal or
// historical), `solve_deposits` (true or false; default true), `from` and
// `to` (the deposit window), `scenario` (the name of one of the plan's
// scenarios, run with its changes and its own risk settings).
struct RiskRequest {
  CalendarDate date;
  std::string format = "text";
  std::optional<std::uint64_t> paths;
  std::optional<std::uint64_t> seed;
  std::optional<double> target;
  std::optional<int> threads;
  std::optional<risk::MarketMode> mode;
  std::optional<int> from;
  std::optional<int> to;
  std::optional<std::string> scenario;
  bool solve_deposits = true;
};

// `paths` above `most_paths` is refused.
RiskRequest risk_request(const NamedSettings& settings, const CalendarDate& today, std::uint64_t most_paths);

struct RiskRun {
  // The plan that runs: the checked plan, or with the scenario written in.
  Plan plan;
  std::optional<std::string> scenario;
  risk::RiskSettings settings;
  // The plan's own paths when it asks for more than the front end allows
  // (and the request gives none): the run takes the bound.
  std::optional<std::uint64_t> paths_capped;
  // What the planner is told of the plan's risk settings: a target chance
  // written as a fraction, which is read as percent.
  std::vector<std::string> warnings;
};

// The run of the checked plan `checked` of `document` that the request
// asks for; `most_paths` caps the paths the plan's tables ask for (none:
// no cap). Throws risk::UnknownScenario for a scenario the plan has not,
// PlanFileError or PlanError for one whose plan cannot be made, and
// std::invalid_argument for risk settings the simulation cannot take.
RiskRun risk_run(const PlanDocument& document, const Plan& checked, const RiskRequest& request,
                 std::optional<std::uint64_t> most_paths = std::nullopt);

struct RiskAnswer {
  risk::RiskReport report;

  std::string json() const;
  // The text names the plan as `plan_name`.
  std::string text(const std::string& plan_name) const;
};

// Throws RunError for a market path whose balances overflow, PlanError or
// std::invalid_argument for settings the simulation refuses.
RiskAnswer risk(const RiskRun& run, const CalendarDate& date);

}  // namespace zor::app
