/*
 * Prints a table of yearly cash flow figures by child, then a totals block, in steps that a caller
 * drives in order. start() comes first, because it fills the columns the later items are placed
 * by; a table row then runs from row_start through figure to row_end. totals_start opens the TOTAL
 * row, which child_total fills and cash_flow_total ends while opening the COSTS row for
 * child_costs and costs_total. The line counter shared through the context decides whether the
 * totals block still fits on the page.
 */
#include "reports/cash_flow_summary.h"

#include <cmath>
#include <string>
#include <string_view>

#include "print/printer_output.h"
#include "reports/report_lines.h"

namespace zor {

namespace {

constexpr std::string_view kCashFlowSummaryTitle = "EDUCATIONAL CASH FLOW SUMMARY";
constexpr std::string_view kYear = "Year";
constexpr std::string_view kTotalCaption = "Total";
constexpr std::string_view kYearDashes = "----";
constexpr std::string_view kColumnDashes = "-------";
constexpr std::string_view kTotal = "TOTAL";
constexpr std::string_view kEduc = "EDUC.";
constexpr std::string_view kCosts = "COSTS";
constexpr std::string_view kFootnote1 =
    "The Cash Flow figures include all the Scheduled Parental Deposits plus any";
constexpr std::string_view kFootnote2 =
    "negative Fund Ending Balance totals required to pay all education expenses.";
constexpr std::size_t kNameWidth = 7;

}  // namespace

// A count outside 1 to 7 gives all zeros. With seven children the last figure fills columns 61 to
// 69, right up to the row total at 70.
std::array<int, 8> summary_columns(int count) {
  switch (count) {
    case 1: return {0, 32};
    case 2: return {0, 27, 45};
    case 3: return {0, 18, 36, 54};
    case 4: return {0, 13, 27, 41, 55};
    case 5: return {0, 10, 22, 34, 46, 58};
    case 6: return {0, 9, 18, 27, 36, 45, 54};
    case 7: return {0, 9, 18, 27, 36, 45, 54, 63};
    default: return {};
  }
}

void cash_flow_summary_heading(ReportContext& context) {
  PrinterChannel& printer = context.printer;
  const CashFlowSummary& summary = context.tables.summary;
  // The title has 29 characters, so this is 25.5, which at_fraction rounds to column 26.
  const double centre = (80.0 - static_cast<double>(kCashFlowSummaryTitle.size())) / 2;
  printer.print()
      .text(kHeadingIndent)
      .at_fraction(centre).text(kCashFlowSummaryTitle)
      .at(68).text(context.date_text)
      .end();
  printer.print().end();
  printer.print().end();

  const std::array<int, 8> columns = summary_columns(summary.child_count);
  Statement names = printer.print();
  names.at(1).text(kYear);
  for (int k = 0; k < summary.child_count; ++k) {
    const std::string& name = context.tables.child[summary.children[static_cast<std::size_t>(k)]].summary_name;
    // Pads on the left to seven characters, so a name ends above the last digit of its figures;
    // summary_name must not be longer than that.
    names.at(columns[static_cast<std::size_t>(k + 1)]).text(std::string(kNameWidth - name.size(), ' ') + name);
  }
  names.at(74).text(kTotalCaption).end();

  Statement dashes = printer.print();
  dashes.at(1).text(kYearDashes);
  for (int k = 1; k <= summary.child_count; ++k) dashes.at(columns[static_cast<std::size_t>(k)]).text(kColumnDashes);
  dashes.at(72).text(kColumnDashes).end();

  // Title, two blank lines, names and dashes. Set here because page_break leaves the old page's
  // count standing.
  context.pagination.line_counter = 5;
}

void CashFlowSummaryPrinter::start() {
  cash_flow_summary_heading(context_);
  columns_ = summary_columns(context_.tables.summary.child_count);
  context_.pagination.row_group_counter = 1;
}

// Rows count from 1: r = 1 prints current_year itself.
void CashFlowSummaryPrinter::row_start(std::int16_t r) {
  // The empty statement ends the previous row, which was left open; after
  // the heading or a closed group of five it gives a blank line.
  const auto year = static_cast<std::int16_t>(context_.tables.current_year + r - 1);
  context_.printer.print().end();
  context_.printer.print().at(1).text(year4(year)).keep();
}

void CashFlowSummaryPrinter::figure(std::int16_t r, int k, int c) {
  const float figure = context_.tables.child[c].cash_flow_figure[r];
  // The picture is nine positions wide and the heading seven, so starting two columns earlier
  // makes both end in the same column.
  context_.printer.print().at(columns_[static_cast<std::size_t>(k + 1)] - 2).amount(wide_amount_picture(), figure).keep();
}

void CashFlowSummaryPrinter::row_end(std::int16_t r) {
  context_.printer.print().at(70).amount(wide_amount_picture(), context_.tables.summary.row_total[r]).keep();
  row_group_step(context_);
  page_test_after_row(context_, [&] { cash_flow_summary_heading(context_); });
}

void CashFlowSummaryPrinter::totals_start() {
  PrinterChannel& printer = context_.printer;
  Pagination& pagination = context_.pagination;
  // With a page length of 47, a counter of 36 drops to 35 and moves the block to a new page, while
  // 35 drops to 34 and stays.
  --pagination.line_counter;
  if (pagination.line_counter + 12 >= pagination.page_length) {
    report_page_break(context_);
    cash_flow_summary_heading(context_);
  }
  printer.print().end();
  printer.print().end();
  // Held in a member so that the row stays open across the child_total calls; child_item needs it
  // engaged.
  line_.emplace(printer);
  line_->at(1).text(kTotal);
}

void CashFlowSummaryPrinter::child_item(int k, float value) {
  line_->at(columns_[static_cast<std::size_t>(k + 1)] - 2).amount(wide_amount_picture(), value);
}

// The grand total at column 70 ends the open row; two blank lines follow.
void CashFlowSummaryPrinter::end_totals_row(float grand_total) {
  PrinterChannel& printer = context_.printer;
  line_->at(70).amount(wide_amount_picture(), grand_total).end();
  line_.reset();
  printer.print().end();
  printer.print().end();
}

void CashFlowSummaryPrinter::child_total(int k, int c) { child_item(k, context_.tables.child[c].child_cash_flow_total); }

// Ends the TOTAL row, then stacks EDUC. over COSTS as a two-line caption and leaves the COSTS row
// open.
void CashFlowSummaryPrinter::cash_flow_total() {
  end_totals_row(context_.tables.summary.cash_flow_grand_total);
  context_.printer.print().text(kEduc).end();
  line_.emplace(context_.printer);
  line_->at(1).text(kCosts);
}

void CashFlowSummaryPrinter::child_costs(int k, int c) { child_item(k, context_.tables.child[c].total_future_costs); }

void CashFlowSummaryPrinter::costs_total() {
  end_totals_row(context_.tables.summary.future_costs_grand_total);
  PrinterChannel& printer = context_.printer;
  printer.print().text(kFootnote1).end();
  printer.print().text(kFootnote2).end();
  // The same 12 lines that totals_start tested for, counted before the page break.
  context_.pagination.line_counter += 12;
  report_page_break(context_);
}

}  // namespace zor
