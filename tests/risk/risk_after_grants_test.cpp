// The risk after the expected grants: with no volatility every path is the
// model's own run, so the deposit solved for the target chance is the
// deterministic reading's level deposit after the grants, and the model
// run on that deposit against the costs less the grants has no shortage,
// while a dollar less a year leaves one.

#include <gtest/gtest.h>

#include "planfile/plan_document.h"
#include "planning/family_summary.h"
#include "planning/results.h"
#include "risk/risk_after_grants.h"
#include "risk/risk_plans.h"
#include "risk/risk_settings.h"

namespace zor::risk {
namespace {

constexpr CalendarDate kToday{2027, 1, 4};

// A family whose income brings a Pell Grant every school year: one parent
// earning 30,000, two children four years apart.
const char* kPlan = R"(
[family]
inflation_rate = 4
student_growth_rate = 5
parental_growth_rate = 6

[family.finances]
parent_earnings = 30000
adjusted_gross_income = 30000
income_tax = 0
family_size = 3

[[children]]
name = "Ada"
school_start_year = 2033
annual_deposits = [2000, 2000, 2000]
[[children.cost_groups]]
present_cost = 20000
years = 4

[[children]]
name = "Ben"
school_start_year = 2037
student_account_owner = "parent"
[[children.cost_groups]]
present_cost = 18000
years = 4
)";

TEST(RiskAfterGrants, WithoutVolatilityTheDepositIsTheDeterministicReadingsOwn) {
  const PlanDocument document = read_plan_document(kPlan);
  const Plan plan = resolve_plan(document, kToday);
  const MarketData still = zortest::still_market_data();
  RiskSettings settings = risk_settings_of(document);
  settings.paths = 50;
  settings.workers = 1;
  settings.market_data = &still;
  const AfterGrantsRisk risk = run_risk_after_grants(*planning::aid_finances(document), plan, kToday, settings);
  const planning::AfterGrants& aid = risk.aid;
  ASSERT_EQ(risk.report.children.size(), 2u);
  for (std::size_t c = 0; c < 2; ++c) {
    SCOPED_TRACE("child " + std::to_string(c + 1));
    // The grants pay part of each year.
    EXPECT_GT(aid.estimate.children[c].total_pell, 0);
    const planning::ClosingDeposit& level = aid.summary.children[c].figures.level;
    ASSERT_TRUE(level.yearly);
    ASSERT_GT(*level.yearly, 0);
    const DepositAnswer& d = risk.report.children[c].deposit;
    EXPECT_TRUE(d.reachable);
    EXPECT_EQ(d.per_year, *level.yearly);
    EXPECT_EQ(d.window.from_year, level.window.from_year);
    EXPECT_EQ(d.window.to_year, level.window.to_year);
    EXPECT_EQ(d.chance, 1.0);
  }
  // At the published price the deposit is larger.
  const RiskReport at_price = run_risk(plan, kToday, settings);
  EXPECT_GT(at_price.children[0].deposit.per_year, risk.report.children[0].deposit.per_year);

  // The model on the written-back deposits against the costs less the
  // grants: no shortage; a dollar a year less for the first child: one.
  const auto shortage = [&](double less) {
    const planning::DepositWindow& w = aid.summary.children[0].figures.level.window;
    const Plan saved = planning::with_level_deposit(aid.plan_with_grants, 1, w,
                                                    risk.report.children[0].deposit.per_year - less, kToday.year);
    return planning::results_of(saved, kToday.year).children[0].total_shortage;
  };
  EXPECT_EQ(shortage(0), 0);
  EXPECT_LT(shortage(1), 0);
}

}  // namespace
}  // namespace zor::risk
