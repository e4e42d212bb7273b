/*
 * Compares the settings first, then the children pairwise by position, and reports each difference
 * as a separate test failure. Nearly all checks are EXPECTs, so one run shows all the differing
 * fields it reaches; the exception is the number of children, which has to agree before the
 * children can be paired. Numbers held as doubles go through same_number, the other fields through
 * plain equality. A field added to the plan goes unnoticed here until a line is added for it.
 */
#include "support/plan_compare.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace zortest {

namespace {

// The == operator takes 0.0 and -0.0 as equal, so the sign bits are compared as well. There is no
// tolerance: a value that is off in its last bit fails. A NaN also fails, even against another
// NaN, since it never equals anything.
void same_number(double expected, double actual, const std::string& field) {
  EXPECT_TRUE(expected == actual && std::signbit(expected) == std::signbit(actual))
      << field << ": expected " << expected << ", got " << actual;
}

}  // namespace

void expect_same_plan(const zor::Plan& expected, const zor::Plan& actual) {
  const auto& es = expected.settings;
  const auto& as = actual.settings;
  EXPECT_EQ(es.border_colour, as.border_colour) << "border_colour";
  EXPECT_EQ(es.background_colour, as.background_colour) << "background_colour";
  EXPECT_EQ(es.foreground_colour, as.foreground_colour) << "foreground_colour";
  EXPECT_EQ(es.status_colour, as.status_colour) << "status_colour";
  EXPECT_EQ(es.fall_spring, as.fall_spring) << "fall_spring";
  EXPECT_EQ(es.print_analysis, as.print_analysis) << "print_analysis";
  EXPECT_EQ(es.print_background, as.print_background) << "print_background";
  EXPECT_EQ(es.closing_string, as.closing_string) << "closing_string";
  EXPECT_EQ(es.copies, as.copies) << "copies";
  EXPECT_EQ(es.page_numbering, as.page_numbering) << "page_numbering";
  EXPECT_EQ(es.final_form_feed, as.final_form_feed) << "final_form_feed";

  // ASSERT leaves this function at once, which keeps the loop below from indexing past the shorter
  // list. The caller carries on, and differences in the settings have already been reported.
  ASSERT_EQ(expected.children.size(), actual.children.size()) << "number of children";
  for (std::size_t c = 0; c < expected.children.size(); ++c) {
    const auto& e = expected.children[c];
    const auto& a = actual.children[c];
    // Messages number children, cost groups and deposits from 1, so index 0 is reported as "child
    // 1".
    const std::string child = "child " + std::to_string(c + 1) + ": ";
    EXPECT_EQ(e.name, a.name) << child << "name";
    EXPECT_EQ(e.year_of_school_at_start, a.year_of_school_at_start) << child << "year_of_school_at_start";
    EXPECT_EQ(e.school_start_year, a.school_start_year) << child << "school_start_year";
    same_number(e.student_starting_balance, a.student_starting_balance, child + "student_starting_balance");
    same_number(e.student_growth_rate, a.student_growth_rate, child + "student_growth_rate");
    same_number(e.trust_assets, a.trust_assets, child + "trust_assets");
    same_number(e.trust_yield, a.trust_yield, child + "trust_yield");
    for (std::size_t k = 0; k < e.cost_groups.size(); ++k) {
      const std::string group = child + "cost group " + std::to_string(k + 1) + ": ";
      same_number(e.cost_groups[k].present_cost, a.cost_groups[k].present_cost, group + "present_cost");
      same_number(e.cost_groups[k].gifts_grants, a.cost_groups[k].gifts_grants, group + "gifts_grants");
      same_number(e.cost_groups[k].student_earnings, a.cost_groups[k].student_earnings, group + "student_earnings");
      EXPECT_EQ(e.cost_groups[k].years, a.cost_groups[k].years) << group << "years";
    }
    // A different count does not end the comparison; the deposits that both lists have are still
    // compared. With 3 expected and 5 actual, the count fails once and deposits 1 to 3 are
    // checked.
    EXPECT_EQ(e.annual_deposits.size(), a.annual_deposits.size()) << child << "number of annual deposits";
    for (std::size_t j = 0; j < std::min(e.annual_deposits.size(), a.annual_deposits.size()); ++j) {
      same_number(e.annual_deposits[j], a.annual_deposits[j], child + "annual deposit " + std::to_string(j + 1));
    }
    EXPECT_EQ(e.deposits_to_student, a.deposits_to_student) << child << "deposits_to_student";
    EXPECT_EQ(e.rollover_choice, a.rollover_choice) << child << "rollover_choice";
    same_number(e.parental_growth_rate, a.parental_growth_rate, child + "parental_growth_rate");
    EXPECT_EQ(e.first_withdrawal_account, a.first_withdrawal_account) << child << "first_withdrawal_account";
    same_number(e.inflation_rate, a.inflation_rate, child + "inflation_rate");
  }
}

}  // namespace zortest
