#include "planning/aid_estimate.h"

#include <algorithm>
#include <cmath>

#include "input/input_files.h"

namespace zor::planning {

AccountOwner AidFinances::owner_of(int child) const {
  const auto at = static_cast<std::size_t>(child - 1);
  return child >= 1 && at < owners.size() ? owners[at] : AccountOwner::student;
}

const char* owner_word(AccountOwner owner) { return owner == AccountOwner::parent ? "parent" : "student"; }

std::optional<AidFinances> aid_finances(const PlanDocument& document) {
  if (!document.finances) return std::nullopt;
  const PlanFinances& f = *document.finances;
  AidFinances out;
  out.parent_earnings = f.parent_earnings.value_or(0);
  out.other_parent_earnings = f.other_parent_earnings;
  out.adjusted_gross_income = f.adjusted_gross_income.value_or(0);
  out.income_tax = f.income_tax.value_or(0);
  out.untaxed_income = f.untaxed_income.value_or(0);
  out.assets = f.assets.value_or(0);
  const int parents = f.other_parent_earnings ? 2 : 1;
  out.family_size = f.family_size.value_or(parents + static_cast<int>(document.children.size()));
  out.student_earnings = f.student_earnings.value_or(0);
  out.income_growth_percent = f.income_growth_percent.value_or(0);
  for (const PlanDocumentChild& child : document.children) {
    out.owners.push_back(child.student_account_owner == std::optional<std::string>("parent") ? AccountOwner::parent
                                                                                               : AccountOwner::student);
    out.colleges.push_back(college_choice(child));
  }
  return out;
}

namespace {

// A plan amount as the form's whole dollars.
aid::Dollars dollars(double amount) { return static_cast<aid::Dollars>(std::llround(amount)); }

// What a child's two accounts hold at the start of a calendar year: the
// year's starting balances, or after the child's last year what stays after
// its rollover to the next child.
struct Balances {
  double parental = 0;
  double student = 0;
};

Balances balances_at(const ChildResult& child, int calendar_year) {
  for (const YearResult& year : child.years) {
    if (year.calendar_year == calendar_year) {
      return {std::max(0.0, year.parental_start_balance), std::max(0.0, year.student_start_balance)};
    }
  }
  if (child.years.empty() || calendar_year < child.years.front().calendar_year) return {};
  Balances left{child.final_parental_balance, child.final_student_balance};
  for (const TransferResult& transfer : child.transfers) (transfer.parental ? left.parental : left.student) -= transfer.amount;
  return {std::max(0.0, left.parental), std::max(0.0, left.student)};
}

// The application of the family for a school year: formula A, the parents'
// figures grown to the tax year, one or two parents (two file jointly; one
// files as head of household, a single parent).
aid::SaiInputs application(const AidFinances& f, double growth, aid::Dollars parent_assets,
                           aid::Dollars student_assets) {
  aid::SaiInputs in;
  in.formula = aid::Formula::dependent;
  in.family_size = f.family_size;
  const bool two_parents = f.other_parent_earnings.has_value();
  in.single_parent = !two_parents;
  const auto grown = [&](double amount) { return dollars(amount * growth); };
  in.parent.present = true;
  in.parent.filed_return = true;
  in.parent.filing_status = two_parents ? aid::FilingStatus::married_joint : aid::FilingStatus::head_of_household;
  in.parent.adjusted_gross_income = grown(f.adjusted_gross_income);
  in.parent.earnings = grown(f.parent_earnings);
  in.parent.income_tax = grown(f.income_tax);
  in.parent.tax_exempt_interest = grown(f.untaxed_income);
  if (two_parents) {
    in.other_parent.present = true;
    in.other_parent.filed_return = true;
    in.other_parent.filing_status = aid::FilingStatus::married_joint;
    in.other_parent.earnings = grown(*f.other_parent_earnings);
  }
  in.student.present = true;
  in.student.filing_status = aid::FilingStatus::single;
  in.student.earnings = grown(f.student_earnings);
  in.student.adjusted_gross_income = in.student.earnings;
  in.student.filed_return = in.student.earnings > 0;
  // The parents' net worth: their assets outside the plan and the
  // accounts that count as theirs, together.
  in.parent_assets.reported = true;
  in.parent_assets.investments_net_worth = parent_assets;
  in.student_assets.reported = true;
  in.student_assets.investments_net_worth = student_assets;
  return in;
}

}  // namespace

AidEstimate estimate_aid(const AidFinances& finances, const Plan& plan, const Results& results,
                         const aid::AwardYear& award) {
  AidEstimate out;
  out.award_year = award.name;
  out.income_growth_percent = finances.income_growth_percent;
  const int last_tax_year = results.current_year - 1;
  for (const ChildResult& child : results.children) {
    ChildAid aid;
    aid.child = child.child;
    aid.name = plan.children[static_cast<std::size_t>(child.child - 1)].name;
    aid.owner = finances.owner_of(child.child);
    std::vector<const YearResult*> paid;
    for (const YearResult& year : child.years) {
      if (!year.before_school && year.future_costs > 0) paid.push_back(&year);
    }
    // With Fall/Spring each calendar year pays half of the school year
    // that ends in it and half of the one that starts: the school years'
    // costs are 2 c1, then 2 ck less the one before (the last calendar
    // year pays the last school year's second half).
    const bool halves = results.fall_spring == 'Y' && paid.size() >= 2;
    const std::size_t school_years = halves ? paid.size() - 1 : paid.size();
    double before = 0;
    for (std::size_t k = 0; k < school_years; ++k) {
      const YearResult& year = *paid[k];
      AidYear y;
      y.calendar_year = year.calendar_year;
      y.tax_year = year.calendar_year - 2;
      y.cost = halves ? std::max(0.0, 2 * year.future_costs - before) : year.future_costs;
      y.halves = halves;
      before = y.cost;
      const int years_grown = std::max(0, y.tax_year - last_tax_year);
      const double growth = std::pow(1 + finances.income_growth_percent / 100, years_grown);
      double parents = 0, student = 0;
      for (const ChildResult& sibling : results.children) {
        const Balances b = balances_at(sibling, year.calendar_year);
        parents += b.parental;
        if (finances.owner_of(sibling.child) == AccountOwner::parent) {
          parents += b.student;
        } else if (sibling.child == child.child) {
          student += b.student;
        }
      }
      y.parent_assets = dollars(parents + finances.assets);
      y.student_assets = dollars(student);
      y.sai = aid::student_aid_index(application(finances, growth, y.parent_assets, y.student_assets), award);
      const double other_grants = std::max(0.0, year.gifts_grants) * (halves ? 2 : 1);
      y.pell = aid::pell_grant(y.sai, dollars(y.cost), award, dollars(other_grants));
      // A negative SAI counts as 0 against the cost: it raises the Pell
      // Grant only.
      y.need = std::max(0.0, y.cost - static_cast<double>(std::max<aid::Dollars>(0, y.sai.sai)));
      aid.total_pell += static_cast<double>(y.pell.award);
      aid.total_need += y.need;
      aid.years.push_back(std::move(y));
    }
    out.children.push_back(std::move(aid));
  }
  return out;
}

Plan with_expected_grants(Plan plan, const AidEstimate& estimate, int current_year) {
  for (const ChildAid& child : estimate.children) {
    std::vector<double>& deposits = plan.children[static_cast<std::size_t>(child.child - 1)].annual_deposits;
    const auto receive = [&](int calendar_year, aid::Dollars amount) {
      const auto at = static_cast<std::size_t>(calendar_year - current_year);
      // The deposit fields end with plan year 51: a half beyond them is
      // left out, as the model pays nothing there.
      if (amount == 0 || at >= static_cast<std::size_t>(kDepositYears)) return;
      if (deposits.size() <= at) deposits.resize(at + 1, 0);
      deposits[at] += static_cast<double>(amount);
    };
    for (const AidYear& year : child.years) {
      // Paid in halves as the costs are: the first half (the smaller by a
      // dollar when the grant is odd) in the school year's first calendar
      // year, the rest in the next.
      const aid::Dollars first = year.halves ? year.pell.award / 2 : year.pell.award;
      receive(year.calendar_year, first);
      receive(year.calendar_year + 1, year.pell.award - first);
    }
  }
  return plan;
}

Plan with_level_deposits(Plan plan, const FamilySummary& summary) {
  for (const ChildSummary& child : summary.children) {
    const ClosingDeposit& d = child.figures.level;
    const double yearly = d.yearly ? *d.yearly : d.more_than;
    if (yearly > 0) plan = with_level_deposit(std::move(plan), child.child, d.window, yearly, summary.current_year);
  }
  return plan;
}

namespace {

bool same_years(const AidEstimate& a, const AidEstimate& b) {
  if (a.children.size() != b.children.size()) return false;
  for (std::size_t c = 0; c < a.children.size(); ++c) {
    if (a.children[c].years.size() != b.children[c].years.size()) return false;
  }
  return true;
}

bool same_grants(const AidEstimate& a, const AidEstimate& b) {
  if (a.children.size() != b.children.size()) return false;
  for (std::size_t c = 0; c < a.children.size(); ++c) {
    const std::vector<AidYear>& x = a.children[c].years;
    const std::vector<AidYear>& y = b.children[c].years;
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i) {
      if (x[i].pell.award != y[i].pell.award) return false;
    }
  }
  return true;
}

// The new estimate with no grant above the one before: the grants only
// fall from round to round, so the rounds end (the grants are whole
// dollars), where a rollover from child to child could otherwise let them
// swing between two answers; and a grant kept lower than the balances
// would give asks for a little more saving, never less.
AidEstimate no_higher(AidEstimate next, const AidEstimate& before) {
  if (!same_years(next, before)) return next;
  for (std::size_t c = 0; c < next.children.size(); ++c) {
    ChildAid& child = next.children[c];
    child.total_pell = 0;
    for (std::size_t i = 0; i < child.years.size(); ++i) {
      aid::PellGrant& pell = child.years[i].pell;
      const aid::PellGrant& was = before.children[c].years[i].pell;
      if (was.award < pell.award) pell = was;
      child.total_pell += static_cast<double>(pell.award);
    }
  }
  return next;
}

}  // namespace

AfterGrants after_expected_grants(const AidFinances& finances, const Plan& plan, const CalendarDate& date,
                                  const std::vector<SavingYears>& saving, const aid::AwardYear& year) {
  AfterGrants out;
  out.as_written = estimate_aid(finances, plan, results_of(plan, date.year), year);
  // The second estimate: a named college's own published net price for
  // the family's income band (the parents' AGI and untaxed income).
  for (ChildAid& child : out.as_written.children) {
    const auto at = static_cast<std::size_t>(child.child - 1);
    if (at >= finances.colleges.size() || !finances.colleges[at]) continue;
    try {
      child.college = college_net_price(named_college_cost(*finances.colleges[at], at, date),
                                        finances.adjusted_gross_income + finances.untaxed_income);
    } catch (const PlanFileError&) {
      // The plan's check says why the college cannot be used.
    }
  }
  out.estimate = out.as_written;
  for (out.rounds = 1;; ++out.rounds) {
    out.plan_with_grants = with_expected_grants(plan, out.estimate, date.year);
    out.summary = summarize(out.plan_with_grants, date, saving);
    if (out.rounds == kAidRounds) break;
    // The balances the deposits found leave, with the grants received.
    const Plan saved = with_level_deposits(out.plan_with_grants, out.summary);
    AidEstimate next = no_higher(estimate_aid(finances, plan, results_of(saved, date.year), year), out.estimate);
    if (same_grants(next, out.estimate)) {
      // The same grants: the plan and its summary stand; the SAIs are
      // those of the balances with the deposits.
      out.estimate = std::move(next);
      out.settled = true;
      break;
    }
    out.estimate = std::move(next);
  }
  return out;
}

}  // namespace zor::planning
