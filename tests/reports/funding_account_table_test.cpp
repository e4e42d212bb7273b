#include "reports/funding_account_table.h"

#include <gtest/gtest.h>

#include <string>

#include "reports/report_fixture.h"

namespace zortest {
namespace {

class FundingAccountTableTest : public ReportFixture {
 protected:
  // A child with one simulated year (first school year 1, no school years,
  // the half-year tail only).
  FundingAccountTableTest() {
    zor::ChildPlan& c = child();
    c.child_name = "MAVIS";
    c.report_flag = 'Y';
    c.first_school_year = 1;
    c.school_years = 0;
    c.calendar_year[1] = 2026;
    c.parental_growth_rate = 6.5f;
    c.student_growth_rate = 5;
    c.first_withdrawal_account = 'Y';
  }

  void print() { zor::report_funding_account_table(*tables, context, 1); }
};

struct WithdrawalCase {
  char choice;
  std::string account;
};

// Only "Y" names the parental account; "N" and every other value name the
// child's, although any value but "N" takes withdrawals from the parental
// account first.
TEST_F(FundingAccountTableTest, WithdrawalLineNamesTheFirstAccount) {
  const WithdrawalCase cases[] = {{'Y', "Parental"}, {'N', "Child's"}, {'X', "Child's"}, {'\0', "Child's"}};
  for (const WithdrawalCase& c : cases) {
    sink.bytes.clear();
    child().first_withdrawal_account = c.choice;
    print();
    EXPECT_EQ(line_starting("       Assumes withdrawals"),
              "       Assumes withdrawals will be first made from the " + c.account + " account.")
        << static_cast<int>(c.choice);
  }
}

TEST_F(FundingAccountTableTest, RateLinesUseThePercentPicture) {
  print();
  EXPECT_EQ(line_starting("       Assumes Parental"), "       Assumes Parental Account After-Tax Growth Rate is  6.50 %");
  EXPECT_EQ(line_starting("       Assumes Student"), "       Assumes Student Account After-Tax Growth Rate is   5.00 %");
}

struct TrustCase {
  float trust_assets;
  float trust_yield;
  std::string assets_line;  // "(none)" when no trust lines are printed
};

// The trust picture has one position fewer than the number text of the
// trust assets has characters; the yield amount is printed as number text.
TEST_F(FundingAccountTableTest, TrustLinesOnlyForTrustAssetsAboveZero) {
  const TrustCase cases[] = {
      {500, 7, "       Trust Assets of $ 500 will yield $ 35 deposit to Student Account."},
      {1234.5f, 4, "       Trust Assets of $   1235 will yield $ 49.38 deposit to Student Account."},
      {0, 7, "(none)"},
      {-500, 7, "(none)"},
  };
  for (const TrustCase& c : cases) {
    sink.bytes.clear();
    child().trust_assets = c.trust_assets;
    child().trust_yield = c.trust_yield;
    pagination.line_counter = 0;
    print();
    EXPECT_EQ(line_starting("       Trust Assets of"), c.assets_line) << c.trust_assets;
    const std::string yield_line = line_starting("       Trust Assets will");
    if (c.trust_assets > 0) {
      EXPECT_EQ(yield_line, "       Trust Assets will have After-Tax Yield of " +
                                zor::through_picture(zor::percent_picture(), c.trust_yield));
    } else {
      EXPECT_EQ(yield_line, "(none)");
    }
  }
}

// Heading 9, one row 10, ten assumption lines 20, with trust lines 23 (the
// four trust lines are counted as three).
TEST_F(FundingAccountTableTest, LineCounterBeforeTheClosingPageBreak) {
  pagination.page_numbering = 'Y';
  print();
  EXPECT_EQ(pagination.line_counter, 20);
  EXPECT_EQ(lines().size(), 20u + 28u + 1u + 1u);  // 20 lines, fill 20..47, footer, form feed

  sink.bytes.clear();
  child().trust_assets = 500;
  child().trust_yield = 7;
  print();
  EXPECT_EQ(pagination.line_counter, 23);
  EXPECT_EQ(lines().size(), 24u + 25u + 1u + 1u);
}

// The title column (80 - 35) / 2 = 22.5 goes to the even neighbour, 22.
TEST_F(FundingAccountTableTest, TitleOnlyHeadingIsTheTitleAndOneBlankLine) {
  pagination.title_only = true;
  zor::funding_account_heading(context, 1);
  EXPECT_EQ(sink.bytes, std::string(21, ' ') + "EDUCATIONAL FUNDING ACCOUNT - MAVIS" +
                            std::string(11, ' ') + "MAR-05-2026\r\n\r\n");
  EXPECT_EQ(pagination.line_counter, 2);
}

// Before each transfer step the page ends when the line counter has reached
// the page length, whether or not a transfer follows.
TEST_F(FundingAccountTableTest, PageTestBeforeATransferStep) {
  zor::FundingAccountTable table(context, 1);
  pagination.line_counter = 46;
  table.before_transfer(1, zor::TransferKind::parental);
  EXPECT_EQ(sink.bytes, "");
  EXPECT_EQ(pagination.line_counter, 46);

  pagination.line_counter = 47;
  table.before_transfer(1, zor::TransferKind::student);
  EXPECT_EQ(form_feeds(), 1);
  EXPECT_EQ(sink.bytes.rfind('\f', 0), 0u);
  EXPECT_EQ(pagination.line_counter, 9);
  EXPECT_EQ(lines()[0], "\f" + std::string(21, ' ') + "EDUCATIONAL FUNDING ACCOUNT - MAVIS" +
                            std::string(11, ' ') + "MAR-05-2026");
}

struct TransferCase {
  zor::TransferKind kind;
  std::string next_name;
  std::vector<std::string> lines;
};

// A name that reaches column 60 pushes the amounts to the next line (the
// column move's rule); the line is counted once.
TEST_F(FundingAccountTableTest, TransferLines) {
  const TransferCase cases[] = {
      {zor::TransferKind::parental, "OSKAR",
       {blanks("2031···Transferred·to·Parental·Account·for·OSKAR···············9,294····20,277")}},
      {zor::TransferKind::student, "OSKAR",
       {blanks("2031···Transferred·to·Student·Account·for·OSKAR···············20,277·········0")}},
      {zor::TransferKind::parental, "SEVENTEENLETTERSS",
       {blanks("2031···Transferred·to·Parental·Account·for·SEVENTEENLETTERSS"),
        std::string(63, ' ') + "9,294    20,277"}},
  };
  for (const TransferCase& c : cases) {
    sink.bytes.clear();
    child(2).child_name = c.next_name;
    pagination.line_counter = 20;
    zor::FundingAccountTable table(context, 1);
    const bool parental = c.kind == zor::TransferKind::parental;
    table.transfer(zor::TransferLine{c.kind, 2031, 2, parental ? 9294.2f : 20277.4f, parental ? 20277.4f : 0.0f});
    std::vector<std::string> printed = lines();
    printed.pop_back();
    EXPECT_EQ(printed, c.lines) << c.next_name;
    EXPECT_EQ(pagination.line_counter, 21);
  }
}

}  // namespace
}  // namespace zortest
