// Named colleges: a child's school named by its College Scorecard id fills
// the child's cost groups. Each expected figure is worked out by hand from
// the institution's CSV row (data/college-scorecard-institutions.csv) and
// the rule: (tuition + room and board + books) of 2021-22, times (1 + the
// school type's rise) to the power of the years from 2021-22 to the
// academic year in progress, to whole dollars.

#include <gtest/gtest.h>

#include <cmath>

#include "planfile/plan_document.h"
#include "planning/aid_estimate.h"
#include "planning/aid_forms.h"
#include "planning/named_colleges.h"
#include "planning/plan_checks.h"
#include "planning/scenarios.h"

namespace zor::planning {
namespace {

// 4 January 2027: the academic year 2026-27, five years after 2021-22.
constexpr CalendarDate kToday{2027, 1, 4};

PlanDocument plan_with_college(const std::string& college_lines, const std::string& more = "") {
  return read_plan_document(
      "[[children]]\n"
      "name = \"Ilse\"\n"
      "school_start_year = 2031\n" +
      college_lines + more +
      "[[children.cost_groups]]\n"
      "present_cost = 1000\n"
      "gifts_grants = 500\n"
      "student_earnings = 700\n"
      "years = 1\n"
      "[[children.cost_groups]]\n"
      "present_cost = 2000\n"
      "years = 1\n");
}

struct TracedCollege {
  const char* lines;
  double present_cost;  // worked from the row
  int years;
  double rise;
};

TEST(NamedColleges, CostsTracedFromTheRowToTheCostGroups) {
  const TracedCollege cases[] = {
      // 170976,University of Michigan-Ann Arbor,Ann Arbor,MI,1,3,16178,53232,...,ROOMBOARD_ON 12592,
      // ROOMBOARD_OFF 12592, BOOKSUPPLY 1048. Public four-year in-state: 2.5 %.
      // (16178 + 12592 + 1048) x 1.025^5 = 29818 x 1.131408212890625 = 33736.33
      {"college = \"170976\"\n", 33736, 4, 2.5},
      // 204796,Ohio State University-Main Campus,Columbus,OH,1,3,11936,35019,...,13392,11952,1012.
      // Out-of-state, off campus: public four-year out-of-state, 3.0 %.
      // (35019 + 11952 + 1012) x 1.03^5 = 47983 x 1.1592740743 = 55625.45
      {"college = \"204796\"\ncollege_residency = \"out_of_state\"\ncollege_housing = \"off_campus\"\n", 55625, 4,
       3.0},
      // 166027,Harvard University,Cambridge,MA,2,3,55587,55587,...,18941,,900. Private: 3.7 %.
      // (55587 + 18941 + 900) x 1.037^5 = 75428 x 1.19920597... = 90453.71
      {"college = \"166027\"\n", 90454, 4, 3.7},
      // 100760,Central Alabama Community College,Alexander City,AL,1,2,4930,8620,...,,10238,1000:
      // mostly associate's degrees, two years, public two-year 2.5 %.
      // (8620 + 10238 + 1000) x 1.025^5 = 19858 x 1.131408212890625 = 22467.50
      {"college = \"100760\"\ncollege_residency = \"out_of_state\"\ncollege_housing = \"off_campus\"\n", 22468, 2,
       2.5},
  };
  for (const TracedCollege& c : cases) {
    SCOPED_TRACE(c.lines);
    const CheckedPlan checked = check_plan(plan_with_college(c.lines), kToday);
    ASSERT_EQ(checked.errors(), 0u) << (checked.checks.empty() ? "" : checked.checks[0].message);
    const PlanChild& child = checked.plan.children[0];
    EXPECT_EQ(child.cost_groups[0].present_cost, c.present_cost);
    EXPECT_EQ(child.cost_groups[0].years, c.years);
    // The first group's gifts and earnings stay; the other groups empty.
    EXPECT_EQ(child.cost_groups[0].gifts_grants, 500);
    EXPECT_EQ(child.cost_groups[0].student_earnings, 700);
    EXPECT_EQ(child.cost_groups[1].present_cost, 0);
    EXPECT_EQ(child.cost_groups[1].years, 0);
    // The rise is the child's cost inflation.
    EXPECT_EQ(child.inflation_rate, c.rise);
  }
}

TEST(NamedColleges, GrownToTheAcademicYearInProgress) {
  EXPECT_EQ(academic_year_of({2027, 1, 4}), 2026);
  EXPECT_EQ(academic_year_of({2026, 6, 30}), 2025);
  EXPECT_EQ(academic_year_of({2026, 7, 1}), 2026);
  // On 1 September 2031 (2031-32, ten years on) Harvard's 75,428 x 1.037^10
  // = 75428 x 1.43809... = 108,472.6: above 99,999 a cost group keeps the
  // nearest thousand, 108,000.
  const CheckedPlan later = check_plan(plan_with_college("college = \"166027\"\n"), {2031, 9, 1});
  ASSERT_EQ(later.errors(), 0u);
  EXPECT_EQ(later.plan.children[0].cost_groups[0].present_cost, 108000);
  // The child's own inflation stays.
  const CheckedPlan own = check_plan(plan_with_college("college = \"166027\"\n", "inflation_rate = 4\n"), kToday);
  EXPECT_EQ(own.plan.children[0].inflation_rate, 4);
}

TEST(NamedColleges, ACollegeThatCannotBeUsedIsAnErrorOfThePlan) {
  const struct {
    const char* lines;
    const char* said;
  } cases[] = {
      {"college = \"999999\"\n", "no college of the College Scorecard file has the id \"999999\""},
      // Harvard gives no off-campus room and board, but an on-campus one.
      {"college = \"166027\"\ncollege_housing = \"off_campus\"\n",
       "no off-campus room and board for Harvard University (166027); choose college_housing = \"on_campus\""},
      // 100690,Amridge University: no figures at all.
      {"college = \"100690\"\n", "no in-state tuition for Amridge University (100690)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    const CheckedPlan checked = check_plan(plan_with_college(c.lines), kToday);
    ASSERT_EQ(checked.errors(), 1u);
    EXPECT_EQ(checked.checks[0].path, "children[1].college");
    EXPECT_NE(checked.checks[0].message.find(c.said), std::string::npos) << checked.checks[0].message;
  }
  // A choice outside its words is refused when the plan is read.
  EXPECT_THROW(plan_with_college("college = \"170976\"\ncollege_residency = \"abroad\"\n"), PlanFileError);
}

TEST(NamedColleges, NetPriceOfTheFamilysIncomeBand) {
  PlanDocument document = plan_with_college("college = \"170976\"\n");
  const NamedCollegeCost cost = named_college_cost(*college_choice(document.children[0]), 0, kToday);
  // Michigan's NPT43_PUB (48,001-75,000) is 12,432 of 2020-21, grown six
  // years at 2.5 %: 12432 x 1.159693418... = 14417.31.
  const std::optional<CollegeNetPrice> banded = college_net_price(cost, 60000.0);
  ASSERT_TRUE(banded);
  EXPECT_EQ(banded->band, "48,001-75,000");
  EXPECT_EQ(banded->published, 12432);
  EXPECT_NEAR(banded->grown, 14417.31, 0.01);
  // 110,001 and more: NPT45_PUB 27,199; exactly 110,000 is the band below
  // (NPT44_PUB 18,938).
  EXPECT_EQ(college_net_price(cost, 250000.0)->published, 27199);
  EXPECT_EQ(college_net_price(cost, 110000.0)->published, 18938);
  // No income known: the average over every income, NPT4_PUB 17,086.
  const std::optional<CollegeNetPrice> average = college_net_price(cost, std::nullopt);
  EXPECT_EQ(average->band, "");
  EXPECT_EQ(average->published, 17086);
}

TEST(NamedColleges, TheCollegesNetPriceStandsBesideThePlansAidEstimate) {
  PlanDocument document = plan_with_college("college = \"170976\"\n");
  document.finances = PlanFinances{};
  document.finances->adjusted_gross_income = 52000;
  document.finances->untaxed_income = 8000;  // 60,000 together: the 48,001-75,000 band
  const CheckedPlan checked = check_plan(document, kToday);
  ASSERT_EQ(checked.errors(), 0u);
  const AfterGrants aid =
      after_expected_grants(*aid_finances(document), checked.plan, kToday, saving_years(document));
  const ChildAid& child = aid.as_written.children[0];
  ASSERT_TRUE(child.college);
  EXPECT_EQ(child.college->published, 12432);
  EXPECT_NEAR(child.college->grown, 14417.31, 0.01);
  // The school years' costs are the college's grown on by its rise from
  // today: 33,736 x 1.025^4 = 37,238.3 in 2031.
  ASSERT_FALSE(child.years.empty());
  EXPECT_NEAR(child.years[0].cost, 33736 * std::pow(1.025, 4), 1.0);
  const std::string text = aid_text(aid, summarize(checked.plan, kToday, saving_years(document)));
  EXPECT_NE(text.find("University of Michigan-Ann Arbor (170976)"), std::string::npos) << text;
  EXPECT_NE(text.find("for incomes 48,001-75,000, 12,432 in 2020-21"), std::string::npos) << text;
  EXPECT_NE(text.find("grown 2.5 % a year to 2026-27: 14,417 a year"), std::string::npos) << text;
}

TEST(NamedColleges, AScenarioPresetReplacesTheCollege) {
  PlanDocument document = plan_with_college("college = \"166027\"\n");
  document.scenarios.push_back({});
  document.scenarios[0].name = "Public";
  document.scenarios[0].values.preset = "public-four-year-in-state";
  const CheckedPlan checked = check_plan(with_scenario(document, 0), kToday);
  ASSERT_EQ(checked.errors(), 0u);
  // The preset's 11,950 + 13,900, not Harvard's figures.
  EXPECT_EQ(checked.plan.children[0].cost_groups[0].present_cost, 25850);
}

}  // namespace
}  // namespace zor::planning
