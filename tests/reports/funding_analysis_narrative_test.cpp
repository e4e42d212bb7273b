#include "reports/funding_analysis_narrative.h"

#include <gtest/gtest.h>

#include <string>

#include "base/stored_numbers.h"
#include "reports/report_fixture.h"

namespace zortest {
namespace {

using zor::store_single;

// Pads a caption to column 70 and puts a wide-amount field after it.
std::string at_70(const std::string& caption, const std::string& amount) {
  return caption + std::string(69 - caption.size(), ' ') + std::string(9 - amount.size(), ' ') + amount;
}

class NarrativeTest : public ReportFixture {
 protected:
  NarrativeTest() {
    zor::ChildPlan& c = child();
    c.child_name = "MAVIS";
    c.school_years = 3;
    c.first_school_year = 1;
    c.inflation_rate = 0.05f;
    c.parental_growth_rate = 6;
    c.student_growth_rate = 5;
    c.cost_total_gifts_grants = 1000;
    // As the child's simulation and alternatives left it.
    c.last_simulated_plan_year = 4;
    c.planned_parental_contributions = 2000;
    c.deposit_span = 3;
  }

  void surplus_of(float last_year_balance) {
    child().fund_ending_balance[4] = last_year_balance;
    child().negative_balance_total = 0;
  }

  void shortage_of(float negative_balance_total) {
    child().fund_ending_balance[4] = -100;
    child().negative_balance_total = negative_balance_total;
    child().single_sum_deposit = -900;
    child().parental_rate_annual_deposit = -250.5f;
    child().student_rate_annual_deposit = -260.5f;
  }

  void print() { zor::report_funding_analysis(*tables, context, 1); }
};

struct RateCase {
  float inflation_rate;
  std::string shown;
};

// The rate picture is "#.## %" up to 9.9999 and "##.## %" above; the
// inflation percent is the fraction x 100 stored as a single.
TEST_F(NarrativeTest, InflationLineChoosesItsRatePicture) {
  const RateCase cases[] = {
      {0.1f, "10.00 %"},
      {0.0999f, "9.99 %"},
      {store_single(2.035 / 100), "2.04 %"},
      {0.0f, "0.00 %"},
  };
  for (const RateCase& c : cases) {
    sink.bytes.clear();
    child().inflation_rate = c.inflation_rate;
    surplus_of(10);
    print();
    EXPECT_EQ(line_starting("Amount needed"), at_70("Amount needed at " + c.shown + " Inflation Assumption:", "0"))
        << c.inflation_rate;
  }
}

TEST_F(NarrativeTest, GrowthRatesOfTenTakeTheWidePercentPicture) {
  shortage_of(-500);
  child().parental_growth_rate = 10;
  child().student_growth_rate = 9.5f;
  print();
  EXPECT_EQ(line_starting("  Parental"), "  Parental After-Tax growth rate of 10.00 % to offset");
  EXPECT_EQ(line_starting("  at Parental"), "  at Parental After-Tax growth rate of 10.00 % to offset");
  EXPECT_EQ(line_starting("  at Student"), "  at Student After-Tax growth rate of 9.50 % to offset");
}

struct RolloverCase {
  char deposits_to_student;
  float parental_received;   // what the previous child's rollover transferred
  float student_received;
  std::string line;
};

// The rollover the child received, both transfers: named only when above
// zero, through " $" + one "#" per digit of its whole part + ","; column 70
// adds it to the planned parental contributions (2000), which already count
// a received parental transfer when the deposits are the annual deposits
// ("N"): that one is taken off first.
TEST_F(NarrativeTest, ContributionsLineNamesTheRolloverReceivedCountedOnce) {
  const RolloverCase cases[] = {
      {'N', 0, 0, at_70("Planned Parental Contributions:", "2,000")},
      {'N', 12000, 345.6f, at_70("Planned Parental Contributions, including rollover: $12,346", "2,346")},
      {'Y', 999.7f, 0, at_70("Planned Parental Contributions, including rollover: $%1,000", "3,000")},
      {'N', 0, 0.4f, at_70("Planned Parental Contributions, including rollover: $ 0", "2,000")},
      {'X', 500, 0, at_70("Planned Parental Contributions, including rollover: $ 500", "2,500")},
  };
  for (const RolloverCase& c : cases) {
    sink.bytes.clear();
    child().deposits_to_student = c.deposits_to_student;
    child().parental_rollover_received = c.parental_received;
    child().student_rollover_received = c.student_received;
    surplus_of(10);
    print();
    EXPECT_EQ(line_starting("Planned"), c.line) << c.parental_received << " " << c.student_received;
  }
}

struct BalanceCase {
  float last_year_balance;
  float negative_balance_total;
  std::string line;
  float combined_balance;
};

// The combined balance is the sum of the negative years when there are any,
// otherwise the last year's balance; zero is a surplus.
TEST_F(NarrativeTest, CombinedBalanceDecidesShortageOrSurplus) {
  const BalanceCase cases[] = {
      {0, 0, at_70("Total Surplus of combined Funding Accounts:", "0"), 0},
      {1234.5f, 0, at_70("Total Surplus of combined Funding Accounts:", "1,235"), 1234.5f},
      {500, -300, at_70("Total Shortage of combined Funding Accounts:", "300"), -300},
      {-80, 0, at_70("Total Shortage of combined Funding Accounts:", "80"), -80},
  };
  for (const BalanceCase& c : cases) {
    sink.bytes.clear();
    child().fund_ending_balance[4] = c.last_year_balance;
    child().negative_balance_total = c.negative_balance_total;
    print();
    EXPECT_EQ(line_starting("Total S"), c.line) << c.last_year_balance << " " << c.negative_balance_total;
    EXPECT_EQ(child().combined_balance, c.combined_balance);
  }
}

TEST_F(NarrativeTest, SurplusPageEndsAfterLine24AndShortagePageAfterLine45) {
  pagination.page_numbering = 'Y';
  surplus_of(10);
  print();
  std::vector<std::string> printed = lines();
  // 24 lines, blank lines for the line counter 24 to 47, then the footer.
  ASSERT_EQ(printed.size(), 50u);
  EXPECT_EQ(printed[23].rfind("Total Surplus", 0), 0u);
  EXPECT_EQ(printed[48], std::string(37, ' ') + "- 1 -");
  EXPECT_EQ(printed[49], "\f");

  sink.bytes.clear();
  shortage_of(-500);
  print();
  printed = lines();
  ASSERT_EQ(printed.size(), 50u);
  EXPECT_EQ(printed[44], "Acquire additional funds through Parental or Student Loans.");
  EXPECT_EQ(printed[45], "");
  EXPECT_EQ(printed[48], std::string(37, ' ') + "- 2 -");
  EXPECT_EQ(pagination.line_counter, 45);
}

struct ShortagePictureCase {
  float shortage;
  std::string shown;
};

TEST_F(NarrativeTest, ShortagePictureWidensAbove999999) {
  const ShortagePictureCase cases[] = {
      {-999999, "  the Total Shortage of 999,999  in the amount of:"},
      {-1000000, "  the Total Shortage of 1,000,000 in the amount of:"},
      {-0.4f, "  the Total Shortage of       0  in the amount of:"},
  };
  for (const ShortagePictureCase& c : cases) {
    sink.bytes.clear();
    shortage_of(c.shortage);
    print();
    EXPECT_EQ(line_starting("  the Total Shortage"), at_70(c.shown, "900")) << c.shortage;
  }
}

TEST_F(NarrativeTest, AlternativesPrintTheMagnitudesOfTheDeposits) {
  shortage_of(-500);
  child().deposit_span = 1;
  print();
  const std::vector<std::string> printed = lines();
  EXPECT_EQ(printed[25], std::string(26, ' ') + "YOUR PRESENT ALTERNATIVES");
  EXPECT_EQ(printed[27], "Make an additional Single-Sum Deposit in 2026 at the");
  EXPECT_EQ(printed[29], at_70("  the Total Shortage of     500  in the amount of:", "900"));
  // The smallest deposit span gives two deposits, this year and next.
  EXPECT_EQ(printed[32], "Make 2 additional Annual Deposits from 2026 through 2027");
  EXPECT_EQ(printed[34], at_70("  the Total Shortage of     500  in the amount of:", "251"));
  EXPECT_EQ(printed[37], printed[32]);
  EXPECT_EQ(printed[39], at_70("  the Total Shortage of     500  in the amount of:", "261"));
  EXPECT_EQ(printed[42], "Consider additional Student Earnings during school year or summer.");
}

struct GiftsCase {
  float total_gifts;
  float printed_and_stored;
};

// Gifts/grants above the planned parental contributions (2000) lose them; a
// negative total shows as 0.
TEST_F(NarrativeTest, GiftsAdjustment) {
  const GiftsCase cases[] = {{2000, 2000}, {2500.5f, 500.5f}, {1500, 1500}, {-40, 0}};
  for (const GiftsCase& c : cases) {
    sink.bytes.clear();
    child().cost_total_gifts_grants = c.total_gifts;
    surplus_of(10);
    print();
    EXPECT_EQ(child().narrative_gifts_grants, c.printed_and_stored) << c.total_gifts;
    EXPECT_EQ(child().cost_total_gifts_grants, c.total_gifts);  // the TOTAL row's stays
    const std::string shown = zor::through_picture(zor::wide_amount_picture(), c.printed_and_stored);
    EXPECT_EQ(line_starting("Total Gifts"),
              "Total Gifts and Grants, applied towards Education Expense:" + std::string(11, ' ') + shown)
        << c.total_gifts;
  }
}

// Names of 26 characters or more put the title on a new line at the centre
// column, and from 24 on the date goes to a line of its own.
TEST_F(NarrativeTest, LongNamesMoveTheTitleAndTheDate) {
  const std::string title = "EDUCATIONAL FUNDING ANALYSIS FOR ";
  struct Case {
    int length;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {23, {std::string(11, ' ') + title + std::string(23, 'N') + "MAR-05-2026"}},
      {24, {std::string(11, ' ') + title + std::string(24, 'N'), std::string(67, ' ') + "MAR-05-2026"}},
      {25, {std::string(10, ' ') + title + std::string(25, 'N'), std::string(67, ' ') + "MAR-05-2026"}},
      {26, {std::string(10, ' '), std::string(9, ' ') + title + std::string(26, 'N'),
            std::string(67, ' ') + "MAR-05-2026"}},
  };
  for (const Case& c : cases) {
    sink.bytes.clear();
    child().child_name = std::string(static_cast<std::size_t>(c.length), 'N');
    zor::funding_analysis_title(context, 1);
    const std::vector<std::string> printed = lines();
    for (std::size_t i = 0; i < c.lines.size(); ++i) EXPECT_EQ(printed[i], c.lines[i]) << c.length << " " << i;
    EXPECT_EQ(printed[c.lines.size()], "") << c.length;
    EXPECT_EQ(pagination.line_counter, 3);
  }
}

}  // namespace
}  // namespace zortest
