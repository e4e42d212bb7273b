#include "reports/cash_flow_summary.h"

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "base/stored_numbers.h"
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

// The children of the summary, in file order: those whose report flag is "Y".
std::vector<int> reported_children(const ChildPlanTables& tables) {
  std::vector<int> children;
  for (int c = 1; c <= tables.number_of_children; ++c) {
    if (tables.child[c].report_flag == 'Y') children.push_back(c);
  }
  return children;
}

// The cash flow figure of child ch for year row r: the scheduled parental
// deposit, the magnitude of a negative fund ending balance, and the deposit
// moved to the student account when the child's deposits go there. The
// figure is built in the annual deposit entry, so every addition is stored
// as a single.
float cash_flow_figure(ChildPlan& child, int r) {
  float& figure = child.annual_deposit[r];
  if (child.fund_ending_balance[r] < 0) {
    figure = store_single(static_cast<double>(figure) + std::fabs(child.fund_ending_balance[r]));
  }
  if (child.deposits_to_student == 'Y') {
    figure = store_single(static_cast<double>(figure) + child.deposit_to_student_account[r]);
  }
  return figure;
}

}  // namespace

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
  const std::vector<int> children = reported_children(context.tables);
  const double centre = (80.0 - static_cast<double>(kCashFlowSummaryTitle.size())) / 2;
  printer.print()
      .text(kHeadingIndent)
      .at_fraction(centre).text(kCashFlowSummaryTitle)
      .at(68).text(context.date_text)
      .end();
  printer.print().end();
  printer.print().end();

  const std::array<int, 8> columns = summary_columns(static_cast<int>(children.size()));
  Statement names = printer.print();
  names.at(1).text(kYear);
  for (std::size_t k = 1; k <= children.size(); ++k) {
    std::string& name = context.tables.child[children[k - 1]].child_name;
    if (name.size() > kNameWidth) name.resize(kNameWidth);
    names.at(columns[k]).text(std::string(kNameWidth - name.size(), ' ') + name);
  }
  names.at(74).text(kTotalCaption).end();

  Statement dashes = printer.print();
  dashes.at(1).text(kYearDashes);
  for (std::size_t k = 1; k <= children.size(); ++k) dashes.at(columns[k]).text(kColumnDashes);
  dashes.at(72).text(kColumnDashes).end();

  context.pagination.line_counter = 5;
}

void cash_flow_summary(ReportContext& context) {
  PrinterChannel& printer = context.printer;
  Pagination& pagination = context.pagination;
  ChildPlanTables& tables = context.tables;

  cash_flow_summary_heading(context);
  const std::vector<int> children = reported_children(tables);
  const std::array<int, 8> columns = summary_columns(static_cast<int>(children.size()));

  pagination.row_group_counter = 1;
  std::int16_t summary_year = tables.current_year;
  float cash_flow_grand_total = 0;
  float future_costs_grand_total = 0;
  const int row_count =
      context.fall_spring == 'N' ? tables.family_plan_span() : tables.family_plan_span() + 1;

  for (int r = 1; r <= row_count; ++r) {
    // The empty statement ends the previous row, which was left open; after
    // the heading or a closed group of five it gives a blank line.
    printer.print().end();
    printer.print().at(1).text(year4(summary_year)).keep();
    float row_total = 0;
    for (std::size_t k = 1; k <= children.size(); ++k) {
      ChildPlan& child = tables.child[children[k - 1]];
      const float figure = cash_flow_figure(child, r);
      if (figure > 0) {
        child.child_cash_flow_total = store_single(static_cast<double>(child.child_cash_flow_total) + figure);
      }
      row_total = store_single(static_cast<double>(row_total) + figure);
      printer.print().at(columns[k] - 2).amount(wide_amount_picture(), figure).keep();
    }
    printer.print().at(70).amount(wide_amount_picture(), row_total).keep();
    row_group_step(context);
    ++summary_year;
    page_test_after_row(context, [&] { cash_flow_summary_heading(context); });
  }

  --pagination.line_counter;
  if (pagination.line_counter + 12 >= pagination.page_length) {
    report_page_break(context);
    cash_flow_summary_heading(context);
  }
  printer.print().end();
  printer.print().end();

  Statement totals = printer.print();
  totals.at(1).text(kTotal);
  for (std::size_t k = 1; k <= children.size(); ++k) {
    const ChildPlan& child = tables.child[children[k - 1]];
    totals.at(columns[k] - 2).amount(wide_amount_picture(), child.child_cash_flow_total);
    cash_flow_grand_total =
        store_single(static_cast<double>(cash_flow_grand_total) + child.child_cash_flow_total);
  }
  totals.at(70).amount(wide_amount_picture(), cash_flow_grand_total).end();
  printer.print().end();
  printer.print().end();

  printer.print().text(kEduc).end();
  Statement costs = printer.print();
  costs.at(1).text(kCosts);
  for (std::size_t k = 1; k <= children.size(); ++k) {
    const ChildPlan& child = tables.child[children[k - 1]];
    costs.at(columns[k] - 2).amount(wide_amount_picture(), child.total_future_costs);
    future_costs_grand_total =
        store_single(static_cast<double>(future_costs_grand_total) + child.total_future_costs);
  }
  costs.at(70).amount(wide_amount_picture(), future_costs_grand_total).end();
  printer.print().end();
  printer.print().end();

  printer.print().text(kFootnote1).end();
  printer.print().text(kFootnote2).end();
  pagination.line_counter += 12;
  report_page_break(context);
}

}  // namespace zor
