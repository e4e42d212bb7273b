/*
 * Runs the risk simulation again on the plan with its expected grants, and sets that second report
 * beside the plain one as text or JSON. The result of run_risk_after_grants carries both the aid
 * reading and the report, and the two writers take their award year and figures from it.
 */
#include "risk/risk_after_grants.h"

#include <vector>

#include <nlohmann/json.hpp>

namespace zor::risk {

AfterGrantsRisk run_risk_after_grants(const planning::AidFinances& finances, const Plan& plan,
                                      const CalendarDate& today, const RiskSettings& settings) {
  std::vector<planning::SavingYears> saving(plan.children.size());
  // The settings' saving years count children from 1, so child c here takes entry c + 1; a child
  // beyond the last entry keeps default saving years.
  for (std::size_t c = 0; c < saving.size() && c < settings.saving_years.size() - 1; ++c) {
    saving[c] = settings.saving_years[c + 1];
  }
  AfterGrantsRisk out{planning::after_expected_grants(finances, plan, today, saving), {}};
  out.report = run_risk(out.aid.plan_with_grants, today, settings);
  return out;
}

std::string risk_text_with_aid(const RiskReport& report, const AfterGrantsRisk& after, const std::string& plan_name) {
  return risk_text(report, plan_name) +
         "\nAfter expected grants (an estimate)\n"
         "The same paths with each school year's expected Pell Grant received, as the\n"
         "summary estimates them (the " +
         after.aid.as_written.award_year + " award year's tables, formula A):\n\n" + risk_text(after.report, plan_name);
}

std::string risk_json_with_aid(const RiskReport& report, const AfterGrantsRisk& after) {
  nlohmann::ordered_json out = nlohmann::ordered_json::parse(risk_json(report));
  // Parsed back so that it nests as an object, not as quoted text.
  nlohmann::ordered_json reading = nlohmann::ordered_json::parse(risk_json(after.report));
  reading["estimate"] = true;
  reading["award_year"] = after.aid.as_written.award_year;
  out["after_expected_grants"] = std::move(reading);
  return out.dump(2) + "\n";
}

}  // namespace zor::risk
