// The owner scenario: the student account held as the parents' education
// savings account, or the reverse, beside the plan as written.

#include <gtest/gtest.h>

#include <string>

#include "planfile/plan_document.h"
#include "planning/compare.h"
#include "planning/scenarios.h"
#include "planning/summary_forms.h"

namespace zor::planning {
namespace {

const CalendarDate kDate{2027, 3, 1};

// One child, school in 2028 for one year at 30,000 (no inflation, no
// growth): 20,000 in the parental account and 10,000 in the student
// account at the start of 2028. Two parents earning 60,000 and 40,000.
const char* const kPlan = R"([family]
inflation_rate = 0
student_growth_rate = 0
parental_growth_rate = 0

[family.finances]
parent_earnings = 60000
other_parent_earnings = 40000
adjusted_gross_income = 100000
income_tax = 8000
assets = 5000
family_size = 4

[[children]]
name = "Wren"
school_start_year = 2028
student_starting_balance = 10000
annual_deposits = [20000]
[[children.cost_groups]]
present_cost = 30000
years = 1

[[scenarios]]
name = "Held by the parents"
student_account_owner = "parent"

[[scenarios]]
name = "In Wren's name"
  [[scenarios.children]]
  child = "Wren"
  student_account_owner = "student"
)";

// The SAIs, worked by hand from the 2026-27 tables (tests/planning/
// aid_estimate_test.cpp has the steps): 11,354 with the account in the
// student's name (20 % of 10,000 = 2,000 of it), 9,778 held by the parents
// (12 % of 35,000 added to the parents' income, assessed at 34 to 40 %).
TEST(AidScenarios, TheOwnerScenarioMovesTheAccountBetweenTheStudentAndTheParents) {
  const PlanDocument document = read_plan_document(kPlan);
  EXPECT_EQ(with_scenario(document, 0).children.at(0).student_account_owner, "parent");
  EXPECT_EQ(with_scenario(document, 1).children.at(0).student_account_owner, "student");
  EXPECT_EQ(scenario_descriptions(document, 0),
            std::vector<std::string>{"student account held as the parents' education savings"});

  const Comparison comparison = compare_scenarios(document, kDate);
  ASSERT_EQ(comparison.rows.size(), 3u);
  const aid::Dollars expected[] = {11354, 9778, 11354};
  for (std::size_t r = 0; r < 3; ++r) {
    SCOPED_TRACE(comparison.rows[r].name);
    ASSERT_TRUE(comparison.rows[r].aid);
    EXPECT_EQ(comparison.rows[r].aid->as_written.children.at(0).years.at(0).sai.sai, expected[r]);
    // The model's own figures do not change with the owner.
    EXPECT_EQ(figures_json_value(comparison.rows[r].summary.children.at(0).figures),
              figures_json_value(comparison.rows[0].summary.children.at(0).figures));
  }
  const std::string text = compare_text(comparison);
  EXPECT_NE(text.find("After expected grants (an estimate"), std::string::npos) << text;
  EXPECT_TRUE(compare_json_value(comparison)["scenarios"][1].contains("after_expected_grants"));
}

TEST(AidScenarios, AComparisonWithoutFinancesHasNoAidReading) {
  std::string text = kPlan;
  const std::size_t from = text.find("[family.finances]");
  text.erase(from, text.find("[[children]]") - from);
  const Comparison comparison = compare_scenarios(read_plan_document(text), kDate);
  for (const ScenarioSummary& row : comparison.rows) EXPECT_FALSE(row.aid);
  EXPECT_EQ(compare_text(comparison).find("grants"), std::string::npos);
}

}  // namespace
}  // namespace zor::planning
