#include "risk/risk_after_grants.h"

#include <vector>

namespace zor::risk {

AfterGrantsRisk run_risk_after_grants(const planning::AidFinances& finances, const Plan& plan,
                                      const CalendarDate& today, const RiskSettings& settings) {
  std::vector<planning::SavingYears> saving(plan.children.size());
  for (std::size_t c = 0; c < saving.size() && c < settings.saving_years.size() - 1; ++c) {
    saving[c] = settings.saving_years[c + 1];
  }
  AfterGrantsRisk out{planning::after_expected_grants(finances, plan, today, saving), {}};
  out.report = run_risk(out.aid.plan_with_grants, today, settings);
  return out;
}

}  // namespace zor::risk
