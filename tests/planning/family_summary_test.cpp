/*
 * Checks what summarize works out for a family's education plan: the costs, the part left unpaid,
 * and the deposits that would close the shortfall. Plans come from the zortest builders and are
 * summarized at one fixed planning date, then the figures are compared with results_of, which runs
 * the same plan through the yearly model. The deposits are tested by writing them back into the
 * plan and running the model again, in full and one unit lower. Other cases follow the figures
 * into text, JSON, CSV and comparisons, so a change to one form has to agree with the others.
 */
#include "planning/family_summary.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <sstream>
#include <string>

#include "planning/number_forms.h"
#include "planning/results.h"
#include "planning/summary_forms.h"
#include "two_children.h"

namespace zor::planning {
namespace {

// Must stay the year of zortest::kPlanningDate (2026-03-05 in the JSON case below): summarize
// takes the date, while results_of and with_level_deposit take this year.
constexpr int kYear = 2026;

// The balance is negative when the child's worst year is short. A child with no worst year counts
// as 0, so it meets a "not short" check and fails a "short" one.
double worst_balance(const Results& results, int c) {
  const YearResult* worst = results.child(c).worst_year();
  return worst ? worst->fund_ending_balance : 0.0;
}

// The plan with each child's deposit of `which` written in, less `less` a
// year for child `less_for`.
Plan with_summary_deposits(Plan plan, const FamilySummary& summary, ClosingDeposit SummaryFigures::*which,
                           int less_for = 0, double less = 0) {
  // Each round writes into the plan the round before returned, so the deposits of all children end
  // up together in one plan. Children are numbered from 1, so the default less_for of 0 lowers
  // nobody's deposit.
  for (const ChildSummary& child : summary.children) {
    const ClosingDeposit& d = child.figures.*which;
    // The yearly amount is dereferenced unchecked: callers may only pass a summary in which each
    // child has an amount for `which`.
    const double yearly = *d.yearly - (child.child == less_for ? less : 0);
    // An amount of 0, or one lowered to 0 or less, is left out rather than written as a deposit.
    if (yearly > 0) plan = with_level_deposit(plan, child.child, d.window, yearly, kYear);
  }
  return plan;
}

TEST(FamilySummary, TheTwoChildrenExampleGivesYearlyAndMonthlyAmountsThatCloseTheShortfall) {
  for (const std::string rollover : {"B", "N"}) {
    SCOPED_TRACE("rollover " + rollover);
    const Plan plan = zortest::two_children(rollover);
    const FamilySummary summary = summarize(plan, zortest::kPlanningDate);
    ASSERT_EQ(summary.children.size(), 2u);
    const Results results = results_of(plan, kYear);
    // These sums run in the children's order and are compared exactly with the family's figures
    // after the loop.
    double yearly = 0, now = 0;
    for (const ChildSummary& child : summary.children) {
      SCOPED_TRACE(child.name);
      const SummaryFigures& f = child.figures;
      const ChildResult& r = results.child(child.child);
      EXPECT_EQ(f.cost_today, 96000);
      EXPECT_EQ(f.cost_when_paid, r.total_future_costs);
      // The model keeps a shortage as a negative total, the summary as a positive amount, hence
      // the sign change here and again for the balance below.
      EXPECT_EQ(f.unpaid_costs, -r.total_shortage);
      EXPECT_GT(f.unpaid_costs, 0);
      ASSERT_TRUE(f.funded_share.has_value());
      // The share is a percentage of the cost when paid, not of today's cost: 200,000 with 50,000
      // unpaid gives 75. The order of operations may differ from the summary's, so this comparison
      // allows for rounding in the last bits.
      EXPECT_DOUBLE_EQ(*f.funded_share, (f.cost_when_paid - f.unpaid_costs) / f.cost_when_paid * 100);
      EXPECT_EQ(f.balance, -f.unpaid_costs);
      ASSERT_TRUE(f.level.yearly.has_value());
      ASSERT_TRUE(f.one_sum_now.yearly.has_value());
      // monthly() is the plain twelfth, unrounded. Rounding up to a whole unit happens only where
      // the amount is shown as a budget.
      EXPECT_EQ(*f.level.monthly(), *f.level.yearly / 12);
      EXPECT_EQ(f.one_sum_now.window, one_sum_now(kYear));
      yearly += *f.level.yearly;
      now += *f.one_sum_now.yearly;
    }
    // Mira saves until 2034, Oskar until 2039.
    EXPECT_EQ(summary.children[0].figures.level.window, (DepositWindow{2026, 2034}));
    EXPECT_EQ(summary.children[1].figures.level.window, (DepositWindow{2026, 2039}));
    const SummaryFigures& family = summary.family;
    EXPECT_EQ(family.cost_today, 192000);
    EXPECT_EQ(*family.level.yearly, yearly);
    EXPECT_EQ(*family.level.monthly(), yearly / 12);
    EXPECT_EQ(*family.one_sum_now.yearly, now);
    EXPECT_EQ(family.unpaid_costs, summary.children[0].figures.unpaid_costs + summary.children[1].figures.unpaid_costs);
    // Both end years count, so 2026 to 2039 makes 14 entries. The first holds both children's
    // deposits; after 2034 Mira's has ended, so the last holds Oskar's alone.
    ASSERT_EQ(summary.level_schedule.size(), 14u);
    EXPECT_EQ(summary.level_schedule.front().deposit, yearly);
    EXPECT_EQ(summary.level_schedule.back().year, 2039);
    EXPECT_EQ(summary.level_schedule.back().deposit, *summary.children[1].figures.level.yearly);

    // Written back, both the level deposits and the sums now leave no
    // child short; one unit less a year for either child leaves it short.
    for (auto which : {&SummaryFigures::level, &SummaryFigures::one_sum_now}) {
      // The summary is not worked out again here: its amounts go into the original plan and the
      // model alone judges them.
      const Results closed = results_of(with_summary_deposits(plan, summary, which), kYear);
      for (int c : {1, 2}) {
        EXPECT_GE(worst_balance(closed, c), -1) << "child " << c;
        EXPECT_GE(worst_balance(closed, c), 0) << "child " << c;
        // Only child c saves one unit less while the other keeps the full amount. A short year
        // must then appear, which shows that the amount is the smallest that works and not merely
        // large enough.
        const Results less = results_of(with_summary_deposits(plan, summary, which, c, 1), kYear);
        EXPECT_LT(worst_balance(less, c), 0) << "child " << c;
      }
    }
  }
}

TEST(FamilySummary, AChildInSchoolHasOneSumNow) {
  const Plan plan = zortest::in_school();
  const FamilySummary summary = summarize(plan, zortest::kPlanningDate);
  const SummaryFigures& f = summary.children[0].figures;
  EXPECT_TRUE(summary.children[0].assumptions.already_in_school);
  // No years before school remain to spread the deposit over, so the level window shrinks to the
  // current year and both kinds of deposit become the same single payment.
  EXPECT_EQ(f.level.window, one_sum_now(kYear));
  EXPECT_EQ(f.level.yearly, f.one_sum_now.yearly);
  const Results closed = results_of(with_summary_deposits(plan, summary, &SummaryFigures::level), kYear);
  EXPECT_GE(worst_balance(closed, 1), 0);
  const Results less = results_of(with_summary_deposits(plan, summary, &SummaryFigures::level, 1, 1), kYear);
  EXPECT_LT(worst_balance(less, 1), 0);
  EXPECT_NE(summary_text(summary).find("school starts this year or has started"), std::string::npos);
}

TEST(FamilySummary, ASurplusRollsOverAndIsCountedOnce) {
  // Mira saves more than she needs; what is left rolls over to Oskar
  // (rollover "B"), so it is his money, not the family's twice.
  Plan plan = zortest::two_children("B");
  plan.children[0].student_starting_balance = 150000;
  plan.children[1].student_starting_balance = 150000;
  const FamilySummary summary = summarize(plan, zortest::kPlanningDate);
  const SummaryFigures& mira = summary.children[0].figures;
  const SummaryFigures& oskar = summary.children[1].figures;
  EXPECT_FALSE(mira.shortfall());
  // funded_share is an optional, and an empty one does not equal 100, so this also checks that a
  // share is present.
  EXPECT_EQ(mira.funded_share, 100);
  EXPECT_GT(mira.balance, 0);
  // balance is what Mira has before the rollover and left_over what stays with her after it, so
  // one can be positive while the other is 0.
  EXPECT_EQ(mira.left_over, 0);  // all of it went on to Oskar
  EXPECT_EQ(summary.children[0].assumptions.rolls_over, mira.balance);
  EXPECT_EQ(summary.children[1].assumptions.rollover_received, mira.balance);
  // A yearly amount of 0 means that nothing more is needed. That differs from an empty one, which
  // means that no fitting amount was found.
  EXPECT_EQ(mira.level.yearly, 0);
  EXPECT_EQ(mira.one_sum_now.yearly, 0);
  EXPECT_FALSE(oskar.shortfall());
  // Adding mira.balance here would count the same money twice, since oskar.left_over already
  // contains what she passed on.
  EXPECT_EQ(summary.family.balance, oskar.left_over);
  EXPECT_EQ(summary.family.left_over, oskar.left_over);
  EXPECT_TRUE(summary.level_schedule.empty());
  EXPECT_NE(summary_text(summary).find("nothing: there is no shortfall"), std::string::npos);
}

// What is left over is what the report says remains after the rollover,
// which is what both accounts hold then; a short last year leaves nothing
// (the accounts never go below 0), though its fund ending balance, the
// year's shortage, is below 0.
TEST(FamilySummary, WhatIsLeftOverIsWhatRemainsAfterTheRolloverAndNothingAfterAShortYear) {
  // The first amount leaves both children a surplus, the second leaves both short in their last
  // year, so both branches below are reached.
  for (const double savings : {150000.0, 0.0}) {
    SCOPED_TRACE(savings);
    Plan plan = zortest::two_children("B");
    plan.children[0].student_starting_balance = savings;
    plan.children[1].student_starting_balance = savings;
    const Results results = results_of(plan, kYear);
    for (const ChildResult& child : results.children) {
      SCOPED_TRACE(child.child);
      ASSERT_FALSE(child.years.empty());
      const double last = child.years.back().fund_ending_balance;
      // The final account balances are taken before the rollover, so each transfer is subtracted
      // to get what the accounts still hold afterwards.
      double held = child.final_parental_balance + child.final_student_balance;
      for (const TransferResult& transfer : child.transfers) held -= transfer.amount;
      if (savings > 0) {
        EXPECT_GT(last, 0);
        // With several transfers only the last one's remainder counts, because it is what is left
        // after all of them.
        EXPECT_EQ(child.left_over(), child.transfers.empty() ? last : child.transfers.back().remaining_fund_ending_balance);
        EXPECT_EQ(child.left_over(), held);
      } else {
        EXPECT_LT(last, 0);  // the year's shortage
        EXPECT_TRUE(child.transfers.empty());
        EXPECT_EQ(child.left_over(), 0);
        EXPECT_EQ(held, 0);
      }
    }
  }
}

TEST(FamilySummary, AChildWithoutCostsHasNoFundedShare) {
  Plan plan = zortest::one_child();
  // Without years there is no cost, and the share would be divided by 0. It is therefore left
  // empty, which JSON writes as null and not as 0 or 100.
  plan.children[0].cost_groups[0].years = 0;
  const FamilySummary summary = summarize(plan, zortest::kPlanningDate);
  EXPECT_FALSE(summary.children[0].figures.funded_share.has_value());
  EXPECT_FALSE(summary.family.funded_share.has_value());
  EXPECT_TRUE(summary_json_value(summary)["children"][0]["figures"]["funded_share_percent"].is_null());
}

TEST(FamilySummary, ARoundAmountAboveThePlainDigitsSaysItsSteps) {
  Plan plan = zortest::in_school();
  // No savings and a high yearly cost push the single deposit past 99,999, where amounts go in
  // steps of 1,000 instead of single units.
  plan.children[0].student_starting_balance = 0;
  plan.children[0].cost_groups[0].present_cost = 90000;
  const FamilySummary summary = summarize(plan, zortest::kPlanningDate);
  const ClosingDeposit& now = summary.children[0].figures.one_sum_now;
  ASSERT_TRUE(now.yearly.has_value());
  EXPECT_GT(*now.yearly, 99999);
  EXPECT_EQ(now.step, 1000);
  EXPECT_EQ(summary.family.one_sum_now.yearly, now.yearly);
  const nlohmann::ordered_json json = summary_json_value(summary);
  EXPECT_EQ(json["children"][0]["figures"]["one_sum_now"]["yearly"], *now.yearly);
  EXPECT_EQ(json["children"][0]["figures"]["one_sum_now"]["step"], 1000.0);
  EXPECT_NE(summary_text(summary).find("one sum of " + whole_units(*now.yearly) + " now"), std::string::npos);
  EXPECT_NE(summary_text(summary).find("(in steps of 1,000: above 99,999 the record files hold round amounts)"),
            std::string::npos)
      << summary_text(summary);
}

TEST(FamilySummary, MoreThanTheDepositFieldsHoldIsSaid) {
  // Two deposits of about 400,000 before school in 2028, the plan's own
  // 1,200 in the first: no level deposit makes both years round amounts.
  Plan plan = zortest::one_child();
  plan.children[0].school_start_year = "2028";
  plan.children[0].cost_groups[0].present_cost = 400000;
  plan.children[0].annual_deposits = {1200};
  const FamilySummary summary = summarize(plan, zortest::kPlanningDate);
  const ClosingDeposit& level = summary.children[0].figures.level;
  EXPECT_FALSE(level.yearly.has_value());
  // 99,800 is the highest level both years can hold: with the plan's 1,200 the first year comes to
  // 101,000, a whole thousand, and the second stays at 99,800, below the limit for plain digits.
  // Any higher level that suits the first year, such as 100,800, is no whole thousand in the
  // second.
  EXPECT_EQ(level.more_than, 99800);
  // One child without a level amount leaves the family without one too, since a sum of the others
  // would look like a full answer.
  EXPECT_FALSE(summary.family.level.yearly.has_value());
  const nlohmann::ordered_json json = summary_json_value(summary);
  EXPECT_TRUE(json["children"][0]["figures"]["level_deposit"]["yearly"].is_null());
  EXPECT_EQ(json["children"][0]["figures"]["level_deposit"]["more_than"], 99800.0);
  const std::string text = summary_text(summary);
  EXPECT_NE(text.find("or more than 99,800 a year from 2026 to 2027 (2 deposits),\n"), std::string::npos) << text;
  EXPECT_NE(text.find("and the plan's own deposits of these years do not line up with them)"), std::string::npos);
}

// Splits at each comma and knows no quoting, so it only suits plans whose names and texts contain
// no comma or quotation mark.
std::vector<std::vector<std::string>> csv_rows(const std::string& csv) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(csv);
  for (std::string line; std::getline(in, line);) {
    // getline removes the line feed only, so the carriage return that must end each row is still
    // there to be checked and cut off.
    EXPECT_TRUE(line.ends_with("\r"));
    line.pop_back();
    // Starting with one empty cell keeps empty fields: "a,,b" gives three cells and a trailing
    // comma gives an empty last one.
    std::vector<std::string> cells(1);
    for (char c : line) {
      if (c == ',') {
        cells.emplace_back();
      } else {
        cells.back() += c;
      }
    }
    rows.push_back(cells);
  }
  return rows;
}

TEST(FamilySummary, TextJsonAndCsvCarryTheSameFigures) {
  const FamilySummary summary = summarize(zortest::two_children("B"), zortest::kPlanningDate);
  const nlohmann::ordered_json json = summary_json_value(summary);
  EXPECT_EQ(json["schema_version"], 1);
  EXPECT_EQ(json["date"], "2026-03-05");
  const auto rows = csv_rows(summary_csv(summary));
  ASSERT_EQ(rows.size(), 4u);  // the header, two children, the family
  EXPECT_EQ(rows[3][0], "family");

  // A figure column's JSON value: flat in the figures, or in its deposit.
  auto json_figure = [](const nlohmann::ordered_json& figures, const std::string& column) {
    // For example, level_deposit_to_year is read from figures["level_deposit"]["to_year"], plain
    // level_deposit from its "yearly", and cost_today directly from the figures.
    for (const char* deposit : {"one_sum_now", "level_deposit"}) {
      const std::string prefix = deposit;
      if (column == prefix) return figures[prefix]["yearly"];
      if (column.starts_with(prefix + "_")) return figures[prefix][column.substr(prefix.size() + 1)];
    }
    return figures[column];
  };
  const std::vector<FigureColumn>& columns = summary_figure_columns();
  // Two columns stand before the figures, which is why cells are read at i + 2, and nine follow
  // them. A new column outside the figures changes this 11.
  ASSERT_EQ(rows[0].size(), columns.size() + 11);
  for (std::size_t r = 1; r < rows.size(); ++r) {
    // Rows 1 and 2 are the children, in JSON order, and row 3 is the family.
    const nlohmann::ordered_json& figures = r < 3 ? json["children"][r - 1]["figures"] : json["family"]["figures"];
    for (std::size_t i = 0; i < columns.size(); ++i) {
      EXPECT_EQ(rows[0][i + 2], columns[i].name);
      const nlohmann::ordered_json value = json_figure(figures, columns[i].name);
      const std::string& cell = rows[r][i + 2];
      if (value.is_null()) {
        EXPECT_EQ(cell, "") << columns[i].name;
      } else if (value.is_string()) {
        EXPECT_EQ(cell, value.get<std::string>()) << columns[i].name;
      } else {
        // The comparison is exact, so the CSV has to write a number with the same rounding as the
        // JSON.
        EXPECT_EQ(std::stod(cell), value.get<double>()) << columns[i].name;
      }
    }
  }

  // The text says each child's and the family's yearly and monthly amounts.
  const std::string text = summary_text(summary);
  for (const ChildSummary& child : summary.children) {
    const double yearly = *child.figures.level.yearly;
    EXPECT_NE(text.find(whole_units(yearly) + " a year from 2026 to"), std::string::npos) << text;
    EXPECT_NE(text.find(whole_units(std::ceil(yearly / 12)) + " a month to budget"), std::string::npos) << text;
    EXPECT_NE(text.find("one sum of " + whole_units(*child.figures.one_sum_now.yearly) + " now"), std::string::npos);
  }
  const double family = *summary.family.level.yearly;
  // The family's amount is given up to 2034 only, the last year in which both children save; from
  // 2035 the yearly sum is lower.
  EXPECT_NE(text.find("or " + whole_units(family) + " a year from 2026 to 2034 (" + whole_units(std::ceil(family / 12)) +
                      " a month to budget)"),
            std::string::npos)
      << text;
  // The share is cut to a tenth, not rounded, so the text never claims more than is paid: 66.67
  // reads 66.6.
  EXPECT_NE(text.find("pays " + amount_with_decimals(std::floor(*summary.family.funded_share * 10) / 10, 1) + " %"),
            std::string::npos)
      << text;
}

TEST(FamilySummary, TheDepositsGoWhereEachChildsDepositsGo) {
  Plan plan = zortest::two_children();
  // One child's deposits now go to the student account and the other's to the parental one, so the
  // family's deposit has to name both.
  plan.children[0].deposits_to_student = 'Y';
  const nlohmann::ordered_json json = summary_json_value(summarize(plan, zortest::kPlanningDate));
  EXPECT_EQ(json["children"][0]["figures"]["level_deposit"]["account"], "student");
  EXPECT_EQ(json["children"][1]["figures"]["level_deposit"]["account"], "parental");
  EXPECT_EQ(json["family"]["figures"]["level_deposit"]["account"], "both");
}

TEST(FamilySummary, AComparisonSubtractsTheFiguresOfTheBase) {
  const FamilySummary base = summarize(zortest::one_child(), zortest::kPlanningDate);
  Plan later = zortest::one_child();
  // Only the rise in costs changes. Today's cost and the saving years therefore differ by 0, while
  // the cost when paid and the level deposit grow.
  later.children[0].inflation_rate = 7;
  const FamilySummary scenario = summarize(later, zortest::kPlanningDate);
  const nlohmann::ordered_json d = figure_differences(scenario.family, base.family);
  EXPECT_EQ(d["cost_today"], 0.0);
  // The difference of the figures as JSON writes them (number_forms.h).
  EXPECT_EQ(d["cost_when_paid"].get<double>(),
            number_value(number_value(scenario.family.cost_when_paid) - number_value(base.family.cost_when_paid)));
  EXPECT_GT(d["level_deposit"].get<double>(), 0);
  EXPECT_EQ(d["level_deposit"].get<double>(), number_value(*scenario.family.level.yearly - *base.family.level.yearly));
  EXPECT_EQ(d["level_deposit_to_year"], 0);
  // Where there is no amount to subtract the difference is null, not 0, which would read as "no
  // change". The outcome is left out altogether.
  EXPECT_TRUE(d["one_sum_now_more_than"].is_null());
  EXPECT_FALSE(d.contains("outcome"));
}

}  // namespace
}  // namespace zor::planning
