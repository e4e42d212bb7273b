/*
 * Prepares and runs the risk simulation. risk_request reads the settings, risk_run settles which
 * plan and which risk settings apply, and risk hands both to the simulation. Settings are layered:
 * the document's risk tables first, then a named scenario's over them, then whatever the request
 * gives. risk_run simulates nothing, so its warnings and capped paths can be shown before or apart
 * from the result.
 */
#include "app/risk_case.h"

#include <sstream>

#include "app/settings.h"
#include "input/input_files.h"
#include "risk/risk_settings.h"

namespace zor::app {

const std::vector<std::string> kRiskFormats = {"text", "json"};

RiskRequest risk_request(const NamedSettings& settings, const CalendarDate& today, std::uint64_t most_paths) {
  // Most fields stay empty when their setting is absent, which is how risk_run knows to keep the
  // plan's own value.
  RiskRequest request;
  // In the order zorplan lists the options.
  request.paths = settings.read("paths", [most_paths](std::string_view text) { return paths_setting(text, most_paths); });
  request.seed = settings.read("seed", seed_setting);
  request.target = settings.read("target", target_setting);
  request.format = choice_in(settings, "format", kRiskFormats, kRiskFormats.front());
  request.date = date_in(settings, today);
  request.threads = settings.read("threads", [](std::string_view text) {
    return static_cast<int>(whole_setting("threads", text, 0, kMostWorkers));
  });
  request.mode = settings.read("mode", mode_setting);
  request.from = settings.read("from", [](std::string_view text) { return year_setting("from", text); });
  request.to = settings.read("to", [](std::string_view text) { return year_setting("to", text); });
  request.scenario = settings.text("scenario");
  // Unlike the optional fields, this one is settled here: left out means true, and risk_run writes
  // it over the settings in every case.
  request.solve_deposits =
      settings.read("solve_deposits", [](std::string_view text) { return yes_no_setting("solve_deposits", text); })
          .value_or(true);
  return request;
}

RiskRun risk_run(const PlanDocument& document, const Plan& checked, const RiskRequest& request,
                 std::optional<std::uint64_t> most_paths) {
  RiskRun run;
  run.plan = checked;
  // Where the target chance comes from, for the warning below: the
  // scenario's [scenarios.risk] table when it sets one.
  std::string target_table = "[risk]";
  // Declared outside the branch because the reference runs, below, may refer to it until the
  // function ends.
  PlanDocument scenario;
  if (request.scenario) {
    for (const PlanScenario& s : document.scenarios) {
      // Looked up in the original document, since the scenario's own document no longer tells
      // which table a value came from. An unknown name simply matches nothing here;
      // scenario_document is what refuses it.
      if (s.name == *request.scenario && s.risk.target_chance) target_table = "[scenarios.risk]";
    }
    scenario = risk::scenario_document(document, *request.scenario);
    // The plan passed in was resolved without the scenario's changes, so it has to be resolved
    // again from the changed document, on the request's date.
    run.plan = resolve_plan(scenario, request.date);
    run.scenario = request.scenario;
  }
  const PlanDocument& runs = request.scenario ? scenario : document;
  risk::RiskSettings& settings = run.settings;
  settings = risk::risk_settings_of(runs);
  // The plan's target is in percent while the request's is a fraction: 0.9 in the plan means 0.9
  // %, but target=0.9 in a request means 90 %. There is no warning when the request gives a
  // target, because the plan's is then not used.
  if (const std::optional<double> chance = runs.risk.target_chance;
      chance && *chance > 0 && *chance < 1 && !request.target) {
    std::ostringstream warning;
    warning << target_table << " target_chance " << *chance << " is read as " << *chance << " %; for 90 % write 90";
    run.warnings.push_back(warning.str());
  }
  // Paths from the request are taken as they are, having met their bound in risk_request. Only the
  // plan's own number is capped: with 50000 in the plan and a bound of 10000, paths_capped holds
  // 50000 and the run takes 10000.
  if (request.paths) {
    settings.paths = *request.paths;
  } else if (most_paths && settings.paths > *most_paths) {
    run.paths_capped = settings.paths;
    settings.paths = *most_paths;
  }
  if (request.seed) settings.market.seed = *request.seed;
  if (request.target) settings.target = *request.target;
  if (request.threads) settings.workers = *request.threads;
  if (request.mode) settings.market.mode = *request.mode;
  if (request.from) settings.deposit_from = *request.from;
  if (request.to) settings.deposit_to = *request.to;
  settings.solve_deposits = request.solve_deposits;
  return run;
}

std::string RiskAnswer::json() const { return risk::risk_json(report); }
std::string RiskAnswer::text(const std::string& plan_name) const { return risk::risk_text(report, plan_name); }

// The date should be the one risk_run was given, since a scenario's plan was resolved on it.
RiskAnswer risk(const RiskRun& run, const CalendarDate& date) {
  RiskAnswer answer{risk::run_risk(run.plan, date, run.settings)};
  // The simulation is not told the scenario's name, so it is put on the report afterwards for the
  // writers.
  answer.report.scenario = run.scenario;
  return answer;
}

}  // namespace zor::app
