/*
 * Prints one child's funding account table while the simulation runs, with each simulation
 * callback adding its own lines. start() remembers the child and prints the heading, year_row()
 * and transfer() print figures, and end() adds the assumptions and closes the page. The methods
 * share the line counter in the context's pagination, which has to keep step with the printed
 * lines because the page tests read nothing else. A year's row is printed in year_row() but
 * counted in year_end(), so the two calls belong together in that order.
 */
#include "reports/funding_account_table.h"

#include <string>
#include <string_view>

#include "base/stored_numbers.h"
#include "model/choices.h"
#include "model/projection.h"
#include "print/printer_output.h"
#include "reports/report_lines.h"

namespace zor {

namespace {

constexpr std::string_view kFundingAccountTitle = "EDUCATIONAL FUNDING ACCOUNT - ";

// The heading's line count of 9 includes these five captions, so adding or removing one means
// changing that number too.
constexpr std::string_view kFundingCaptions[] = {
    "      Parental Account Summary    Student Account Summary",
    "      ========================    =======================              Fund(s)",
    "      Starting   Net    Annual    Starting   Net    Annual     With-   Ending",
    "Year  Balance  Growth  Deposit    Balance  Growth  Deposit    drawal   Balance",
    "----  -------  ------  -------    -------  ------  -------    ------   -------",
};

constexpr std::string_view kTransferredToParental = "   Transferred to Parental Account for ";
constexpr std::string_view kTransferredToStudent = "   Transferred to Student Account for ";

constexpr std::string_view kWithdrawalsFirstFrom = "       Assumes withdrawals will be first made from the ";
constexpr std::string_view kParentalAccountName = "Parental";
constexpr std::string_view kChildsAccountName = "Child's";
constexpr std::string_view kAccountEnd = " account.";
constexpr std::string_view kNetGrowthAssumption =
    "       Assumes Net Growth is credited only on the Starting Balance.";
constexpr std::string_view kParentalRateAssumption =
    "       Assumes Parental Account After-Tax Growth Rate is ";
constexpr std::string_view kStudentRateAssumption =
    "       Assumes Student Account After-Tax Growth Rate is  ";
constexpr std::string_view kTrustYieldAssumption = "       Trust Assets will have After-Tax Yield of ";
constexpr std::string_view kTrustAssetsIndent = "       ";
constexpr std::string_view kTrustAssetsOf = "Trust Assets of ";
constexpr std::string_view kWillYield = " will yield $";
constexpr std::string_view kDepositToStudentAccount = " deposit to Student Account.";

// The trust picture: "$ " and one "#" for every character of the trust
// assets' number text after its sign position.
Picture trust_picture(float trust_assets) {
  // The number text opens with a sign position, which the "$ " replaces, hence the size less one.
  // Assets of 25000 give " 25000", six characters, and so the picture "$ #####".
  const std::string text = number_text(trust_assets);
  return Picture("$ " + std::string(text.size() - 1, '#'));
}

// Two blank lines, then four assumption lines each after a blank line;
// with trust assets, the trust yield and trust assets lines as well.
void funding_assumption_lines(ReportContext& context, int c) {
  PrinterChannel& printer = context.printer;
  const ChildPlan& child = context.tables.child[c];
  // This account name goes only into the withdrawal sentence; both growth rates are printed
  // whichever account comes first.
  const std::string_view first_account =
      named_parental_first(child.first_withdrawal_account) ? kParentalAccountName : kChildsAccountName;

  printer.print().end();
  printer.print().end();
  printer.print().end();
  printer.print()
      .text(std::string(kWithdrawalsFirstFrom) + std::string(first_account) + std::string(kAccountEnd))
      .end();
  printer.print().end();
  printer.print().text(kNetGrowthAssumption).end();
  printer.print().end();
  printer.print().text(kParentalRateAssumption).amount(percent_picture(), child.parental_growth_rate).end();
  printer.print().end();
  printer.print().text(kStudentRateAssumption).amount(percent_picture(), child.student_growth_rate).end();
  // Ten lines are three blanks and the withdrawal line, then three pairs of a blank and a text
  // line. The page test in end() reserves the same ten, so the two numbers must change together.
  context.pagination.line_counter += 10;

  // Zero trust assets print nothing here, so the block then ends with the student growth rate.
  if (child.trust_assets > 0) {
    // Narrowed to a single before it becomes text, so the digits are those of a stored single. The
    // number text brings its own sign blank: a yield of 2500 reads "will yield $ 2500 deposit to
    // Student Account."
    const float trust_yield_amount = store_single(trust_yield_of(child));
    printer.print().end();
    printer.print().text(kTrustYieldAssumption).amount(percent_picture(), child.trust_yield).end();
    printer.print().end();
    printer.print()
        .text(kTrustAssetsIndent)
        .text(kTrustAssetsOf)
        .amount(trust_picture(child.trust_assets), child.trust_assets)
        .text(std::string(kWillYield) + number_text(trust_yield_amount) +
              std::string(kDepositToStudentAccount))
        .end();
    context.pagination.line_counter += 3;
  }
}

void full_heading_after_page_break(ReportContext& context, int c) {
  report_page_break(context);
  funding_account_heading(context, c);
}

}  // namespace

void funding_account_heading(ReportContext& context, int c) {
  PrinterChannel& printer = context.printer;
  const std::string title = std::string(kFundingAccountTitle) + context.tables.child[c].child_name;
  // Centres the title on 80 columns and can end in a half: the caption has 30 characters, so a
  // five-letter name makes 35 and m is 22.5.
  const double m = (80.0 - static_cast<double>(title.size())) / 2;
  printer.print().at_fraction(m).text(title).at(68).text(context.date_text).end();
  if (context.pagination.title_only) {
    printer.print().end();
    // The title and one blank line. The counter is set, not added to, because a heading starts a
    // page.
    context.pagination.line_counter = 2;
    return;
  }
  printer.print().end();
  printer.print().end();
  for (std::string_view caption : kFundingCaptions) printer.print().text(caption).end();
  printer.print().end();
  // One title line, two blanks, five captions and a closing blank make 9.
  context.pagination.line_counter = 9;
}

void FundingAccountTable::year_row(const YearRow& row) {
  context_.printer.print()
      .at(1).text(year4(row.calendar_year))
      .at(5).amount(wide_amount_picture(), row.parental_start)
      .at(15).amount(whole_amount_picture(), row.parental_net_growth)
      .at(24).amount(whole_amount_picture(), row.annual_deposit)
      .at(33).amount(wide_amount_picture(), row.student_start)
      .at(43).amount(whole_amount_picture(), row.student_net_growth)
      .at(52).amount(whole_amount_picture(), row.student_account_deposits)
      .at(60).amount(wide_amount_picture(), row.withdrawal)
      .at(70).amount(wide_amount_picture(), row.fund_ending_balance)
      .end();
  // May print and count the blank line that closes a group of five. It runs before the page test
  // in year_end(), so that test already sees the blank line.
  row_group_step(context_);
}

// Counts the row printed by year_row(), or on a full page breaks and prints the heading, which
// sets the counter anew.
void FundingAccountTable::year_end(int, std::int16_t) {
  page_test_after_row(context_, [&] { funding_account_heading(context_, child_); });
}

// Tests the page ahead of the transfer line, so that the line lands under a heading. transfer()
// itself makes no page test and relies on this call coming first.
void FundingAccountTable::before_transfer(int, TransferKind) {
  if (page_is_full(context_.pagination)) {
    full_heading_after_page_break(context_, child_);
  }
}

// The amount and the remaining balance stand in columns 60 and 70, under the same captions as a
// year row's withdrawal and ending balance. The name printed is that of the child who receives the
// money.
void FundingAccountTable::transfer(const TransferLine& line) {
  const std::string_view transferred =
      line.kind == TransferKind::parental ? kTransferredToParental : kTransferredToStudent;
  context_.printer.print()
      .at(1).text(year4(line.calendar_year))
      .at(5).text(std::string(transferred) + context_.tables.child[line.to_child].child_name)
      .at(60).amount(wide_amount_picture(), line.amount)
      .at(70).amount(wide_amount_picture(), line.remaining_fund_ending_balance)
      .end();
  ++context_.pagination.line_counter;
}

void FundingAccountTable::start(int c) {
  // Kept for the headings that year_end() and before_transfer() print after a page break, since
  // they do not use the child passed to them.
  child_ = c;
  funding_account_heading(context_, c);
  context_.pagination.row_group_counter = 1;
}

void FundingAccountTable::end(int c) {
  // Keeps the assumption block together: with a page length of 60, a counter of 50 moves it to a
  // new page and 49 does not. The new page gets only the title, as no table rows follow.
  if (context_.pagination.line_counter + 10 >= context_.pagination.page_length) {
    report_page_break(context_);
    title_only_heading(context_, [&] { funding_account_heading(context_, c); });
  }
  funding_assumption_lines(context_, c);
  report_page_break(context_);
}

}  // namespace zor
