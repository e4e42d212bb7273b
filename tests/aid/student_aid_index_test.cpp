// The formulas' edges, each expected figure worked by hand from the
// award year's published tables (data/aid-2026-27/constants.md): parents'
// income protection allowances 29,190 / 36,330 / 44,880 / 52,950 / 61,930
// for 2 to 6 and 6,990 for each further person; the student's 11,770;
// payroll tax 6.2 % to 168,600 and 1.45 % (+0.9 % above 200,000 single,
// 250,000 joint, 125,000 separate); employment allowance 35 % up to 5,000;
// assets: parents 12 % with no protection allowance, dependent student 20 %;
// the assessment 22 % from -8,500 to 21,800, then 4,796 + 25 %, 6,171 + 29 %
// over 27,300, 7,766 + 34 % over 32,800, 9,670 + 40 % over 38,400 and
// 11,870 + 47 % over 43,900; the lowest SAI -1,500.

#include <gtest/gtest.h>

#include "aid/award_year.h"
#include "aid/student_aid_index.h"

namespace zor::aid {
namespace {

const AwardYear& year() { return award_year_2026_27(); }

TaxFiler earner(Dollars earnings, Dollars income_tax, FilingStatus status = FilingStatus::single) {
  TaxFiler f;
  f.present = true;
  f.filed_return = true;
  f.filing_status = status;
  f.adjusted_gross_income = earnings;
  f.earnings = earnings;
  f.income_tax = income_tax;
  return f;
}

SaiInputs dependent_family(int family_size, TaxFiler parent) {
  SaiInputs in;
  in.formula = Formula::dependent;
  in.family_size = family_size;
  in.state_of_residence = "OH";
  in.parent = parent;
  in.student.present = true;
  in.student.filed_return = false;
  return in;
}

Dollars figure(const SaiResult& r, std::string_view path) {
  const SaiFigure* f = r.figure(path);
  EXPECT_NE(f, nullptr) << path;
  return f ? f->value : 0;
}

TEST(StudentAidIndex, NegativeAdjustedIncomeBelowTheLowestEdgeFloorsTheSai) {
  // Parent (head of household) earning 40,000, tax 1,000, family of 4.
  // Payroll 2,480 + 580 = 3,060; allowances 1,000 + 3,060 + 44,880 + 5,000 =
  // 53,940; available income and AAI -13,940, below -8,500: contribution
  // 22 % of -8,500 = -1,870; the student's allowance for it 13,940; the SAI
  // -1,870 raised to -1,500.
  SaiInputs in = dependent_family(4, earner(40000, 1000, FilingStatus::head_of_household));
  const SaiResult r = student_aid_index(in, year());
  EXPECT_EQ(figure(r, "/FTIM_processing/Parent_Payroll_Tax_Allowance"), 3060);
  EXPECT_EQ(figure(r, "/FTIM_processing/Total_Parent_Allowances_Against_Income"), 53940);
  EXPECT_EQ(figure(r, "/FTIM_processing/Parent_Adjusted_Available_Income"), -13940);
  EXPECT_EQ(figure(r, "/FTIM_processing/Parent_Contribution"), -1870);
  EXPECT_EQ(figure(r, "/FTIM_processing/Student_Allowance_for_Parents_Negative_Adjusted_Available_Income"), 13940);
  EXPECT_EQ(figure(r, "/FTIM_processing/Total_Student_Allowances_Against_Income"), 11770 + 13940);
  EXPECT_EQ(figure(r, "/FTIM_processing/Student_Contribution_from_Income"), 0);
  EXPECT_EQ(r.formula_sai, -1500);
}

TEST(StudentAidIndex, NegativeAdjustedIncomeAboveTheEdgeIsAssessedAt22Percent) {
  // Parent earning 50,000, tax 3,000, family of 4: payroll 3,100 + 725;
  // allowances 3,000 + 3,825 + 44,880 + 5,000 = 56,705; AAI -6,705;
  // contribution 22 % = -1,475.1, so -1,475. The student earns 3,000:
  // payroll 186 + 43.5 (to 44) = 230; allowances 230 + 11,770 + 6,705 =
  // 18,705; available -15,705, contribution 0. SAI -1,475.
  SaiInputs in = dependent_family(4, earner(50000, 3000));
  in.student = earner(3000, 0);
  const SaiResult r = student_aid_index(in, year());
  EXPECT_EQ(figure(r, "/FTIM_processing/Parent_Adjusted_Available_Income"), -6705);
  EXPECT_EQ(figure(r, "/FTIM_processing/Parent_Contribution"), -1475);
  EXPECT_EQ(figure(r, "/FTIM_processing/Student_Payroll_Tax_Allowance"), 230);
  EXPECT_EQ(figure(r, "/FTIM_processing/Student_Allowance_for_Parents_Negative_Adjusted_Available_Income"), 6705);
  EXPECT_EQ(figure(r, "/FTIM_processing/Student_Available_Income_StAI"), -15705);
  EXPECT_EQ(r.formula_sai, -1475);
}

TEST(StudentAidIndex, FamilyLargerThanSixAddsEachFurtherPerson) {
  // Family of 8: 61,930 + 2 x 6,990 = 75,910. Joint earnings 100,000, tax
  // 8,000: payroll 6,200 + 1,450 = 7,650; allowances 96,560; AAI 3,440;
  // 22 % = 756.8, so 757.
  const SaiResult r = student_aid_index(dependent_family(8, earner(100000, 8000, FilingStatus::married_joint)), year());
  EXPECT_EQ(figure(r, "/FTIM_processing/Parent_Income_Protection_Allowance"), 75910);
  EXPECT_EQ(figure(r, "/FTIM_processing/Parent_Adjusted_Available_Income"), 3440);
  EXPECT_EQ(r.formula_sai, 757);
}

// Parent earning 60,000, tax 4,000, family of 3: payroll 3,720 + 870 =
// 4,590; allowances 4,000 + 4,590 + 36,330 + 5,000 = 49,920; available
// income 10,080.
SaiInputs family_with_savings(Dollars parent_savings, Dollars student_savings) {
  SaiInputs in = dependent_family(3, earner(60000, 4000));
  in.parent_assets.reported = true;
  in.parent_assets.cash_savings_checking = 50000;
  in.parent_assets.investments_net_worth = 30000 + parent_savings;
  in.student_assets.reported = true;
  in.student_assets.investments_net_worth = student_savings;
  return in;
}

TEST(StudentAidIndex, ParentsAssetsHaveNoProtectionAllowance) {
  // Net worth 80,000, protection 0, 12 % = 9,600; AAI 19,680; 22 % =
  // 4,329.6, so 4,330.
  const SaiResult r = student_aid_index(family_with_savings(0, 0), year());
  EXPECT_EQ(figure(r, "/FTIM_processing/Parent_Available_Income"), 10080);
  EXPECT_EQ(figure(r, "/FPS/parent/Asset_Protection_Allowance"), 0);
  EXPECT_EQ(figure(r, "/FPS/parent/Discretionary_Net_Worth"), 80000);
  EXPECT_EQ(figure(r, "/FPS/parent/Contribution_from_Assets"), 9600);
  EXPECT_EQ(r.formula_sai, 4330);
}

TEST(StudentAidIndex, CustodialAccountCountsAt20PercentAParentOwnedOneAt12) {
  // A 10,000 account. The student's (custodial): 20 % = 2,000 on top of
  // 4,330: 6,330. The parents' (an education savings account they own):
  // net worth 90,000, 10,800; AAI 20,880; 22 % = 4,593.6, so 4,594.
  const SaiResult custodial = student_aid_index(family_with_savings(0, 10000), year());
  EXPECT_EQ(figure(custodial, "/FPS/student/Net_Worth"), 10000);
  EXPECT_EQ(figure(custodial, "/FPS/student/Contribution_from_Assets"), 2000);
  EXPECT_EQ(custodial.formula_sai, 6330);
  const SaiResult parents = student_aid_index(family_with_savings(10000, 0), year());
  EXPECT_EQ(figure(parents, "/FPS/parent/Contribution_from_Assets"), 10800);
  EXPECT_EQ(figure(parents, "/FPS/student/Contribution_from_Assets"), 0);
  EXPECT_EQ(parents.formula_sai, 4594);
}

TEST(StudentAidIndex, PayrollTaxByFilingStatus) {
  struct Case {
    Dollars earnings;
    FilingStatus status;
    Dollars payroll;
  };
  const Case cases[] = {
      // 6.2 % of 168,600 = 10,453.2; 1.45 % of 200,000 = 2,900.
      {200000, FilingStatus::single, 10453 + 2900},
      // 3,625 + 0.9 % of 50,000 = 450.
      {250000, FilingStatus::head_of_household, 10453 + 3625 + 450},
      // separate: 9,300 + 2,175 + 0.9 % of 25,000 = 225.
      {150000, FilingStatus::married_separate, 9300 + 2175 + 225},
      // joint, one figure: 6.2 % of 300,000 (under 337,200) = 18,600;
      // 4,350 + 0.9 % of 50,000.
      {300000, FilingStatus::married_joint, 18600 + 4350 + 450},
      // 27,895: 1,729.49 to 1,729 and 404.4775 to 404.
      {27895, FilingStatus::single, 1729 + 404},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.earnings);
    const SaiResult r = student_aid_index(dependent_family(3, earner(c.earnings, 0, c.status)), year());
    EXPECT_EQ(figure(r, "/FTIM_processing/Parent_Payroll_Tax_Allowance"), c.payroll);
  }
}

TEST(StudentAidIndex, AssessmentScheduleAtItsEdges) {
  struct Case {
    Dollars aai;
    Dollars contribution;
  };
  const Case cases[] = {
      {-20000, -1870}, {-8501, -1870}, {-8500, -1870}, {-5000, -1100}, {0, 0},
      {21800, 4796},   {21804, 4797},  {27300, 6171},  {32800, 7766},  {38400, 9670},
      {43900, 11870},  {50000, 11870 + 2867},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.aai);
    EXPECT_EQ(year().schedule.contribution(c.aai), c.contribution);
  }
}

TEST(StudentAidIndex, IndependentWithoutDependentsRoundsHalvesAwayFromZero) {
  // Unmarried, earning 20,000, tax 500: payroll 1,240 + 290; IPA 18,310;
  // no employment allowance unmarried; available 20,000 - 20,340 = -340;
  // 50 % = -170. With 19,341 of earnings instead: payroll 1,199.142 and
  // 280.4445 to 1,199 + 280; available 19,341 - 20,289 = -948; -474. And
  // earning 19,342: payroll 1,199 + 280 (280.459); available -947, half
  // -473.5 to -474.
  struct Case {
    Dollars earnings;
    Dollars contribution;
  };
  for (const Case& c : {Case{20000, -170}, Case{19341, -474}, Case{19342, -474}}) {
    SCOPED_TRACE(c.earnings);
    SaiInputs in;
    in.formula = Formula::independent_without_dependents;
    in.student = earner(c.earnings, 500);
    const SaiResult r = student_aid_index(in, year());
    EXPECT_EQ(figure(r, "/FTIM_processing/Student_Employment_Expense_Allowance"), 0);
    EXPECT_EQ(figure(r, "/FTIM_processing/Student_Income_Protection_Allowance"), 18310);
    EXPECT_EQ(figure(r, "/FTIM_processing/Student_Contribution_from_Income"), c.contribution);
    EXPECT_EQ(r.formula_sai, c.contribution);
  }
}

TEST(StudentAidIndex, IndependentWithDependentsAssetsAt7Percent) {
  // Unmarried with two children (family of 3), earning 60,000, tax 2,000:
  // payroll 4,590; IPA 68,430; allowance 5,000; available 60,000 - 80,020 =
  // -20,020; savings 20,000 at 7 % = 1,400; AAI -18,620: -1,870, SAI -1,500.
  SaiInputs in;
  in.formula = Formula::independent_with_dependents;
  in.family_size = 3;
  in.student = earner(60000, 2000, FilingStatus::head_of_household);
  in.student_assets.reported = true;
  in.student_assets.cash_savings_checking = 20000;
  const SaiResult r = student_aid_index(in, year());
  EXPECT_EQ(figure(r, "/FTIM_processing/Student_Income_Protection_Allowance"), 68430);
  EXPECT_EQ(figure(r, "/FPS/student/Contribution_from_Assets"), 1400);
  EXPECT_EQ(figure(r, "/FTIM_processing/Student_Adjusted_Available_Income"), -18620);
  EXPECT_EQ(figure(r, "/FTIM_processing/Total_Student_Contribution_from_SAAI"), -1870);
  EXPECT_EQ(r.formula_sai, -1500);
}

TEST(StudentAidIndex, MaximumPellAtThePovertyShares) {
  // Family of 4 in the 48 states: 15,060 + 3 x 5,380 = 31,200; 175 % =
  // 54,600; in Alaska 18,810 + 3 x 6,730 = 39,000.
  EXPECT_EQ(poverty_guideline(year(), 4, "OH"), 31200);
  EXPECT_EQ(poverty_guideline(year(), 4, "AK"), 39000);
  EXPECT_EQ(poverty_guideline(year(), 4, "HI"), 17310 + 3 * 6190);
  struct Case {
    Dollars agi;
    MaxPell expected;
  };
  for (const Case& c : {Case{54600, MaxPell::low_income}, Case{54601, MaxPell::none}}) {
    SCOPED_TRACE(c.agi);
    const SaiResult r = student_aid_index(dependent_family(4, earner(c.agi, 0, FilingStatus::married_joint)), year());
    EXPECT_EQ(r.max_pell, c.expected);
  }
  // A single parent (head of household) to 225 %: 70,200. At 70,200 the
  // formula gives 22 % of (70,200 - 5,370 payroll - 44,880 - 5,000) =
  // 3,289, so the SAI is 0 in its place and no formula is named.
  SaiInputs single = dependent_family(4, earner(70200, 0, FilingStatus::head_of_household));
  single.single_parent = true;
  const SaiResult r = student_aid_index(single, year());
  EXPECT_EQ(r.max_pell, MaxPell::single_parent_low_income);
  EXPECT_EQ(r.formula_sai, 3289);
  EXPECT_EQ(r.sai, 0);
  EXPECT_FALSE(r.formula_used);
  // Parents who filed no return: the lowest SAI.
  SaiInputs non_filers = dependent_family(4, earner(0, 0));
  non_filers.parent.filed_return = false;
  const SaiResult none = student_aid_index(non_filers, year());
  EXPECT_EQ(none.max_pell, MaxPell::non_filer);
  EXPECT_EQ(none.sai, -1500);
}

}  // namespace
}  // namespace zor::aid
