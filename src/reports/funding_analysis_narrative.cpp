/*
 * Prints the funding analysis of one child as a single page, in three steps that must run in
 * order: narrative_opening(), narrative_funding_lines() and narrative_closing(). Each step reads
 * figures from the child's plan at the moment it is called, so the model has to have stored them
 * by then. No step tests for a full page. The closing step sets the line counter to the page's
 * known total and then breaks the page, so adding or removing a printed line means changing those
 * totals.
 */
#include "reports/funding_analysis_narrative.h"

#include <cmath>
#include <string>
#include <string_view>

#include "base/stored_numbers.h"
#include "print/printer_output.h"
#include "reports/report_lines.h"

namespace zor {

namespace {

constexpr std::string_view kFundingAnalysisTitle = "EDUCATIONAL FUNDING ANALYSIS FOR ";

constexpr std::string_view kExpenseProjection = "EXPENSE PROJECTION";
constexpr std::string_view kTotalExpenseInTermsOf = "Total Educational Expense in terms of";
// Starts with a blank because the year's number text before it has a leading sign position but no
// blank after it.
constexpr std::string_view kCurrency = " Currency:";
constexpr std::string_view kAmountNeededAt = "Amount needed at ";
constexpr std::string_view kInflationAssumption = " Inflation Assumption:";

constexpr std::string_view kPresentFundingAnalysis = "PRESENT FUNDING ANALYSIS";
constexpr std::string_view kStartingBalanceAsOf = "Student Account Starting Balance as of Jan. 1,";
constexpr std::string_view kColon = ":";
constexpr std::string_view kNetStudentEarnings = "Net Student Earnings, applied towards Education Expense:";
constexpr std::string_view kTotalGiftsAndGrants = "Total Gifts and Grants, applied towards Education Expense:";
constexpr std::string_view kTrustFundEarnings = "Total Trust Fund Earnings contributed to Student Account:";
constexpr std::string_view kPlannedParentalContributions = "Planned Parental Contributions";
constexpr std::string_view kIncludingRollover = ", including rollover:";
constexpr std::string_view kNetAfterTaxGrowth =
    "Net After-Tax growth on Accumulating Parental and Student Accounts:";
constexpr std::string_view kTotal = "Total ";
constexpr std::string_view kShortage = "Shortage";
constexpr std::string_view kSurplus = "Surplus";
constexpr std::string_view kOfCombinedAccounts = " of combined Funding Accounts:";

constexpr std::string_view kYourPresentAlternatives = "YOUR PRESENT ALTERNATIVES";
constexpr std::string_view kSingleSumDepositIn = "Make an additional Single-Sum Deposit in";
constexpr std::string_view kAtThe = " at the";
constexpr std::string_view kParentalGrowthRateOf = "  Parental After-Tax growth rate of ";
constexpr std::string_view kToOffset = " to offset";
constexpr std::string_view kTheTotalShortageOf = "  the Total Shortage of ";
constexpr std::string_view kInTheAmountOf = " in the amount of:";
// Needs no blank at its end, since the count that follows brings its own in the sign position.
constexpr std::string_view kMake = "Make";
constexpr std::string_view kAnnualDepositsFrom = " additional Annual Deposits from";
constexpr std::string_view kThrough = " through";
constexpr std::string_view kAtParentalGrowthRateOf = "  at Parental After-Tax growth rate of ";
constexpr std::string_view kAtStudentGrowthRateOf = "  at Student After-Tax growth rate of ";
constexpr std::string_view kMoreStudentEarnings =
    "Consider additional Student Earnings during school year or summer.";
constexpr std::string_view kLoans = "Acquire additional funds through Parental or Student Loans.";

// Joins texts into one text item.
std::string joined(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (std::string_view part : parts) text += part;
  return text;
}

// The rate picture, chosen afresh for each percent value printed.
const Picture& rate_picture(float percent) {
  // The comparison is with 9.9999 and not 10, so a rate a hair below ten already takes the larger
  // picture: 9.5 uses the small one, 9.99995 and 10 do not.
  return percent <= 9.9999 ? small_percent_picture() : percent_picture();
}

// The shortage picture, chosen once for the alternatives block.
const Picture& shortage_picture(float magnitude) {
  // Expects a value without its sign; a negative one would pass the test whatever its size. 999999
  // still takes the whole-amount picture, 1000000 the wide one.
  return magnitude <= 999999 ? whole_amount_picture() : wide_amount_picture();
}

// The rollover picture: " $", one "#" for each digit of the whole part of
// the rollover, and a closing "," that asks for thousands separators.
Picture rollover_picture(float rollover) {
  // Cents are cut off before counting, so they add no "#". A rollover of 12500.75 becomes "
  // 12500"; less the sign position that is five digits, and the picture is " $#####,".
  const std::string whole_part = number_text(store_single(std::floor(rollover)));
  return Picture(" $" + std::string(whole_part.size() - 1, '#') + ",");
}

// A line of the funding analysis: its caption, and at column 70 its amount.
void amount_line(PrinterChannel& printer, std::string_view caption, float amount) {
  printer.print().text(caption).at(70).amount(wide_amount_picture(), amount).end();
}

// Lines 25 to 45: the single-sum deposit and the two series of annual
// deposits that would offset the shortage.
void alternatives_block(ReportContext& context, int c) {
  PrinterChannel& printer = context.printer;
  const ChildPlan& child = context.tables.child[c];
  const std::string year_text = number_text(context.tables.current_year);
  // The balance is negative here; the text says "Shortage", so the amount is shown without a sign.
  const float shortage = std::fabs(child.combined_balance);
  const Picture& shortage_field = shortage_picture(shortage);
  const float deposit_span = child.deposit_span;
  // The span counts the years from the first deposit to the last, so there is one more deposit
  // than the span. With a current year of 2000 and a span of 4, the line reads "Make 5 additional
  // Annual Deposits from 2000 through 2004".
  const std::string count_text = number_text(store_single(static_cast<double>(deposit_span) + 1));
  const std::string last_year_text =
      number_text(store_single(context.tables.current_year + static_cast<double>(deposit_span)));
  // Built once, because the parental and the student alternative open with the same sentence and
  // differ only in rate and amount.
  const std::string annual_deposits_line =
      joined({kMake, count_text, kAnnualDepositsFrom, year_text, kThrough, last_year_text});

  // Repeats the same shortage in the same picture for each alternative; only the amount in column
  // 70 changes, and it is printed without its sign.
  const auto offset_line = [&](float amount) {
    printer.print()
        .text(kTheTotalShortageOf)
        .amount(shortage_field, shortage)
        .text(kInTheAmountOf)
        .at(70).amount(wide_amount_picture(), std::fabs(amount))
        .end();
  };

  printer.print().end();
  printer.print().at(27).text(kYourPresentAlternatives).end();
  printer.print().end();

  printer.print().text(joined({kSingleSumDepositIn, year_text, kAtThe})).end();
  printer.print()
      .text(kParentalGrowthRateOf)
      .amount(rate_picture(child.parental_growth_rate), child.parental_growth_rate)
      .text(kToOffset)
      .end();
  offset_line(child.single_sum_deposit);
  printer.print().end();
  printer.print().end();

  printer.print().text(annual_deposits_line).end();
  printer.print()
      .text(kAtParentalGrowthRateOf)
      .amount(rate_picture(child.parental_growth_rate), child.parental_growth_rate)
      .text(kToOffset)
      .end();
  offset_line(child.parental_rate_annual_deposit);
  printer.print().end();
  printer.print().end();

  printer.print().text(annual_deposits_line).end();
  printer.print()
      .text(kAtStudentGrowthRateOf)
      .amount(rate_picture(child.student_growth_rate), child.student_growth_rate)
      .text(kToOffset)
      .end();
  offset_line(child.student_rate_annual_deposit);
  printer.print().end();
  printer.print().end();

  printer.print().text(kMoreStudentEarnings).end();
  printer.print().end();
  printer.print().text(kLoans).end();
}

}  // namespace

void funding_analysis_title(ReportContext& context, int c) {
  PrinterChannel& printer = context.printer;
  const std::string title = std::string(kFundingAnalysisTitle) + context.tables.child[c].child_name;
  // The caption has 33 characters, so a four-letter name makes 37 and the title starts at 21.5;
  // the half is left to at_fraction.
  const double centre = (80.0 - static_cast<double>(title.size())) / 2;
  printer.print()
      .text(kHeadingIndent)
      .at_fraction(centre).text(title)
      .at(68).text(context.date_text)
      .end();
  printer.print().end();
  printer.print().end();
  context.pagination.line_counter = 3;
}

void narrative_opening(ReportContext& context, int c) {
  PrinterChannel& printer = context.printer;
  Pagination& pagination = context.pagination;
  const ChildPlan& child = context.tables.child[c];
  const std::string year_text = number_text(context.tables.current_year);

  // Goes first because it sets the line counter to 3, and the additions below build on that.
  funding_analysis_title(context, c);

  // Expense projection.
  printer.print().at(31).text(kExpenseProjection).end();
  printer.print().end();
  pagination.line_counter += 2;
  amount_line(printer, joined({kTotalExpenseInTermsOf, year_text, kCurrency}),
              child.total_cost_at_present);
  // The counter stands at 6 here and is not moved again in this step or the next;
  // narrative_closing() overwrites it with the full count.
  pagination.line_counter += 1;
  printer.print().end();
  // Held in a variable because the same value both chooses the picture and is printed: a stored
  // rate of 0.05 becomes 5 and takes the small picture.
  const float percent = inflation_percent(child);
  printer.print()
      .text(kAmountNeededAt)
      .amount(rate_picture(percent), percent)
      .text(kInflationAssumption)
      .at(70).amount(wide_amount_picture(), child.total_future_costs)
      .end();
  printer.print().end();

  // Present funding analysis.
  printer.print().at(28).text(kPresentFundingAnalysis).end();
  printer.print().end();
  amount_line(printer, joined({kStartingBalanceAsOf, year_text, kColon}),
              child.student_starting_balance);
  printer.print().end();
  amount_line(printer, kNetStudentEarnings, child.total_student_earnings);
  printer.print().end();
}

void narrative_funding_lines(ReportContext& context, int c) {
  PrinterChannel& printer = context.printer;
  const ChildPlan& child = context.tables.child[c];
  amount_line(printer, kTotalGiftsAndGrants, child.narrative_gifts_grants);
  printer.print().end();

  printer.print()
      .text(kTrustFundEarnings)
      .at(70).amount_double(wide_amount_picture(), child.trust_fund_earnings)
      .end();
  printer.print().end();

  // The contributions line names the rollover the child received, when
  // there is one.
  const float rollover = child.rollover_received;
  // The statement stays open across both branches, so that the amount in column 70 ends up on the
  // same line as whichever caption was chosen.
  Statement line = printer.print();
  // Without a rollover the caption closes with a plain colon, and no rollover figure is printed.
  if (rollover > 0) {
    line.text(joined({kPlannedParentalContributions, kIncludingRollover}))
        .amount(rollover_picture(rollover), rollover);
  } else {
    line.text(joined({kPlannedParentalContributions, kColon}));
  }
  line.at(70).amount_double(wide_amount_picture(), child.contributions_shown).end();
}

void narrative_closing(ReportContext& context, int c) {
  PrinterChannel& printer = context.printer;
  const ChildPlan& child = context.tables.child[c];
  // Separates this step from the contributions line, which narrative_funding_lines() leaves
  // without a blank line after it.
  printer.print().end();

  amount_line(printer, kNetAfterTaxGrowth, child.total_net_growth);
  printer.print().end();

  // A balance of exactly zero counts as a surplus, printed as zero and with no alternatives.
  const bool shortage = child.combined_balance < 0;
  printer.print()
      .text(joined({kTotal, shortage ? kShortage : kSurplus, kOfCombinedAccounts}))
      .at(70).amount_double(wide_amount_picture(), std::fabs(static_cast<double>(child.combined_balance)))
      .end();

  if (!shortage) {
    // The lines of all three steps up to the surplus line: 15 from the opening, 5 from the funding
    // lines and 4 from here.
    context.pagination.line_counter = 24;
    report_page_break(context);
    return;
  }
  alternatives_block(context, c);
  // The 24 lines above plus the 21 of the alternatives block.
  context.pagination.line_counter = 45;
  report_page_break(context);
}

}  // namespace zor
