#include "risk/deposit_fans.h"

#include <cstddef>

#include "planning/deposit_solver.h"

namespace zor::risk {

Plan plan_with_risk_deposits(const Plan& plan, const RiskReport& report) {
  Plan out = plan;
  for (const ChildRisk& child : report.children) {
    const DepositAnswer& deposit = child.deposit;
    if (!deposit.solved || !deposit.reachable || deposit.per_year <= 0 || deposit.saving_ended) continue;
    out = planning::with_level_deposit(std::move(out), child.child, deposit.window, deposit.per_year, report.date.year);
  }
  return out;
}

void add_fans_with_deposits(RiskReport& report, const Plan& plan, const RiskSettings& settings) {
  if (!report.family.deposits_solved) return;
  RiskSettings fans_only = settings;
  fans_only.solve_deposits = false;
  const RiskReport with = run_risk(plan_with_risk_deposits(plan, report), report.date, fans_only);
  for (std::size_t k = 0; k < report.children.size() && k < with.children.size(); ++k) {
    report.children[k].fan_with_deposits = with.children[k].fan;
  }
  report.family.fan_with_deposits = with.family.fan;
}

}  // namespace zor::risk
