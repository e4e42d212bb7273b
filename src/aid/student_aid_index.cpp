/*
 * Computes the index by running one of two formula functions, which pass each figure through a
 * shared recorder that appends it to the result and hands it back for the next step. The sum is
 * held within the year's limits, and the maximum Pell test may then replace it. The minimum Pell
 * test comes last because it depends on both the final index and the maximum indicator. Amounts
 * are whole dollars, and the year's rates and limits come from the award year passed in.
 */
#include "aid/student_aid_index.h"

#include <algorithm>
#include <cstdlib>
#include <array>

namespace zor::aid {

namespace {

// The processor record's paths of the figures the formulas compute.
namespace path {
// The recorded figures keep views of these paths; as string literals they live as long as the
// program, so a result can be kept after the computation.
constexpr std::string_view parent_total_income = "/FTIM_processing/Parent_total_income";
constexpr std::string_view student_total_income = "/FTIM_processing/Student_total_income";
constexpr std::string_view fisap_total_income = "/FTIM_processing/FISAP_total_income";
constexpr std::string_view parent_allowances = "/FTIM_processing/Total_Parent_Allowances_Against_Income";
constexpr std::string_view parent_payroll_tax = "/FTIM_processing/Parent_Payroll_Tax_Allowance";
constexpr std::string_view parent_ipa = "/FTIM_processing/Parent_Income_Protection_Allowance";
constexpr std::string_view parent_employment = "/FTIM_processing/Parent_Employment_Expense_Allowance";
constexpr std::string_view parent_available = "/FTIM_processing/Parent_Available_Income";
constexpr std::string_view parent_adjusted = "/FTIM_processing/Parent_Adjusted_Available_Income";
constexpr std::string_view parent_contribution = "/FTIM_processing/Parent_Contribution";
constexpr std::string_view student_payroll_tax = "/FTIM_processing/Student_Payroll_Tax_Allowance";
constexpr std::string_view student_ipa = "/FTIM_processing/Student_Income_Protection_Allowance";
constexpr std::string_view student_negative_parents =
    "/FTIM_processing/Student_Allowance_for_Parents_Negative_Adjusted_Available_Income";
constexpr std::string_view student_employment = "/FTIM_processing/Student_Employment_Expense_Allowance";
constexpr std::string_view student_allowances = "/FTIM_processing/Total_Student_Allowances_Against_Income";
constexpr std::string_view student_available = "/FTIM_processing/Student_Available_Income_StAI";
constexpr std::string_view student_income_contribution = "/FTIM_processing/Student_Contribution_from_Income";
constexpr std::string_view student_adjusted = "/FTIM_processing/Student_Adjusted_Available_Income";
constexpr std::string_view student_total_contribution = "/FTIM_processing/Total_Student_Contribution_from_SAAI";
constexpr std::string_view parent_discretionary_net_worth = "/FPS/parent/Discretionary_Net_Worth";
constexpr std::string_view parent_net_worth = "/FPS/parent/Net_Worth";
constexpr std::string_view parent_asset_protection = "/FPS/parent/Asset_Protection_Allowance";
constexpr std::string_view parent_asset_contribution = "/FPS/parent/Contribution_from_Assets";
constexpr std::string_view student_net_worth = "/FPS/student/Net_Worth";
constexpr std::string_view student_asset_contribution = "/FPS/student/Contribution_from_Assets";
}  // namespace path

// The contributors of one household: two people, the second the nobody
// below where there is one.
using Filers = std::array<const TaxFiler*, 2>;
// All its amounts are 0, so the loops need no null check. The sums below do not look at the
// present flag: an absent person must carry zeros too.
const TaxFiler kNobody{};

// Total income: AGI plus the untaxed income the form asks for (the
// distributions and pensions net of rollovers, the foreign income
// exclusion as a positive amount), less the education credits.
Dollars total_income(const TaxFiler& f) {
  // A rollover larger than its distribution counts as 0: 10,000 with a rollover of 12,000 does not
  // take 2,000 off the other income. An exclusion of -5,000 adds 5,000.
  return f.adjusted_gross_income + f.ira_deductible_payments + f.tax_exempt_interest +
         std::max<Dollars>(0, f.ira_distributions_untaxed - f.ira_rollover) +
         std::max<Dollars>(0, f.pensions_untaxed - f.pension_rollover) + std::llabs(f.foreign_income_exclusion) -
         f.education_credits;
}

Dollars total_income(Filers filers) {
  Dollars sum = 0;
  for (const TaxFiler* f : filers) sum += total_income(*f);
  return sum;
}

Dollars income_tax(Filers filers) {
  Dollars sum = 0;
  for (const TaxFiler* f : filers) sum += f->income_tax;
  return sum;
}

Dollars earnings(Filers filers) {
  Dollars sum = 0;
  // One person's loss counts as 0 and does not reduce the other's earnings.
  for (const TaxFiler* f : filers) sum += std::max<Dollars>(0, f->earnings);
  return sum;
}

// Social Security on each earner's wages up to the base (a joint return's
// one figure up to twice it) and Medicare on all, with the additional rate
// above the filing status's threshold; each of the two parts is rounded
// once, on the contributors' total.
Dollars payroll_tax_allowance(Filers filers, const AwardYear& y) {
  Dollars social_security = 0;  // in 1/10000 dollars
  Dollars medicare = 0;
  for (const TaxFiler* f : filers) {
    const Dollars wages = std::max<Dollars>(0, f->earnings);
    const bool joint = f->filing_status == FilingStatus::married_joint;
    const Dollars base = joint ? y.social_security_wage_base_joint : y.social_security_wage_base;
    const Dollars threshold = joint ? y.additional_medicare_threshold_joint
                              : f->filing_status == FilingStatus::married_separate
                                  ? y.additional_medicare_threshold_separate
                                  : y.additional_medicare_threshold;
    // The product stays undivided until the return. At a rate of 620 basis points, wages of 50,000
    // add 31,000,000, which becomes 3,100 dollars there.
    social_security += std::min(wages, base) * y.social_security_rate;
    // The additional rate applies only to the part of the wages above the threshold; the floor
    // keeps lower wages from reducing the tax.
    medicare += wages * y.medicare_rate + std::max<Dollars>(0, wages - threshold) * y.additional_medicare_rate;
  }
  // Both sums are of whole-dollar amounts times basis points: percent_of of
  // the sum over one dollar rounds them as the processor does.
  return percent_of(social_security, 1) + percent_of(medicare, 1);
}

Dollars employment_expense_allowance(Filers filers, const AwardYear& y) {
  // The cap applies to the household's joined earnings, not per person. With a rate of 35 percent
  // and a cap of 5,000, earnings of 10,000 give 3,500 and earnings of 20,000 give 5,000 instead of
  // 7,000.
  return std::min(y.employment_expense_cap, percent_of(earnings(filers), y.employment_expense_rate));
}

// Net worth: cash, savings and checking, investments (not below 0), child
// support received, and the adjusted net worth of businesses and farms.
Dollars net_worth(const Assets& a, const AwardYear& y) {
  // Each floor stands on its own item, so a loss on investments or a business does not eat into
  // the cash. The business rate is applied after the floor.
  return a.cash_savings_checking + std::max<Dollars>(0, a.investments_net_worth) + a.child_support_received +
         percent_of(std::max<Dollars>(0, a.business_farm_net_worth), y.business_farm_rate);
}

// Records a figure and returns it unchanged, so the value used in the next step is the one
// recorded. The order of the calls is the order of the figures. It holds a reference, so the
// result must outlive it.
class Steps {
 public:
  explicit Steps(SaiResult& result) : result_(result) {}
  Dollars operator()(std::string_view path, Dollars value) {
    result_.figures.push_back({path, value});
    return value;
  }

 private:
  SaiResult& result_;
};

// The student's net worth and its contribution. Where the form did not ask
// for assets, formula A leaves both out and formulas B and C write a
// contribution of 0.
Dollars student_assets_contribution(const SaiInputs& in, BasisPoints rate, const AwardYear& y, Steps& step) {
  if (!in.student_assets.reported) {
    return in.formula == Formula::dependent ? 0 : step(path::student_asset_contribution, 0);
  }
  const Dollars worth = step(path::student_net_worth, net_worth(in.student_assets, y));
  // A net worth below 0 is recorded as it is, but contributes 0.
  return step(path::student_asset_contribution, std::max<Dollars>(0, percent_of(worth, rate)));
}

// Works out the parents' side first, because their adjusted available income, when negative,
// becomes an allowance on the student's side. The return is the sum of three parts: the parents'
// contribution, the student's from income and the student's from assets. The caller applies the
// limits.
Dollars formula_a(const SaiInputs& in, const AwardYear& y, Steps& step) {
  const Filers parents{&in.parent, &in.other_parent};
  const Dollars income = step(path::parent_total_income, total_income(parents));
  const Dollars payroll = step(path::parent_payroll_tax, payroll_tax_allowance(parents, y));
  const Dollars protection = step(path::parent_ipa, y.parent_ipa.for_size(in.family_size));
  const Dollars employment = step(path::parent_employment, employment_expense_allowance(parents, y));
  const Dollars allowances = step(path::parent_allowances, income_tax(parents) + payroll + protection + employment);
  // Left negative where the allowances exceed the income; the shortfall has to reach the adjusted
  // income below.
  const Dollars available = step(path::parent_available, income - allowances);
  Dollars from_assets = 0;
  if (in.parent_assets.reported) {
    const Dollars worth = step(path::parent_net_worth, net_worth(in.parent_assets, y));
    const Dollars protected_assets = step(path::parent_asset_protection, y.asset_protection_allowance);
    // May be negative: a net worth of 30,000 against a protection of 40,000 is recorded as
    // -10,000, and the next step turns it into a contribution of 0.
    const Dollars discretionary = step(path::parent_discretionary_net_worth, worth - protected_assets);
    from_assets = step(path::parent_asset_contribution, std::max<Dollars>(0, percent_of(discretionary, y.parent_asset_rate)));
  }
  const Dollars adjusted = step(path::parent_adjusted, available + from_assets);
  const Dollars parents_part = step(path::parent_contribution, y.schedule.contribution(adjusted));

  // The student stands alone here; the spouse's figures are not read in this formula.
  const Filers student{&in.student, &kNobody};
  const Dollars student_income = step(path::student_total_income, total_income(student) - in.student_grant_aid);
  // The total income the campus-based programs' report uses: the family's.
  step(path::fisap_total_income, income + student_income);
  const Dollars student_payroll = step(path::student_payroll_tax, payroll_tax_allowance(student, y));
  const Dollars student_protection = step(path::student_ipa, y.dependent_student_ipa);
  // The parents' negative adjusted available income, as a positive
  // allowance against the student's income.
  const Dollars for_parents = step(path::student_negative_parents, adjusted < 0 ? -adjusted : 0);
  const Dollars student_allowance_total =
      step(path::student_allowances, income_tax(student) + student_payroll + student_protection + for_parents);
  const Dollars student_available = step(path::student_available, student_income - student_allowance_total);
  // The floor keeps a student's shortfall from reducing the parents' part or the contribution from
  // assets.
  const Dollars from_income = step(path::student_income_contribution,
                                   std::max<Dollars>(0, percent_of(student_available, y.dependent_student_income_rate)));
  const Dollars student_assets = student_assets_contribution(in, y.dependent_student_asset_rate, y, step);
  return parents_part + from_income + student_assets;
}

// Serves both independent formulas, which share the steps down to available income and then part.
// Without dependents, income and assets are each charged a flat rate and added; with dependents,
// they are added first and put through the schedule.
Dollars formula_b_or_c(const SaiInputs& in, const AwardYear& y, Steps& step) {
  const bool with_dependents = in.formula == Formula::independent_with_dependents;
  const Filers student{&in.student, &in.spouse};
  const Dollars income = step(path::student_total_income, total_income(student) - in.student_grant_aid);
  step(path::fisap_total_income, income);
  const Dollars payroll = step(path::student_payroll_tax, payroll_tax_allowance(student, y));
  // The family size matters only with dependents, where marriage picks the table and the size
  // picks the amount. Without dependents marriage alone picks a single amount.
  const Dollars protection =
      step(path::student_ipa, with_dependents ? (in.student_married ? y.with_dependents_ipa_married
                                                                    : y.with_dependents_ipa_unmarried)
                                                    .for_size(in.family_size)
                              : in.student_married ? y.without_dependents_ipa_married
                                                   : y.without_dependents_ipa_unmarried);
  // Without dependents only a married student has the employment allowance.
  const Dollars employment = step(path::student_employment, with_dependents || in.student_married
                                                                ? employment_expense_allowance(student, y)
                                                                : 0);
  const Dollars allowances = step(path::student_allowances, income_tax(student) + payroll + protection + employment);
  const Dollars available = step(path::student_available, income - allowances);
  if (!with_dependents) {
    // No floor here, unlike the dependent student's: an available income of -8,000 at 50 percent
    // gives -4,000, which offsets a contribution from assets of 1,500 and leaves -2,500.
    const Dollars from_income = step(path::student_income_contribution, percent_of(available, y.without_dependents_income_rate));
    return from_income + student_assets_contribution(in, y.independent_without_dependents_asset_rate, y, step);
  }
  // Assets must be worked out before the schedule, so that a negative available income can offset
  // them.
  const Dollars from_assets = student_assets_contribution(in, y.independent_with_dependents_asset_rate, y, step);
  const Dollars adjusted = step(path::student_adjusted, available + from_assets);
  return step(path::student_total_contribution, y.schedule.contribution(adjusted));
}

// The people the Pell tests look at. For a dependent student these are the parents alone, so the
// student's own return and income play no part in the tests.
Filers contributors(const SaiInputs& in) {
  if (in.formula == Formula::dependent) return {&in.parent, &in.other_parent};
  return {&in.student, &in.spouse};
}

// Whether income is at most pct percent of the poverty guideline.
bool within(Dollars income, int pct, Dollars guideline) { return income * 100 <= pct * guideline; }

// Tests for non-filers first, since that result needs no income figure; the income tests follow
// only when someone filed or nobody is present.
MaxPell max_pell(const SaiInputs& in, const AwardYear& y) {
  // Without this flag, an application with no contributor present would pass as one where nobody
  // filed.
  bool any_present = false;
  bool all_non_filers = true;
  for (const TaxFiler* f : contributors(in)) {
    if (!f->present) continue;
    any_present = true;
    if (f->filed_return) all_non_filers = false;
  }
  if (any_present && all_non_filers) return MaxPell::non_filer;
  const Dollars income = pell_income(in);
  // An income of 0 or a loss on a filed return does not count as low income here.
  if (income <= 0) return MaxPell::none;
  const Dollars guideline = poverty_guideline(y, in.family_size, in.state_of_residence);
  // Without dependents the single parent mark is ignored and the general percentage applies. The
  // two tests exclude each other: a single parent is measured only against the single parent's
  // percentage.
  const bool single_parent = in.single_parent && in.formula != Formula::independent_without_dependents;
  if (single_parent && within(income, y.max_pell_single_parent_pct, guideline)) return MaxPell::single_parent_low_income;
  if (!single_parent && within(income, y.max_pell_other_pct, guideline)) return MaxPell::low_income;
  return MaxPell::none;
}

// The formula and the single parent mark choose both the indicator number and its percentage; one
// comparison then decides between that number and 0. Unlike the maximum test, it sets no lower
// bound, so an income of 0 or less passes.
int min_pell(const SaiInputs& in, const AwardYear& y) {
  const Dollars guideline = poverty_guideline(y, in.family_size, in.state_of_residence);
  const Dollars income = pell_income(in);
  int indicator = 0;
  int pct = 0;
  if (in.formula == Formula::dependent) {
    indicator = in.single_parent ? 1 : 2;
    pct = in.single_parent ? y.min_pell_dependent_single_parent_pct : y.min_pell_dependent_other_pct;
  } else if (in.formula == Formula::independent_with_dependents) {
    indicator = in.single_parent ? 3 : 4;
    pct = in.single_parent ? y.min_pell_independent_single_parent_pct : y.min_pell_independent_parent_pct;
  } else {
    indicator = 5;
    pct = y.min_pell_independent_not_parent_pct;
  }
  return within(income, pct, guideline) ? indicator : 0;
}

}  // namespace

// Returns the first match. The pointer leads into the figures vector, so it holds only while the
// result lives and the vector is unchanged.
const SaiFigure* SaiResult::figure(std::string_view path) const {
  for (const SaiFigure& f : figures) {
    if (f.path == path) return &f;
  }
  return nullptr;
}

Dollars pell_income(const SaiInputs& in) {
  Dollars sum = 0;
  // The exclusion counts as a positive amount whichever sign it carries: 20,000 with -5,000 gives
  // 25,000. Student grant aid is not taken off here, as it is in the formulas.
  for (const TaxFiler* f : contributors(in)) sum += f->adjusted_gross_income + std::llabs(f->foreign_income_exclusion);
  return sum;
}

Dollars poverty_guideline(const AwardYear& y, int family_size, std::string_view state) {
  // The first person has an amount of their own: a family of 4 gets it plus 3 further shares. A
  // size of 0 or less counts as 1.
  const Dollars further = std::max(0, family_size - 1);
  // The match is exact, in capitals; any other text, including an empty state, gets the general
  // guideline.
  if (state == "AK") return y.poverty_first_alaska + further * y.poverty_each_further_alaska;
  if (state == "HI") return y.poverty_first_hawaii + further * y.poverty_each_further_hawaii;
  return y.poverty_first + further * y.poverty_each_further;
}

SaiResult student_aid_index(const SaiInputs& in, const AwardYear& y) {
  SaiResult result;
  result.formula = in.formula;
  Steps step(result);
  // The formula runs even if a shortcut replaces its figure below, so the figures and the
  // formula's own SAI are filled in for every application.
  const Dollars sum = in.formula == Formula::dependent ? formula_a(in, y, step) : formula_b_or_c(in, y, step);
  // With a lowest SAI of -1,500, a sum of -2,600 becomes -1,500.
  result.formula_sai = std::clamp(sum, y.lowest_sai, y.highest_sai);
  result.sai = result.formula_sai;
  result.max_pell = max_pell(in, y);
  // A non-filer gets the lowest SAI whatever the formula gave, even when both are equal.
  if (result.max_pell == MaxPell::non_filer) {
    result.sai = y.lowest_sai;
    // The other shortcuts only bring a positive SAI down to 0. A formula figure of -300 stays, and
    // the formula remains its source.
    result.formula_used = false;
  } else if (result.max_pell != MaxPell::none && result.formula_sai > 0) {
    result.sai = 0;
    result.formula_used = false;
  }
  // The minimum Pell indicator is written where no maximum applies and the
  // SAI leaves less than the minimum award from the maximum one.
  if (result.max_pell == MaxPell::none && result.sai > y.pell_maximum - y.pell_minimum) result.min_pell = min_pell(in, y);
  return result;
}

}  // namespace zor::aid
