#include "reports/cost_projection_table.h"

#include <string>
#include <string_view>

#include "base/stored_numbers.h"
#include "model/choices.h"
#include "print/printer_output.h"
#include "reports/report_lines.h"

namespace zor {

namespace {

constexpr std::string_view kCostProjectionTitle = "EDUCATIONAL COST PROJECTION FOR ";
// The longest title that the one-string title line has room for.
constexpr std::size_t kLongestOneStringTitle = 57;

constexpr std::string_view kCostCaptions[] = {
    "                     Educational Costs          Student Account Contributions",
    "                     =================        ================================",
    "       Year of       Cost at    Future        Gifts/     Student        Total",
    "Year   School        Present    Costs         Grants     Earnings     Deposits",
    "----   -------       -------    ------        ------     --------     --------",
};

constexpr std::string_view kNotApplicable = "n/a";
constexpr std::string_view kYearOfSchoolDash = " -";
constexpr std::string_view kTotal = "TOTAL";

constexpr std::string_view kInflationAssumption =
    "       Assumes Educational Future Cost Inflation Rate Assumption:  ";
constexpr std::string_view kFallSpringAssumption =
    "       Assumes Future Costs are adjusted for a Fall/Spring School Year.";
static_assert(kInflationAssumption.size() == 67);
static_assert(kFallSpringAssumption.size() == 71);

const ChildPlan& child_of(const ReportContext& context, int c) { return context.tables.child[c]; }

}  // namespace

// A year before school: no costs, only the gift amount g, the pre-school
// gifts/grants (with the year's moved deposit when it counts).
void pre_school_row(ReportContext& context, int c, std::int16_t y, double g) {
  const ChildPlan& child = child_of(context, c);
  context.printer.print()
      .at(1).text(year4(child.calendar_year[y]))
      .at(10).text(kNotApplicable)
      .at(22).amount(whole_amount_picture(), 0)
      .at(32).amount(whole_amount_picture(), 0)
      .at(44).amount_double(wide_amount_picture(), g)
      .at(59).amount(whole_amount_picture(), 0)
      .at(70).amount_double(wide_amount_picture(), g)
      .end();
}

namespace {

// A school year. The Year of School column shows the school year a alone
// without the Fall/Spring adjustment; with it, the spring term a and the
// fall term b that share the calendar year ("a - b"), and on the half-year
// tail, the last row, the spring term only ("a -").
void school_row(ReportContext& context, int c, int y, bool last_row) {
  const ChildPlan& child = child_of(context, c);
  const double k = static_cast<double>(child.year_of_school_at_start) - child.first_school_year +
                   child.already_in_school + y;
  Statement line = context.printer.print();
  line.at(1).text(year4(child.calendar_year[y]));
  if (!splits_school_years(context.fall_spring)) {
    const float a = store_single(k);
    line.at(8).amount(two_digit_picture(), a);
  } else {
    const float a = store_single(k - 1);
    const float b = store_single(k);
    line.at(8).amount(two_digit_picture(), a).text(kYearOfSchoolDash);
    if (!last_row) line.text(plain_number_item(b));
  }
  line.at(20).amount(wide_amount_picture(), child.cost_at_present[y])
      .at(30).amount(wide_amount_picture(), child.future_costs[y])
      .at(46).amount(whole_amount_picture(), child.gifts_grants[y])
      .at(59).amount(whole_amount_picture(), child.student_earnings[y])
      .at(70).amount(wide_amount_picture(), child.total_deposits[y])
      .end();
}

void total_row(ReportContext& context, int c) {
  const ChildPlan& child = child_of(context, c);
  context.printer.print()
      .at(1).text(kTotal)
      .at(20).amount(wide_amount_picture(), child.total_cost_at_present)
      .at(30).amount(wide_amount_picture(), child.total_future_costs)
      .at(44).amount(wide_amount_picture(), child.cost_total_gifts_grants)
      .at(57).amount(wide_amount_picture(), child.total_student_earnings)
      .at(70).amount(wide_amount_picture(), child.cost_total_deposits)
      .end();
}

// Three blank lines, the inflation line, a blank line, then the Fall/Spring
// line or two blank lines; counted as six lines either way.
void cost_assumption_lines(ReportContext& context, int c) {
  PrinterChannel& printer = context.printer;
  const float percent = inflation_percent(child_of(context, c));
  printer.print().end();
  printer.print().end();
  printer.print().end();
  printer.print().text(kInflationAssumption).amount(percent_picture(), percent).end();
  printer.print().end();
  if (splits_school_years(context.fall_spring)) {
    printer.print().text(kFallSpringAssumption).end();
  } else {
    printer.print().end();
    printer.print().end();
  }
  context.pagination.line_counter += 6;
}

}  // namespace

// After every row: the blank line closing a group of five, then the page
// test with the full heading on the next page.
void end_of_cost_row(ReportContext& context, int c) {
  row_group_step(context);
  page_test_after_row(context, [&] { cost_projection_heading(context, c); });
}

void cost_projection_heading(ReportContext& context, int c) {
  PrinterChannel& printer = context.printer;
  const std::string title = std::string(kCostProjectionTitle) + child_of(context, c).child_name;
  const int length = static_cast<int>(title.size());
  const int h = (80 - length) / 2;
  if (title.size() <= kLongestOneStringTitle) {
    // The title in column h and the date text in column 68, as one string.
    const std::string line = std::string(kHeadingIndent) + std::string(h - 11, ' ') + title +
                             std::string(68 - length - h, ' ') + context.date_text;
    printer.print().text(line).end();
  } else {
    // No room for the one-string line: column moves, so that the column and
    // fit rules decide where the line breaks.
    printer.print().at(h).text(title).at(68).text(context.date_text).end();
  }
  if (context.pagination.title_only) {
    context.pagination.line_counter = 2;
    return;
  }
  printer.print().end();
  printer.print().end();
  for (std::string_view caption : kCostCaptions) printer.print().text(caption).end();
  printer.print().end();
  context.pagination.line_counter = 9;
}

void cost_projection_start(ReportContext& context, int c) {
  context.pagination.row_group_counter = 1;
  cost_projection_heading(context, c);
}

// The school rows from the first school year on; without the Fall/Spring
// adjustment the row of first school year + school years is not printed but
// counted. Then the blank line before the TOTAL row.
void school_rows(ReportContext& context, int c) {
  const ChildPlan& child = child_of(context, c);
  const int last = child.first_school_year + child.school_years;
  for (int y = child.first_school_year; y <= last; ++y) {
    if (!splits_school_years(context.fall_spring) && y == last) {
      ++context.pagination.line_counter;
      break;
    }
    school_row(context, c, y, y == last);
    end_of_cost_row(context, c);
  }
  context.printer.print().end();
}

void cost_projection_end(ReportContext& context, int c) {
  total_row(context, c);
  context.pagination.line_counter += 2;

  if (context.pagination.line_counter + 5 >= context.pagination.page_length) {
    report_page_break(context);
    title_only_heading(context, [&] { cost_projection_heading(context, c); });
  }
  cost_assumption_lines(context, c);
  report_page_break(context);
}

}  // namespace zor
