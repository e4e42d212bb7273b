#include "risk/deposit_fans.h"

#include <cmath>
#include <cstddef>
#include <optional>
#include <vector>

#include "planning/deposit_fields.h"
#include "planning/deposit_solver.h"

namespace zor::risk {

namespace {

// The smallest level deposit from `per_year` on that the record files hold
// in each of the window's years once its own deposit is added (the run
// reads the plan from its record files: 168,911 on top of 0 is written as
// 169E3); nothing beyond the most they hold.
std::optional<double> held_deposit(const Plan& plan, int child, const planning::DepositWindow& window,
                                   int current_year, double per_year) {
  return planning::DepositFields(planning::own_deposits(plan, child, window, current_year))
      .next_from(std::ceil(per_year));
}

}  // namespace

Plan plan_with_risk_deposits(const Plan& plan, const RiskReport& report) {
  Plan out = plan;
  for (const ChildRisk& child : report.children) {
    const DepositAnswer& deposit = child.deposit;
    if (!deposit.solved || !deposit.reachable || deposit.per_year <= 0 || deposit.saving_ended) continue;
    const std::optional<double> held =
        held_deposit(out, child.child, deposit.window, report.date.year, deposit.per_year);
    if (!held) continue;
    out = planning::with_level_deposit(std::move(out), child.child, deposit.window, *held, report.date.year);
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
