#include "reports/cost_projection_table.h"

#include <gtest/gtest.h>

#include <string>

#include "base/stored_numbers.h"
#include "reports/report_fixture.h"

namespace zortest {
namespace {

using zor::store_single;

class CostProjectionTableTest : public ReportFixture {
 protected:
  // A child in school from plan year 1 with one school year, so the table
  // has one school row and the half-year tail.
  void one_school_year(float inflation_rate) {
    zor::ChildPlan& c = child();
    c.child_name = "MAVIS";
    c.report_flag = 'Y';
    c.first_school_year = 1;
    c.school_years = 1;
    c.year_of_school_at_start = 1;
    c.inflation_rate = inflation_rate;
    c.calendar_year[1] = 2026;
    c.calendar_year[2] = 2027;
  }
};

struct TitleCase {
  int name_length;
  std::vector<std::string> title_lines;
};

// The title T begins in column h = (80 - L) / 2 (whole part) and the date
// in column 68. A title of up to 57 characters is one string; a longer one
// is printed with column moves, and the move to column 68 starts a new line.
TEST_F(CostProjectionTableTest, TitleLineByLengthOfTheName) {
  const std::string title = "EDUCATIONAL COST PROJECTION FOR ";
  const auto name_of = [](int length) { return std::string(static_cast<std::size_t>(length), 'N'); };
  const TitleCase cases[] = {
      {1, {std::string(22, ' ') + title + "N" + std::string(12, ' ') + "MAR-05-2026"}},
      {25, {std::string(10, ' ') + title + name_of(25) + "MAR-05-2026"}},
      {26, {std::string(10, ' ') + title + name_of(26), std::string(67, ' ') + "MAR-05-2026"}},
      {31, {std::string(7, ' ') + title + name_of(31), std::string(67, ' ') + "MAR-05-2026"}},
  };
  for (const TitleCase& c : cases) {
    sink.bytes.clear();
    child().child_name = name_of(c.name_length);
    zor::cost_projection_heading(context, 1);
    const std::vector<std::string> printed = lines();
    ASSERT_GE(printed.size(), c.title_lines.size() + 1) << c.name_length;
    for (std::size_t i = 0; i < c.title_lines.size(); ++i) {
      EXPECT_EQ(printed[i], c.title_lines[i]) << "name of " << c.name_length << ", line " << i + 1;
    }
    EXPECT_EQ(printed[c.title_lines.size()], "") << c.name_length;  // the first blank line
    EXPECT_EQ(pagination.line_counter, 9) << c.name_length;  // the wrapped line is not counted
  }
}

TEST_F(CostProjectionTableTest, TitleOnlyHeadingPrintsTheTitleLineAlone) {
  child().child_name = "MAVIS";
  pagination.title_only = true;
  zor::cost_projection_heading(context, 1);
  EXPECT_EQ(sink.bytes, std::string(20, ' ') + "EDUCATIONAL COST PROJECTION FOR MAVIS" +
                            std::string(10, ' ') + "MAR-05-2026\r\n");
  EXPECT_EQ(pagination.line_counter, 2);
}

// The inflation percent is the fraction x 100 stored as a single before its
// picture: 2.035 % is held as the fraction 0.02035 (a single), whose x 100 in
// double is 2.03499..., but stored as a single it is 2.0350001 and prints
// 2.04.
TEST_F(CostProjectionTableTest, InflationPercentIsStoredAsASingleBeforeItsPicture) {
  one_school_year(store_single(2.035 / 100));
  zor::report_cost_projection(*tables, context, 1);
  EXPECT_EQ(line_starting("       Assumes Educational"),
            "       Assumes Educational Future Cost Inflation Rate Assumption:   2.04 %");
}

struct PreSchoolCase {
  char deposits_to_student;
  std::string row;            // the pre-school row of plan year 1
  float total_gifts_after;    // 100 from the projection + one pre-school amount
};

// Before school the row shows the pre-school gifts/grants, with the year's
// gifts/grants (the moved deposit) only when the deposits go to the student
// account; the total adds the pre-school amount alone.
TEST_F(CostProjectionTableTest, PreSchoolRowShowsTheMovedDepositOnlyForChoiceY) {
  const PreSchoolCase cases[] = {
      {'Y', "2026·····n/a···············0·········0·········1,250············0········1,250", 900},
      {'N', "2026·····n/a···············0·········0···········800············0··········800", 900},
      {'X', "2026·····n/a···············0·········0···········800············0··········800", 900},
  };
  for (const PreSchoolCase& c : cases) {
    sink.bytes.clear();
    *tables = zor::ChildPlanTables{};
    tables->current_year = 2026;
    tables->number_of_children = 1;
    one_school_year(0.05f);
    child().first_school_year = 2;
    child().deposits_to_student = c.deposits_to_student;
    child().pre_school_gifts = 800;
    child().gifts_grants[1] = 450;
    child().total_gifts_grants = 100;
    zor::report_cost_projection(*tables, context, 1);
    EXPECT_EQ(lines()[9], blanks(c.row)) << c.deposits_to_student;
    EXPECT_EQ(child().cost_total_gifts_grants, c.total_gifts_after) << c.deposits_to_student;
    EXPECT_EQ(child().total_gifts_grants, 100) << c.deposits_to_student;  // the projection's stays
  }
}

}  // namespace
}  // namespace zortest
