#include "planning/aid_estimate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "planfile/plan_document.h"
#include "planning/aid_forms.h"
#include "planning/results.h"

namespace zor::planning {
namespace {

constexpr int kYear = 2027;
const CalendarDate kDate{kYear, 3, 1};

// One child, school one year from now for one year at 30,000 (no
// inflation, no growth; paid half in 2028, half in 2029): 20,000 deposited
// this year into the parental account, 10,000 in the student account. At
// the start of 2028 the accounts hold exactly 20,000 and 10,000.
std::string one_year_plan(const std::string& finances, const std::string& owner) {
  return "[family]\ninflation_rate = 0\nstudent_growth_rate = 0\nparental_growth_rate = 0\nfall_spring = \"Y\"\n" +
         finances +
         "\n[[children]]\nname = \"Wren\"\nschool_start_year = 2028\nstudent_starting_balance = 10000\n"
         "annual_deposits = [20000]\n" +
         owner +
         "[[children.cost_groups]]\npresent_cost = 30000\nyears = 1\n";
}

// Two parents earning 60,000 and 40,000 (AGI 100,000, tax 8,000), 5,000
// saved outside the plan, a family of four.
const char* kMiddleIncome =
    "[family.finances]\nparent_earnings = 60000\nother_parent_earnings = 40000\nadjusted_gross_income = 100000\n"
    "income_tax = 8000\nassets = 5000\nfamily_size = 4\n";
// The same family with 30,000 and 20,000 (AGI 50,000, tax 1,500), nothing
// saved outside the plan.
const char* kLowIncome =
    "[family.finances]\nparent_earnings = 30000\nother_parent_earnings = 20000\nadjusted_gross_income = 50000\n"
    "income_tax = 1500\nfamily_size = 4\n";

struct Reading {
  PlanDocument document;
  Plan plan;
  AidFinances finances;
};

Reading read(const std::string& text) {
  Reading r;
  r.document = read_plan_document(text);
  r.plan = resolve_plan(r.document, kDate);
  r.finances = *aid_finances(r.document);
  return r;
}

// Each figure worked by hand from the 2026-27 tables (formula A):
// middle income: total income 100,000; payroll tax 6.2 % of 60,000 and of
// 40,000 (3,720 + 2,480) + 1.45 % of 100,000 (1,450) = 7,650; income
// protection for four 44,880; employment expense 5,000 (the cap); with the
// tax 8,000 the allowances are 65,530 and the available income 34,470.
//   - student owner: parents' net worth 5,000 + 20,000, 12 % = 3,000;
//     adjusted 37,470: 7,766 + 34 % of 4,670 (1,588) = 9,354; the student's
//     income contribution 0, assets 20 % of 10,000 = 2,000: SAI 11,354.
//   - parent owner: 5,000 + 20,000 + 10,000, 12 % = 4,200; adjusted 38,670:
//     9,670 + 40 % of 270 (108) = 9,778; no student assets: SAI 9,778.
//   Both leave no Pell Grant (7,395 less the SAI is below the minimum, and
//   100,000 is above 275 % of the poverty line for four, 85,800).
// low income: total 50,000; payroll 3,100 + 725 = 3,825; allowances
// 1,500 + 3,825 + 44,880 + 5,000 = 55,205; available -5,205.
//   - student owner: 12 % of 20,000 = 2,400, adjusted -2,805: 22 % =
//     -617; the student's allowance for it 2,805 leaves no income
//     contribution; assets 2,000: formula 1,383. The AGI 50,000 is at most
//     175 % of 31,200 (54,600): the maximum Pell Grant, SAI 0.
//   - parent owner: 12 % of 30,000 = 3,600, adjusted -1,605: 22 % = -353;
//     SAI -353 (the formula's, already below 0), the maximum Pell Grant; the
//     need counts a negative SAI as 0: 30,000.
struct OwnerCase {
  const char* what;
  const char* finances;
  const char* owner;
  aid::Dollars parent_assets;
  aid::Dollars student_assets;
  aid::Dollars formula_sai;
  aid::Dollars sai;
  aid::Dollars pell;
  double need;
};

TEST(AidEstimate, TheSaiOfASchoolYearCountsEachAccountAsItsOwnersAsset) {
  const OwnerCase cases[] = {
      {"middle income, custodial account", kMiddleIncome, "", 25000, 10000, 11354, 11354, 0, 18646},
      {"middle income, parents' account", kMiddleIncome, "student_account_owner = \"parent\"\n", 35000, 0, 9778, 9778,
       0, 20222},
      {"low income, custodial account", kLowIncome, "student_account_owner = \"student\"\n", 20000, 10000, 1383, 0,
       7395, 30000},
      {"low income, parents' account", kLowIncome, "student_account_owner = \"parent\"\n", 30000, 0, -353, -353, 7395,
       30000},
  };
  for (const OwnerCase& c : cases) {
    SCOPED_TRACE(c.what);
    const Reading r = read(one_year_plan(c.finances, c.owner));
    const AidEstimate e = estimate_aid(r.finances, r.plan, results_of(r.plan, kYear), aid::award_year_2026_27());
    ASSERT_EQ(e.children.size(), 1u);
    ASSERT_EQ(e.children[0].years.size(), 1u);
    const AidYear& y = e.children[0].years[0];
    EXPECT_EQ(y.calendar_year, 2028);
    EXPECT_EQ(y.tax_year, 2026);
    EXPECT_EQ(y.cost, 30000);
    EXPECT_EQ(y.parent_assets, c.parent_assets);
    EXPECT_EQ(y.student_assets, c.student_assets);
    EXPECT_EQ(y.sai.formula_sai, c.formula_sai);
    EXPECT_EQ(y.sai.sai, c.sai);
    EXPECT_EQ(y.pell.award, c.pell);
    EXPECT_EQ(y.need, c.need);
  }
}

// Incomes grow from the last tax year (2026) to the prior-prior year: for
// school in 2030, tax year 2028, two years at 10 %: the middle-income
// family's 100,000 becomes 121,000 (earnings 72,600 and 48,400, tax 9,680).
// Then payroll 4,501.2 + 3,000.8 (7,502) + 1,754.5 (1,755) = 9,257 (each part
// rounded once), allowances 9,680 + 9,257 + 44,880 + 5,000 = 68,817,
// available 52,183; assets 12 % of 25,000 = 3,000, adjusted 55,183: 11,870
// + 47 % of 11,283 (5,303) = 17,173; with the student's 2,000: 19,173.
TEST(AidEstimate, IncomesGrowToThePriorPriorYear) {
  std::string text = one_year_plan(std::string(kMiddleIncome) + "income_growth_percent = 10\n", "");
  text.replace(text.find("2028"), 4, "2030");
  const Reading r = read(text);
  const AidEstimate e = estimate_aid(r.finances, r.plan, results_of(r.plan, kYear), aid::award_year_2026_27());
  const AidYear& y = e.children.at(0).years.at(0);
  EXPECT_EQ(y.tax_year, 2028);
  EXPECT_EQ(y.parent_assets, 25000);
  EXPECT_EQ(y.sai.sai, 19173);
}

// A sibling's parental account counts as the parents' asset in the other
// child's years; its custodial account does not.
TEST(AidEstimate, ASiblingsParentAccountCountsAndItsCustodialAccountDoesNot) {
  const std::string sibling =
      "\n[[children]]\nname = \"Ash\"\nschool_start_year = 2032\nstudent_starting_balance = 7000\n"
      "annual_deposits = [3000]\n%OWNER%[[children.cost_groups]]\npresent_cost = 30000\nyears = 1\n";
  for (const bool parent_owned : {false, true}) {
    std::string second = sibling;
    second.replace(second.find("%OWNER%"), 7, parent_owned ? "student_account_owner = \"parent\"\n" : "");
    const Reading r = read(one_year_plan(kMiddleIncome, "") + second);
    const AidEstimate e = estimate_aid(r.finances, r.plan, results_of(r.plan, kYear), aid::award_year_2026_27());
    const AidYear& wren = e.children.at(0).years.at(0);
    // Wren's 20,000, the 5,000 outside, Ash's 3,000, and Ash's 7,000 when
    // the parents hold it.
    EXPECT_EQ(wren.parent_assets, 28000 + (parent_owned ? 7000 : 0));
    EXPECT_EQ(wren.student_assets, 10000);
  }
}

// The after-grants deposit, checked on the model itself: the plan with the
// expected grants received and the deposit written back has no shortage;
// one unit a year less leaves one.
TEST(AidEstimate, TheDepositAfterGrantsClosesTheShortfallOfTheCostsLessTheGrants) {
  const std::string text =
      std::string("[family]\ninflation_rate = 4\nstudent_growth_rate = 5\nfall_spring = \"Y\"\n") + kLowIncome +
      "income_growth_percent = 2\n"
      "\n[[children]]\nname = \"Wren\"\nschool_start_year = 2031\nstudent_starting_balance = 2000\n"
      "annual_deposits = [3000, 3000]\n[[children.cost_groups]]\npresent_cost = 28000\nyears = 4\n"
      "\n[[children]]\nname = \"Ash\"\nschool_start_year = 2033\nstudent_account_owner = \"parent\"\n"
      "[[children.cost_groups]]\npresent_cost = 26000\nyears = 4\n";
  const Reading r = read(text);
  const AfterGrants aid = after_expected_grants(r.finances, r.plan, kDate, saving_years(r.document));
  EXPECT_TRUE(aid.settled);
  const FamilySummary at_price = summarize(r.plan, kDate, saving_years(r.document));
  double pell = 0;
  for (const ChildAid& child : aid.estimate.children) {
    SCOPED_TRACE(child.name);
    pell += child.total_pell;
    // Each school year's grant is received as its costs are paid: half in
    // the calendar year it starts (the smaller half), half in the next.
    std::map<int, double> received;
    for (const AidYear& y : child.years) {
      EXPECT_TRUE(y.halves);
      received[y.calendar_year] += std::floor(static_cast<double>(y.pell.award) / 2);
      received[y.calendar_year + 1] += std::ceil(static_cast<double>(y.pell.award) / 2);
    }
    const auto c = static_cast<std::size_t>(child.child - 1);
    for (const auto& [year, amount] : received) {
      const auto at = static_cast<std::size_t>(year - kYear);
      const std::vector<double>& own = r.plan.children[c].annual_deposits;
      EXPECT_EQ(aid.plan_with_grants.children[c].annual_deposits.at(at), (at < own.size() ? own[at] : 0) + amount);
    }
  }
  ASSERT_GT(pell, 0);
  for (const ChildSummary& child : aid.summary.children) {
    SCOPED_TRACE(child.name);
    const ClosingDeposit& d = child.figures.level;
    ASSERT_TRUE(d.yearly);
    ASSERT_GT(*d.yearly, 0);
    // Less than at the published price.
    EXPECT_LT(*d.yearly, *at_price.children[static_cast<std::size_t>(child.child - 1)].figures.level.yearly);
  }
  // Every child's deposit written back, against the costs less the grants.
  const Plan saved = with_level_deposits(aid.plan_with_grants, aid.summary);
  const Results enough = results_of(saved, kYear);
  for (const ChildResult& child : enough.children) EXPECT_EQ(child.total_shortage, 0) << child.name;
  // The last child's one unit less leaves a shortage.
  const ChildSummary& last = aid.summary.children.back();
  const Plan short_plan = with_level_deposit(saved, last.child, last.figures.level.window, -1, kYear);
  const Results short_results = results_of(short_plan, kYear);
  EXPECT_LT(short_results.child(last.child).total_shortage, 0);
  // The grants the reading rests on are those of these balances.
  const AidEstimate again = estimate_aid(r.finances, r.plan, enough, aid::award_year_2026_27());
  for (std::size_t c = 0; c < again.children.size(); ++c) {
    EXPECT_EQ(again.children[c].total_pell, aid.estimate.children[c].total_pell);
  }
  // The text says it is an estimate and what it rests on.
  const std::string shown = aid_text(aid, at_price);
  EXPECT_NE(shown.find("After expected grants (an estimate)"), std::string::npos);
  EXPECT_NE(shown.find("2026-27 award year's tables"), std::string::npos);
  EXPECT_NE(shown.find("2 % a year"), std::string::npos);
}

TEST(AidEstimate, TheFinancesReadAndWriteBackInBothForms) {
  const PlanDocument document =
      read_plan_document(one_year_plan(std::string(kLowIncome) + "student_earnings = 4000\nincome_growth_percent = 2.5\n",
                                       "student_account_owner = \"parent\"\n"));
  ASSERT_TRUE(document.finances);
  EXPECT_EQ(document.finances->other_parent_earnings, 20000);
  EXPECT_EQ(document.finances->income_growth_percent, 2.5);
  EXPECT_EQ(document.children.at(0).student_account_owner, "parent");
  for (const PlanDocument& again :
       {read_plan_document(write_plan_document(document)), read_plan_document_json(write_plan_document_json(document))}) {
    EXPECT_EQ(again.finances, document.finances);
    EXPECT_EQ(again.children.at(0).student_account_owner, "parent");
  }
  // Left out: one parent, the family is the parent and the plan's child.
  const AidFinances one = *aid_finances(read_plan_document(one_year_plan("[family.finances]\nparent_earnings = 1\n", "")));
  EXPECT_FALSE(one.other_parent_earnings);
  EXPECT_EQ(one.family_size, 2);
  EXPECT_EQ(one.owner_of(1), AccountOwner::student);
}

TEST(AidEstimate, AWrongFinancesKeyOrOwnerIsRefusedWithItsPath) {
  struct Bad {
    std::string finances, owner, path;
  } const cases[] = {
      {"[family.finances]\nparent_income = 1\n", "", "family.finances.parent_income"},
      {"[family.finances]\nfamily_size = 1\n", "", "family.finances.family_size"},
      {"[family.finances]\nassets = \"many\"\n", "", "family.finances.assets"},
      {"[family.finances]\nadjusted_gross_income = -3000\nincome_tax = -1\n", "", "family.finances.income_tax"},
      {"[family.finances]\nincome_growth_percent = -100\n", "", "family.finances.income_growth_percent"},
      {"", "student_account_owner = \"uncle\"\n", "children[1].student_account_owner"},
  };
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.path);
    try {
      read_plan_document(one_year_plan(c.finances, c.owner));
      ADD_FAILURE() << "accepted";
    } catch (const PlanFileError& e) {
      EXPECT_EQ(e.path(), c.path) << e.what();
    }
  }
}

TEST(AidEstimate, APlanWithoutFinancesHasNoEstimate) {
  const PlanDocument document = read_plan_document(one_year_plan("", ""));
  EXPECT_FALSE(aid_finances(document));
  EXPECT_EQ(write_plan_document(document).find("finances"), std::string::npos);
  EXPECT_EQ(write_plan_document_json(document).find("finances"), std::string::npos);
}

}  // namespace
}  // namespace zor::planning
