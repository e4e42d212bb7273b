// Plans the tables cannot hold are refused by the projection (or the report
// preparation), before anything is printed, with the child and the cause.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "family.h"
#include "model/projection.h"

namespace zor {
namespace {

using zortest::example_child;
using zortest::family_of;
using zortest::load_family;
using zortest::put_funding_field;

// The message of the refusal of loading `files`, or "" when they load.
std::string refusal(const PlanFiles& files) {
  auto tables = std::make_unique<ChildPlanTables>();
  try {
    load_family(*tables, files, 'Y');
  } catch (const RunError& error) {
    return error.what();
  }
  return "";
}

std::string refusal(const Plan& plan) { return refusal(encode_plan(plan)); }

PlanChild starting_in(const std::string& name, int years_from_now, int school_years) {
  PlanChild child = example_child(name, years_from_now);
  child.cost_groups[0].years = school_years;
  return child;
}

TEST(Refusal, PlanRunningBeyondPlanYear51) {
  // The calendar years reach first school year + school years + 1.
  EXPECT_EQ(refusal(family_of({starting_in("Cleo", 46, 3)})), "");
  EXPECT_EQ(refusal(family_of({starting_in("Cleo", 0, 49)})), "");
  EXPECT_EQ(refusal(family_of({starting_in("Cleo", 46, 4)})),
            "Child 1 (CLEO): the plan needs plan years up to 52 (school starting in plan year 47, "
            "4 school years); the tables end at plan year 51");
  EXPECT_EQ(refusal(family_of({starting_in("Ada", 0, 1), starting_in("Cleo", -3, 50)})),
            "Child 2 (CLEO): the plan needs plan years up to 52 (school starting in plan year 1, "
            "50 school years); the tables end at plan year 51");
  // Counted wide: a start year far out is refused, not overflowed.
  EXPECT_EQ(refusal(family_of({starting_in("Cleo", 99999 - zortest::kYear, 4)})),
            "Child 1 (CLEO): the plan needs plan years up to 97979 (school starting in plan year 97974, "
            "4 school years); the tables end at plan year 51");
}

TEST(Refusal, NegativeGroupYearsDoNotLengthenTheLimit) {
  // 55 + (-9) school years would fit; the 55 years alone do not.
  PlanChild child = starting_in("Cleo", 0, 55);
  child.cost_groups[1] = {100, 0, 0, -9};
  EXPECT_EQ(refusal(family_of({child})),
            "Child 1 (CLEO): the plan needs plan years up to 57 (school starting in plan year 1, "
            "55 school years); the tables end at plan year 51");
}

TEST(Refusal, FamilyPlanSpanWhoseSummaryRowsRunBeyondPlanYear51) {
  // Spans 45, then 45 - 1 + 6 = 50 (51 summary rows), then 50 - 6 + 7 = 51.
  const PlanChild first = starting_in("Ada", 0, 45);
  const PlanChild second = starting_in("Bo", 5, 44);
  const PlanChild third = starting_in("Cleo", 6, 43);
  EXPECT_EQ(refusal(family_of({first, second})), "");
  EXPECT_EQ(refusal(family_of({first, second, third})),
            "Child 3 (CLEO): the family plan span of 51 years needs summary rows up to plan year 52; "
            "the tables end at plan year 51");
}

TEST(Refusal, RatesOfMinus100PercentOrLess) {
  const struct {
    double student, parental, inflation;
    const char* message;
  } cases[] = {
      {-99.9, -99.9, -99.9, ""},
      {-100, 5, 5, "Child 1 (CLEO): the student account after-tax growth rate of -100 % is -100 % or less"},
      {6, -250, 5, "Child 1 (CLEO): the parental account after-tax growth rate of -250 % is -100 % or less"},
      {6, 5, -100, "Child 1 (CLEO): the inflation rate of -100 % is -100 % or less"},
      {6, 5, -150, "Child 1 (CLEO): the inflation rate of -150 % is -100 % or less"},
  };
  for (const auto& rates : cases) {
    PlanChild child = example_child("Cleo", 0);
    child.student_growth_rate = rates.student;
    child.parental_growth_rate = rates.parental;
    child.inflation_rate = rates.inflation;
    EXPECT_EQ(refusal(family_of({child})), rates.message) << rates.student << " " << rates.parental;
  }
}

TEST(Refusal, OverflowNamesTheChildAndTheValue) {
  const Plan plan = family_of({example_child("Ada", 0), example_child("Cleo", 0)});
  PlanFiles too_big = encode_plan(plan);
  put_funding_field(too_big, 2, funding_layout::kTrustAssets, "1E39");
  EXPECT_EQ(refusal(too_big), "Child 2 (CLEO): Overflow in the trust assets");

  PlanFiles far_back = encode_plan(plan);
  put_funding_field(far_back, 1, funding_layout::kSchoolStartYear, "-1E10");
  EXPECT_EQ(refusal(far_back), "Child 1 (ADA): Overflow in the school start year");

  // 99,999 inflated by 99,999 % a year is beyond the single range by plan year 13.
  PlanChild dear = starting_in("Cleo", 0, 20);
  dear.cost_groups[0].present_cost = 99999;
  dear.inflation_rate = 99999;
  EXPECT_EQ(refusal(family_of({dear})), "Child 1 (CLEO): Overflow in the costs of plan year 13");

  // The trust yield, added by the report preparation.
  PlanChild trust = example_child("Cleo", 0);
  trust.trust_assets = 1e38;
  trust.trust_yield = 9999;
  EXPECT_EQ(refusal(family_of({trust})), "Child 1 (CLEO): Overflow in the student account deposits");
}

// A field that the projection does not use is not decoded, so a number in it
// that no single can hold refuses nothing: the amounts of a cost group that
// contributes no school year, a deposit beyond the plan's deposit years.
TEST(Refusal, OnlyTheFieldsTheProjectionUsesCanOverflow) {
  struct Case {
    const char* what;
    int group_years;       // of cost group 2
    FieldSpan field;
    const char* message;   // "" = loads
  };
  const FieldSpan cost = funding_layout::cost_group_field(2, funding_layout::kGroupPresentCost);
  const FieldSpan gifts = funding_layout::cost_group_field(2, funding_layout::kGroupGiftsGrants);
  const FieldSpan earnings = funding_layout::cost_group_field(2, funding_layout::kGroupStudentEarnings);
  const Case cases[] = {
      {"cost, no years", 0, cost, ""},
      {"gifts, no years", 0, gifts, ""},
      {"earnings, no years", 0, earnings, ""},
      {"cost, negative years", -1, cost, ""},
      {"cost, one year", 1, cost, "Child 1 (CLEO): Overflow in cost group 2"},
      {"earnings, one year", 1, earnings, "Child 1 (CLEO): Overflow in cost group 2"},
      // Four school years from this year: deposits are read for plan years 1 to 5.
      {"deposit of plan year 6", 0, funding_layout::annual_deposit_field(6), ""},
      {"deposit of plan year 5", 0, funding_layout::annual_deposit_field(5),
       "Child 1 (CLEO): Overflow in the annual deposit of plan year 5"},
  };
  for (const Case& c : cases) {
    PlanChild child = example_child("Cleo", 0);
    child.cost_groups[1] = {200, 0, 0, c.group_years};
    PlanFiles files = encode_plan(family_of({child}));
    put_funding_field(files, 1, c.field, "1E99");
    EXPECT_EQ(refusal(files), c.message) << c.what;
  }
}

}  // namespace
}  // namespace zor
