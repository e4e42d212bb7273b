#include "planning/report_run.h"

#include <gtest/gtest.h>

#include <string>

#include "two_children.h"

namespace zor::planning {
namespace {

// The kept verdicts are the report run's: a plan it runs through and one
// it refuses, each asked again, on another date, and after more other
// plans than are kept; the same files give the same verdict, other files
// or another date their own.
TEST(ReportRefusal, AKeptVerdictIsTheRunsForTheSameFilesAndDate) {
  const CalendarDate today = zortest::kPlanningDate;
  Plan runs = zortest::two_children();
  Plan refused = runs;
  refused.children[1].school_start_year = "2080";  // beyond the funding account table
  const PlanFiles runs_files = encode_plan(runs);
  const PlanFiles refused_files = encode_plan(refused);

  const std::optional<std::string> refusal = report_refusal_run(refused_files, today);
  ASSERT_TRUE(refusal.has_value());
  EXPECT_NE(refusal->find("plan year 51"), std::string::npos) << *refusal;
  EXPECT_FALSE(report_refusal_run(runs_files, today).has_value());

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    EXPECT_EQ(report_refusal(refused_files, today), refusal);
    EXPECT_EQ(report_refusal(runs_files, today), std::nullopt);
  }
  // On a date 30 years on the same school start is within the table.
  const CalendarDate later{2056, 3, 5};
  EXPECT_EQ(report_refusal(refused_files, later), report_refusal_run(refused_files, later));

  // More plans than are kept, each refused with its own start year: every
  // verdict is its own, and the first ones again after they were dropped.
  for (int year = 2078; year < 2078 + 300; ++year) {
    Plan other = refused;
    other.children[1].school_start_year = std::to_string(year);
    const PlanFiles files = encode_plan(other);
    const std::optional<std::string> verdict = report_refusal(files, today);
    ASSERT_TRUE(verdict.has_value());
    ASSERT_NE(verdict->find("school starting in plan year " + std::to_string(year - today.year + 1)), std::string::npos)
        << *verdict;
  }
  EXPECT_EQ(report_refusal(refused_files, today), refusal);
  EXPECT_EQ(report_refusal(runs_files, today), std::nullopt);
}

}  // namespace
}  // namespace zor::planning
