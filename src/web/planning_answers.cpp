#include "web/planning_answers.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "app/settings.h"
#include "base/run_error.h"
#include "input/input_files.h"
#include "model/child_plan_tables.h"
#include "planning/aid_estimate.h"
#include "planning/aid_forms.h"
#include "planning/compare.h"
#include "planning/deposit_solver.h"
#include "planning/family_summary.h"
#include "planning/school_presets.h"
#include "planning/summary_forms.h"
#include "risk/risk_settings.h"
#include "web/api_error.h"

namespace zor::web {

namespace {

const std::string* parameter(const QueryParameters& parameters, const char* name) {
  const auto it = parameters.find(name);
  return it == parameters.end() ? nullptr : &it->second;
}

// The parameter `name` read by the settings' reader `read`, as zorplan
// reads its option; a text the setting does not take is 400 at the
// parameter, with the setting's own words.
template <class Read>
auto setting_parameter(const QueryParameters& parameters, const char* name, Read&& read)
    -> std::optional<decltype(read(std::string_view()))> {
  const std::string* text = parameter(parameters, name);
  if (!text) return std::nullopt;
  try {
    return read(*text);
  } catch (const app::SettingError& e) {
    throw ApiError(400, name, "expected " + e.reason());
  }
}

std::optional<int> year_parameter(const QueryParameters& parameters, const char* name) {
  return setting_parameter(parameters, name, [name](std::string_view text) { return app::year_setting(name, text); });
}

// The plan was checked on the date, so the model takes it as written; a
// refusal here comes from a deposit the solver tried.
[[noreturn]] void model_refuses(const std::exception& e) {
  throw ApiError(422, "", std::string("the model refuses the plan: ") + e.what());
}

// The deposit window's years lie in plan years 1 to 51; the first is not
// after the last.
void check_deposit_years(const std::optional<int>& from, const std::optional<int>& to, const CalendarDate& date) {
  const int first = date.year;
  const int last = date.year + kLastPlanYear - 1;
  const auto check_year = [&](const std::optional<int>& year, const char* name) {
    if (year && (*year < first || *year > last)) {
      throw ApiError(400, name,
                     "the deposit years lie in " + std::to_string(first) + " (the current year) to " +
                         std::to_string(last) + " (plan year " + std::to_string(kLastPlanYear) + "), not " +
                         std::to_string(*year));
    }
  };
  check_year(from, "from");
  check_year(to, "to");
  if (from && to && *to < *from) throw ApiError(400, "to", "the last deposit year comes before the first");
}

}  // namespace

void refuse_unknown_parameters(const QueryParameters& parameters, std::initializer_list<const char*> known) {
  for (auto it = parameters.begin(); it != parameters.end(); ++it) {
    if (std::find_if(known.begin(), known.end(), [&](const char* k) { return it->first == k; }) == known.end()) {
      throw ApiError(400, it->first, "unknown parameter");
    }
    if (parameters.count(it->first) > 1) throw ApiError(400, it->first, "given more than once");
  }
}

std::string summary_answer(const PlanDocument& document, const Plan& plan, const CalendarDate& date) {
  try {
    const std::vector<planning::SavingYears> saving = planning::saving_years(document);
    const planning::FamilySummary summary = planning::summarize(plan, date, saving);
    // With the family's finances, the reading after the expected grants.
    if (const std::optional<planning::AidFinances> finances = planning::aid_finances(document)) {
      return planning::summary_json_with_aid(summary, planning::after_expected_grants(*finances, plan, date, saving));
    }
    return planning::summary_json(summary);
  } catch (const RunError& e) {
    model_refuses(e);
  } catch (const PlanError& e) {
    model_refuses(e);
  }
}

std::string compare_answer(const CheckedDocument& plan, const CalendarDate& date, const std::string& prefix) {
  try {
    return planning::compare_json(planning::compare_scenarios(plan.document, date));
  } catch (const planning::ScenarioError& e) {
    // The comparison names the scenario it stopped at ("scenario \"NAME\":
    // ..."; names are unique): its place in the plan is the error's field.
    const std::string message = e.what();
    planning::PlanCheck refusal{planning::CheckLevel::error, "scenario", 0, "", {}, message};
    for (std::size_t s = 0; s < plan.document.scenarios.size(); ++s) {
      if (message.starts_with("scenario \"" + plan.document.scenarios[s].name + "\": ")) {
        refusal.path = "scenarios[" + std::to_string(s + 1) + "]";
        refusal.place = plan.document.place_of(refusal.path);
        break;
      }
    }
    std::vector<planning::PlanCheck> checks{refusal};
    for (const planning::PlanCheck& check : plan.checked.checks) {
      if (check.level != planning::CheckLevel::error) checks.push_back(check);
    }
    const std::string field =
        refusal.path.empty() ? prefix : (prefix.empty() ? refusal.path : prefix + "." + refusal.path);
    throw ApiError(422, field, message, checks_json(checks));
  }
}

std::string presets_answer(int year) { return planning::school_presets_json(year); }

SolveAsked solve_asked(const QueryParameters& parameters) {
  SolveAsked asked;
  asked.child = setting_parameter(parameters, "child", app::child_setting);
  asked.from = year_parameter(parameters, "from");
  asked.to = year_parameter(parameters, "to");
  return asked;
}

std::string solve_answer(const PlanDocument& document, const Plan& plan, const CalendarDate& date,
                         const SolveAsked& asked) {
  if (asked.child && *asked.child > static_cast<int>(plan.children.size())) {
    throw ApiError(400, "child",
                   "the plan has no child " + std::to_string(*asked.child) + " (it has " +
                       std::to_string(plan.children.size()) + ")");
  }
  check_deposit_years(asked.from, asked.to, date);
  // The default windows keep to the plan's saving years, as zorplan solve's.
  const planning::SolveOptions window{asked.from, asked.to, planning::saving_years(document)};
  const auto solve = [&](const Plan& on) {
    if (asked.child) return std::vector<planning::SolvedDeposit>{planning::solve_deposit(on, date.year, *asked.child, window)};
    return planning::solve_family(on, date.year, window).children;
  };
  try {
    const std::vector<planning::SolvedDeposit> solved = solve(plan);
    // With the family's finances, the same deposits after the expected
    // grants, as zorplan solve gives them.
    if (const std::optional<planning::AidFinances> finances = planning::aid_finances(document)) {
      const planning::AfterGrants aid = planning::after_expected_grants(*finances, plan, date, window.saving);
      return planning::solve_json_with_aid(solved, solve(aid.plan_with_grants), date, !asked.child);
    }
    return planning::solve_json(solved, date, !asked.child);
  } catch (const planning::SolveError& e) {
    throw ApiError(422, "", e.what());
  } catch (const RunError& e) {
    model_refuses(e);
  } catch (const PlanError& e) {
    model_refuses(e);
  }
}

RiskAsked risk_asked(const QueryParameters& parameters, const RiskBounds& bounds) {
  RiskAsked asked;
  asked.paths = setting_parameter(parameters, "paths",
                                  [&](std::string_view text) { return app::paths_setting(text, bounds.max_paths); });
  asked.seed = setting_parameter(parameters, "seed", app::seed_setting);
  asked.target = setting_parameter(parameters, "target", app::target_setting);
  asked.mode = setting_parameter(parameters, "mode", app::mode_setting);
  asked.solve_deposits = setting_parameter(
      parameters, "solve_deposits", [](std::string_view text) { return app::yes_no_setting("solve_deposits", text); });
  asked.from = year_parameter(parameters, "from");
  asked.to = year_parameter(parameters, "to");
  if (const std::string* scenario = parameter(parameters, "scenario")) asked.scenario = *scenario;
  return asked;
}

RiskRun risk_run(const PlanDocument& document, const Plan& checked, const CalendarDate& date, const RiskAsked& asked,
                 const RiskBounds& bounds) {
  RiskRun run;
  run.plan = checked;
  PlanDocument scenario;
  if (asked.scenario) {
    try {
      scenario = risk::scenario_document(document, *asked.scenario);
      run.plan = resolve_plan(scenario, date);
    } catch (const risk::UnknownScenario& e) {
      throw ApiError(400, "scenario", e.what());
    } catch (const PlanFileError& e) {
      throw ApiError(422, "scenario", e.what());
    } catch (const PlanError& e) {
      throw ApiError(422, "scenario", e.what());
    }
    run.scenario = asked.scenario;
  }
  risk::RiskSettings& settings = run.settings;
  settings = risk::risk_settings_of(asked.scenario ? scenario : document);
  if (asked.paths) {
    settings.paths = *asked.paths;
  } else if (settings.paths > bounds.max_paths) {
    run.paths_capped = settings.paths;
    settings.paths = bounds.max_paths;
  }
  if (asked.seed) settings.market.seed = *asked.seed;
  if (asked.target) settings.target = *asked.target;
  if (asked.mode) settings.market.mode = *asked.mode;
  if (asked.from) settings.deposit_from = *asked.from;
  if (asked.to) settings.deposit_to = *asked.to;
  // As zorplan risk: the deposits are solved unless asked not to.
  settings.solve_deposits = asked.solve_deposits.value_or(true);
  return run;
}

std::string risk_answer(const RiskRun& run, const CalendarDate& date) {
  check_deposit_years(run.settings.deposit_from, run.settings.deposit_to, date);
  try {
    risk::RiskReport report = risk::run_risk(run.plan, date, run.settings);
    report.scenario = run.scenario;
    return risk::risk_json(report);
  } catch (const RunError& e) {
    // The plan was checked: what is left is a market path whose balances
    // overflow ("market path N: ...").
    throw ApiError(422, "", e.what());
  } catch (const PlanError& e) {
    model_refuses(e);
  } catch (const std::invalid_argument& e) {
    throw ApiError(422, "", e.what());
  }
}

}  // namespace zor::web
