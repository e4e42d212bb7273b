#include "reports/cash_flow_summary.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>

#include "reports/report_fixture.h"

namespace zortest {
namespace {

// A printer line from texts placed at columns (from 1), each starting where
// its column says, blanks in between.
std::string placed(std::initializer_list<std::pair<int, std::string>> items) {
  std::string line;
  for (const auto& [column, text] : items) {
    line += std::string(static_cast<std::size_t>(column - 1) - line.size(), ' ') + text;
  }
  return line;
}

// A figure through the wide-amount picture: right-aligned in nine positions.
std::string wide(const std::string& digits) {
  return digits.size() >= 9 ? digits : std::string(9 - digits.size(), ' ') + digits;
}

class CashFlowSummaryTest : public ReportFixture {
 protected:
  // `count` reported children and a family plan span of `span` plan years;
  // with the Fall/Spring adjustment "N" the summary has `span` rows.
  void family(int count, int span) {
    tables->number_of_children = static_cast<std::int16_t>(count);
    tables->family_plan_span() = static_cast<std::int16_t>(span);
    context.fall_spring = 'N';
    for (int c = 1; c <= count; ++c) {
      child(c).report_flag = 'Y';
      child(c).child_name = "KID" + std::to_string(c);
      child(c).deposits_to_student = 'N';
    }
  }

  void print() { zor::report_cash_flow_summary(*tables, context); }

  // The printer line of year row r (rows follow the heading and one blank
  // line; a blank line follows every fifth row).
  std::string year_row(int r) const { return lines()[static_cast<std::size_t>(5 + r + (r - 1) / 5)]; }
};

TEST_F(CashFlowSummaryTest, ColumnsByNumberOfReportedChildren) {
  const std::vector<std::vector<int>> expected = {
      {32}, {27, 45}, {18, 36, 54}, {13, 27, 41, 55}, {10, 22, 34, 46, 58},
      {9, 18, 27, 36, 45, 54}, {9, 18, 27, 36, 45, 54, 63}};
  for (int count = 1; count <= 7; ++count) {
    const std::array<int, 8> columns = zor::summary_columns(count);
    for (int k = 1; k <= count; ++k) {
      EXPECT_EQ(columns[static_cast<std::size_t>(k)], expected[static_cast<std::size_t>(count - 1)][static_cast<std::size_t>(k - 1)])
          << count << " children, column " << k;
    }
  }
}

struct FigureCase {
  char deposits_to_student;
  float annual_deposit;
  float fund_ending_balance;
  float deposit_to_student_account;
  std::string figure;  // as printed through the wide-amount picture
  float child_total;
};

// The figure is the scheduled deposit, plus the magnitude of a negative
// fund ending balance, plus the moved deposit when the choice is exactly
// "Y"; only a positive figure counts in the child's total.
TEST_F(CashFlowSummaryTest, CashFlowFigure) {
  const FigureCase cases[] = {
      {'N', 100, -50, 999, "150", 150},
      {'N', 100, 50, 999, "100", 100},
      {'Y', 0, -50, 300, "350", 350},
      {'X', 0, -50, 300, "50", 50},
      {'N', -300, 0, 0, "-300", 0},
      // Each addition is stored as a single: 2^24 + 1 rounds back to 2^24,
      // twice, where the sum in double would be 2^24 + 2.
      {'Y', 16777216, -1, 1, "%16,777,216", 16777216},
  };
  for (const FigureCase& c : cases) {
    sink.bytes.clear();
    *tables = zor::ChildPlanTables{};
    tables->current_year = 2026;
    family(1, 1);
    child().deposits_to_student = c.deposits_to_student;
    child().annual_deposit[1] = c.annual_deposit;
    child().fund_ending_balance[1] = c.fund_ending_balance;
    child().deposit_to_student_account[1] = c.deposit_to_student_account;
    print();
    const std::string figure = wide(c.figure);
    EXPECT_EQ(year_row(1), placed({{1, "2026"}, {30, figure}, {70, figure}})) << c.figure;
    EXPECT_EQ(child().child_cash_flow_total, c.child_total) << c.figure;
  }
}

// A negative figure lowers the row total (and the grand total of the TOTAL
// row is built from the children's totals, which it does not lower).
TEST_F(CashFlowSummaryTest, NegativeFigureLowersTheRowTotalOnly) {
  family(2, 1);
  child(1).annual_deposit[1] = 1000;
  child(2).annual_deposit[1] = -300;
  print();
  EXPECT_EQ(year_row(1), placed({{1, "2026"}, {25, wide("1,000")}, {43, wide("-300")}, {70, wide("700")}}));
  EXPECT_EQ(line_starting("TOTAL"), placed({{1, "TOTAL"}, {25, wide("1,000")}, {43, wide("0")}, {70, wide("1,000")}}));
}

// The heading shows each name right-aligned in seven characters, a longer
// name cut to its first seven; the child's own name stays whole.
TEST_F(CashFlowSummaryTest, NamesAreCutToSevenCharacters) {
  family(2, 1);
  child(1).child_name = "AL";
  child(2).child_name = "CORNELIUS";
  print();
  EXPECT_EQ(lines()[3], placed({{1, "Year"}, {27, "     AL"}, {45, "CORNELI"}, {74, "Total"}}));
  EXPECT_EQ(lines()[4], placed({{1, "----"}, {27, "-------"}, {45, "-------"}, {72, "-------"}}));
  EXPECT_EQ(child(1).summary_name, "AL");
  EXPECT_EQ(child(2).summary_name, "CORNELI");
  EXPECT_EQ(child(2).child_name, "CORNELIUS");
}

struct ClosingBlockCase {
  int rows;
  int form_feeds;
};

// After the rows the line counter is lowered by one; at 35 or more the
// TOTAL row, the COSTS row and the footnote go to a new page under a
// repeated heading, at 34 they stay. 25 rows leave it at 5 + 25 + 5 - 1 = 34.
TEST_F(CashFlowSummaryTest, ClosingBlockMovesToANewPageWhenLittleRoomIsLeft) {
  const ClosingBlockCase cases[] = {{25, 1}, {26, 2}};
  for (const ClosingBlockCase& c : cases) {
    sink.bytes.clear();
    family(1, c.rows);
    print();
    EXPECT_EQ(form_feeds(), c.form_feeds) << c.rows;
    EXPECT_EQ(year_row(c.rows).substr(0, 4), std::to_string(2026 + c.rows - 1)) << c.rows;
  }
}

// Five rows close a group: two blank lines before TOTAL; four rows: one.
TEST_F(CashFlowSummaryTest, BlankLinesBeforeTotal) {
  for (int rows : {4, 5}) {
    sink.bytes.clear();
    family(1, rows);
    print();
    const std::vector<std::string> printed = lines();
    const std::size_t last_row = static_cast<std::size_t>(5 + rows + (rows - 1) / 5);
    const std::size_t total = last_row + (rows == 5 ? 3 : 2);
    EXPECT_EQ(printed[last_row].substr(0, 4), std::to_string(2026 + rows - 1)) << rows;
    EXPECT_EQ(printed[total].substr(0, 5), "TOTAL") << rows;
    for (std::size_t i = last_row + 1; i < total; ++i) EXPECT_EQ(printed[i], "") << rows;
  }
}

// The rows that fill a page leave the last row's line open. With page
// numbering "Y" the first fill line of the page break ends it; with any
// other choice the form feed follows the row on its line, and the repeated
// heading's first text item, which does not fit after the row, starts a new
// line. Either way the next row is the next calendar year.
TEST_F(CashFlowSummaryTest, PageBreakAfterAnOpenRow) {
  for (char page_numbering : {'Y', 'N'}) {
    sink.bytes.clear();
    pagination.page_numbering = page_numbering;
    family(1, 37);
    print();
    const std::string row_36 = placed({{1, "2061"}, {30, wide("0")}, {70, wide("0")}});
    const std::string heading = std::string(25, ' ') + "EDUCATIONAL CASH FLOW SUMMARY";
    const std::string expected_break =
        page_numbering == 'Y' ? row_36 + "\r\n" + std::string(37, ' ') + "- 1 -\r\n\f" + heading
                              : row_36 + "\f\r\n" + heading;
    EXPECT_NE(sink.bytes.find(expected_break), std::string::npos) << page_numbering;
    EXPECT_NE(sink.bytes.find("\r\n\r\n2062"), std::string::npos) << page_numbering;
  }
}

TEST_F(CashFlowSummaryTest, FallSpringAddsTheRowOfTheHalfYearTail) {
  family(1, 3);
  context.fall_spring = 'Y';
  print();
  EXPECT_EQ(year_row(4).substr(0, 4), "2029");
  EXPECT_EQ(lines()[10], "");
  EXPECT_EQ(lines()[11].substr(0, 5), "TOTAL");
}

}  // namespace
}  // namespace zortest
