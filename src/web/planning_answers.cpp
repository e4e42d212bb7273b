/*
 * Turns a URL's query and an already checked plan into the JSON text of the planning use cases,
 * and maps what those throw to an ApiError. In general 400 means a parameter the asker can change,
 * and 422 a plan or scenario that cannot be worked out. A risk answer takes three calls in order:
 * risk_request reads the query, risk_run joins it with the plan's own risk settings, and
 * risk_answer works out the figures. No state is kept between calls.
 */
#include "web/planning_answers.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "app/settings.h"
#include "base/run_error.h"
#include "input/input_files.h"
#include "model/child_plan_tables.h"
#include "planning/compare.h"
#include "risk/risk_settings.h"
#include "web/api_error.h"

namespace zor::web {

namespace {

// The plan was checked on the date, so the model takes it as written; a
// refusal here comes from a deposit the solver tried.
[[noreturn]] void model_refuses(const std::exception& e) {
  // The field stays empty because the refusal cannot be pinned to one parameter. Being noreturn,
  // this lets the callers' catch blocks end without a return of their own.
  throw ApiError(422, "", std::string("the model refuses the plan: ") + e.what());
}

// The deposit window's years lie in plan years 1 to 51; the first is not
// after the last.
void check_deposit_years(const std::optional<int>& from, const std::optional<int>& to, const CalendarDate& date) {
  // Plan year 1 is the date's own year, hence the minus one below: with kLastPlanYear at 51, a
  // date in 2026 allows 2026 to 2076, both ends included.
  const int first = date.year;
  const int last = date.year + kLastPlanYear - 1;
  const auto check_year = [&](const std::optional<int>& year, const char* name) {
    // A year left out passes, so an open-ended window is accepted.
    if (year && (*year < first || *year > last)) {
      throw ApiError(400, name,
                     "the deposit years lie in " + std::to_string(first) + " (the current year) to " +
                         std::to_string(last) + " (plan year " + std::to_string(kLastPlanYear) + "), not " +
                         std::to_string(*year));
    }
  };
  check_year(from, "from");
  check_year(to, "to");
  // Equal years are a window of one year and pass.
  if (from && to && *to < *from) throw ApiError(400, "to", "the last deposit year comes before the first");
}

}  // namespace

void refuse_unknown_parameters(const QueryParameters& parameters, std::initializer_list<const char*> known) {
  // A multimap keeps repeated names side by side, so count() finds a duplicate at its first entry.
  // The refusal names the first offending parameter in key order, not in the URL's order.
  for (auto it = parameters.begin(); it != parameters.end(); ++it) {
    if (std::find_if(known.begin(), known.end(), [&](const char* k) { return it->first == k; }) == known.end()) {
      throw ApiError(400, it->first, "unknown parameter");
    }
    if (parameters.count(it->first) > 1) throw ApiError(400, it->first, "given more than once");
  }
}

// Names are not checked against a list here; that is refuse_unknown_parameters' part.
app::NamedSettings api_settings(const QueryParameters& parameters) {
  app::NamedSettings settings;
  for (const auto& [name, text] : parameters) {
    if (name != "revision") settings.set(name, text);
  }
  settings.set("format", "json");
  return settings;
}

std::string summary_answer(const PlanDocument& document, const Plan& plan, const app::SummaryRequest& request) {
  try {
    return app::summary(document, plan, request).json();
  } catch (const RunError& e) {
    model_refuses(e);
  } catch (const PlanError& e) {
    model_refuses(e);
  }
}

std::string compare_answer(const CheckedDocument& plan, const app::CompareRequest& request,
                           const std::string& prefix) {
  try {
    return app::compare(plan.document, request).json();
  } catch (const planning::ScenarioError& e) {
    // The comparison names the scenario it stopped at ("scenario \"NAME\":
    // ..."; names are unique): its place in the plan is the error's field.
    const std::string message = e.what();
    // The path starts empty: if no scenario's name matches the message, the error falls back to
    // the prefix alone as its field.
    planning::PlanCheck refusal{planning::CheckLevel::error, "scenario", 0, "", {}, message};
    for (std::size_t s = 0; s < plan.document.scenarios.size(); ++s) {
      // The closing quote and colon are part of the match, so a scenario named A is not taken for
      // one named AB.
      if (message.starts_with("scenario \"" + plan.document.scenarios[s].name + "\": ")) {
        refusal.path = "scenarios[" + std::to_string(s + 1) + "]";
        refusal.place = plan.document.place_of(refusal.path);
        break;
      }
    }
    // The refusal comes first, then the plan's checks below error level, so the answer carries
    // exactly one error.
    std::vector<planning::PlanCheck> checks{refusal};
    for (const planning::PlanCheck& check : plan.checked.checks) {
      if (check.level != planning::CheckLevel::error) checks.push_back(check);
    }
    // With prefix "plan" and the second scenario the field is "plan.scenarios[2]"; with an empty
    // prefix it is "scenarios[2]".
    const std::string field =
        refusal.path.empty() ? prefix : (prefix.empty() ? refusal.path : prefix + "." + refusal.path);
    throw ApiError(422, field, message, checks_json(checks));
  }
}

std::string presets_answer(const app::PresetsRequest& request) { return app::presets(request).json(); }

std::string solve_answer(const PlanDocument& document, const Plan& plan, const app::SolveRequest& request) {
  // Children count from 1, so in a plan of two children 2 passes and 3 is refused.
  if (request.child && *request.child > static_cast<int>(plan.children.size())) {
    throw ApiError(400, "child",
                   "the plan has no child " + std::to_string(*request.child) + " (it has " +
                       std::to_string(plan.children.size()) + ")");
  }
  check_deposit_years(request.from, request.to, request.date);
  try {
    return app::solve(document, plan, request).json();
  } catch (const planning::SolveError& e) {
    // The solver's words go out as they are, without the model's "refuses the plan" opening.
    throw ApiError(422, "", e.what());
  } catch (const RunError& e) {
    model_refuses(e);
  } catch (const PlanError& e) {
    model_refuses(e);
  }
}

app::RiskRequest risk_request(const QueryParameters& parameters, const CalendarDate& date, const RiskBounds& bounds) {
  // Capturing the bounds by reference holds because api_request calls the lambda before it
  // returns.
  return api_request(parameters, date, [&bounds](const app::NamedSettings& settings, const CalendarDate& today) {
    return app::risk_request(settings, today, bounds.max_paths);
  });
}

app::RiskRun risk_run(const PlanDocument& document, const Plan& checked, const app::RiskRequest& request,
                      const RiskBounds& bounds) {
  try {
    // The bound is passed again because the number of paths may come from the plan's [risk] table,
    // which the query's parser did not see.
    return app::risk_run(document, checked, request, bounds.max_paths);
  } catch (const risk::UnknownScenario& e) {
    throw ApiError(400, "scenario", e.what());
  } catch (const PlanFileError& e) {
    throw ApiError(422, "scenario", e.what());
  } catch (const PlanError& e) {
    throw ApiError(422, "scenario", e.what());
  }
}

std::string risk_answer(const app::RiskRun& run, const CalendarDate& date) {
  // The years are taken from the run's settings, not from the request, so years that come from the
  // plan are checked too.
  check_deposit_years(run.settings.deposit_from, run.settings.deposit_to, date);
  try {
    return app::risk(run, date).json();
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
