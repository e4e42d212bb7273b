#include "planning/deposit_solver.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "input/input_files.h"
#include "model/child_plan_tables.h"
#include "model/choices.h"
#include "model/copy_run.h"
#include "planning/deposit_fields.h"
#include "planning/number_forms.h"

namespace zor::planning {

std::optional<double> SolvedDeposit::monthly() const {
  if (!yearly) return std::nullopt;
  return *yearly / 12;
}

bool FamilySolution::complete() const {
  return std::all_of(children.begin(), children.end(), [](const SolvedDeposit& s) { return s.yearly.has_value(); });
}

namespace {

// A window within the saving years: not before the first, not after the
// last, and at least its first year.
DepositWindow within(DepositWindow window, const SavingYears& saving) {
  if (saving.from_year) window.from_year = std::max(window.from_year, *saving.from_year);
  if (saving.to_year) window.to_year = std::min(window.to_year, *saving.to_year);
  window.to_year = std::max(window.to_year, window.from_year);
  return window;
}

}  // namespace

DepositWindow default_window(const ChildResult& child, int current_year, const SavingYears& saving) {
  return default_window(current_year, current_year + child.school_start_plan_year - 1, saving);
}

DepositWindow default_window(int current_year, int school_start_year, const SavingYears& saving) {
  return within({current_year, std::max(current_year, school_start_year - 1)}, saving);
}

DepositWindow one_sum_now(int current_year, const SavingYears& saving) {
  DepositWindow window = within({current_year, current_year}, saving);
  window.to_year = window.from_year;
  return window;
}

bool saving_ended_before(const DepositWindow& window, const SavingYears& saving) {
  return saving.to_year && *saving.to_year < window.from_year;
}

std::vector<double> own_deposits(const Plan& plan, int c, const DepositWindow& window, int current_year) {
  const std::vector<double>& deposits = plan.children.at(static_cast<std::size_t>(c - 1)).annual_deposits;
  std::vector<double> out;
  for (int y = window.from_year - current_year + 1; y <= window.to_year - current_year + 1; ++y) {
    out.push_back(static_cast<std::size_t>(y - 1) < deposits.size() ? deposits[static_cast<std::size_t>(y - 1)] : 0);
  }
  return out;
}

Plan with_level_deposit(Plan plan, int c, const DepositWindow& window, double yearly, int current_year) {
  std::vector<double>& deposits = plan.children.at(static_cast<std::size_t>(c - 1)).annual_deposits;
  const int last = window.to_year - current_year + 1;
  if (static_cast<int>(deposits.size()) < last) deposits.resize(static_cast<std::size_t>(last), 0.0);
  for (int y = window.from_year - current_year + 1; y <= last; ++y) deposits[static_cast<std::size_t>(y - 1)] += yearly;
  return plan;
}

namespace {

// How a message names a child: "child 2 (Oskar)".
std::string child_label(const Plan& plan, int c) {
  const std::string& name = plan.children[static_cast<std::size_t>(c - 1)].name;
  return "child " + std::to_string(c) + (name.empty() ? "" : " (" + utf8_of_bytes(name) + ")");
}

// One run of the model with a level deposit: the child's fund ending
// balances year by year and the worst of them.
struct Probe {
  double deposit = 0;
  std::vector<YearBalance> years;
  YearBalance worst;

  bool short_of_money() const { return worst.fund_ending_balance < 0; }
};

Probe probe_of(const ChildResult& child, double deposit) {
  Probe probe;
  probe.deposit = deposit;
  for (const YearResult& year : child.years) {
    probe.years.push_back({year.plan_year, year.calendar_year, year.fund_ending_balance});
  }
  if (const YearResult* worst = child.worst_year()) {
    probe.worst = {worst->plan_year, worst->calendar_year, worst->fund_ending_balance};
  }
  return probe;
}

// Where the line through two probes of each year that is short at `low`
// reaches zero; the largest of those deposits. Years whose line does not
// rise give infinity (the lower probe alone does not tell).
double zero_of_lines(const Probe& low, const Probe& high) {
  double zero = low.deposit;
  for (std::size_t i = 0; i < low.years.size(); ++i) {
    const double a = low.years[i].fund_ending_balance;
    if (a >= 0) continue;
    const double slope = (high.years[i].fund_ending_balance - a) / (high.deposit - low.deposit);
    if (!(slope > 0)) return std::numeric_limits<double>::infinity();
    zero = std::max(zero, low.deposit - a / slope);
  }
  return zero;
}

// Child c's years as the model runs them.
class ChildYears final : public CopyListener {
 public:
  explicit ChildYears(int c) : c_(c) {}
  void year_row(const YearRow& row) override {
    if (row.child == c_) years.push_back({row.plan_year, row.calendar_year, row.fund_ending_balance});
  }
  std::vector<YearBalance> years;

 private:
  int c_;
};

class Solver {
 public:
  Solver(const Plan& plan, int current_year, int c) : plan_(plan), current_year_(current_year), c_(c) {}

  SolvedDeposit solve(const std::optional<DepositWindow>& given, const SolveOptions& options,
                      const PlanRun* run = nullptr) {
    if (c_ < 1 || c_ > static_cast<int>(plan_.children.size())) {
      throw SolveError("the plan has no child " + std::to_string(c_) + " (it has " +
                       std::to_string(plan_.children.size()) + ")");
    }
    std::optional<PlanRun> own_run;
    if (!run) run = &own_run.emplace(plan_run(plan_, current_year_));
    files_ = run->files;
    ++runs_;
    const ChildResult& child = run->results.child(c_);
    const SavingYears saving = static_cast<std::size_t>(c_ - 1) < options.saving.size()
                                   ? options.saving[static_cast<std::size_t>(c_ - 1)]
                                   : SavingYears{};
    DepositWindow window = given ? *given : default_window(child, current_year_, saving);
    if (!given && !options.from_year && !options.to_year && saving_ended_before(window, saving)) {
      throw SolveError(child_label(plan_, c_) + ": the saving years end in " + std::to_string(*saving.to_year) +
                       ", before " + std::to_string(window.from_year) + " (--from and --to give other years)");
    }
    if (options.from_year) {
      window.from_year = *options.from_year;
      if (!options.to_year) window.to_year = std::max(window.to_year, window.from_year);
    }
    if (options.to_year) window.to_year = *options.to_year;

    SolvedDeposit out;
    out.child = c_;
    out.name = plan_.children[static_cast<std::size_t>(c_ - 1)].name;
    out.window = window;
    out.to_student_account = deposits_move_to_student(child.deposits_to_student);
    out.unpaid_before = -child.total_shortage;
    check_window(child, window);
    window_ = window;

    const Probe none = probe_of(child, 0);
    if (!none.short_of_money()) {
      out.yearly = 0;
      out.unrounded = 0;
      out.worst_year = none.worst;
      out.model_runs = runs_;
      return out;
    }
    const int first = window.from_year - current_year_ + 1;
    for (const YearBalance& year : none.years) {
      if (year.plan_year < first && year.fund_ending_balance < 0) {
        throw SolveError(child_label(plan_, c_) + " is short in " + std::to_string(year.calendar_year) + " (by " +
                         whole_units(-year.fund_ending_balance) + "), before the first deposit year " +
                         std::to_string(window.from_year) + ": no deposit from " + std::to_string(window.from_year) +
                         " on can pay for it");
      }
    }
    search(none, out);
    out.model_runs = runs_;
    return out;
  }

 private:
  void check_window(const ChildResult& child, const DepositWindow& window) const {
    const std::string from = std::to_string(window.from_year), to = std::to_string(window.to_year);
    if (window.from_year > window.to_year) {
      throw SolveError("the deposit years run from " + from + " to " + to + ": the first comes after the last");
    }
    if (window.from_year < current_year_) {
      throw SolveError("deposits start in " + std::to_string(current_year_) +
                       " (plan year 1, the current year) at the earliest; " + from + " is before it");
    }
    const int last_field = current_year_ + kLastPlanYear - 1;
    if (window.to_year > last_field) {
      throw SolveError("the record files hold deposits up to " + std::to_string(last_field) + " (plan year " +
                       std::to_string(kLastPlanYear) + "); " + to + " is after it");
    }
    int last_cost = 0;
    for (const YearResult& year : child.years) {
      if (year.withdrawal != 0) last_cost = year.calendar_year;
    }
    if (last_cost == 0) return;  // nothing to pay: no deposit is needed
    if (window.from_year > last_cost) {
      throw SolveError(child_label(plan_, c_) + " pays the last school cost in " + std::to_string(last_cost) +
                       ": a deposit from " + from + " on cannot pay for it");
    }
    const int last_year = current_year_ + child.last_simulated_plan_year - 1;
    if (window.to_year > last_year) {
      throw SolveError(child_label(plan_, c_) + "'s funding account table ends in " + std::to_string(last_year) +
                       ": a deposit after it, up to " + to + ", reaches no account that pays for school");
    }
  }

  // The plan's files with `deposit` a year in the window: only the child's
  // deposit fields of the window's years change, so their texts, as the
  // encoder writes them, are put into the files of the plan as given.
  // False when a year's total does not fit its field.
  bool write_deposit(double deposit) {
    return fields_->write(work_.funding, c_, window_.from_year - current_year_ + 1, deposit);
  }

  // The model run with `deposit` a year in the window, as the report
  // program runs it: the child's fund ending balances year by year.
  std::optional<Probe> run_with(double deposit) {
    if (!write_deposit(deposit)) return std::nullopt;
    ++runs_;
    auto tables = std::make_unique<ChildPlanTables>();
    ChildYears years(c_);
    run_model(*tables, work_, static_cast<std::int16_t>(current_year_), years);
    Probe probe;
    probe.deposit = deposit;
    probe.years = std::move(years.years);
    for (const YearBalance& year : probe.years) {
      if (year.fund_ending_balance < probe.worst.fund_ending_balance || year.plan_year == 1) probe.worst = year;
    }
    return probe;
  }

  // Whole deposits between `low`, which leaves a shortage, and `high`, which
  // does not, while every year's total is in plain digits: the chord of the
  // worst years gives the next one to try, or the middle when the chords
  // only creep up from below.
  void search(const Probe& none, SolvedDeposit& out) {
    fields_.emplace(own_deposits(plan_, c_, window_, current_year_));
    work_ = files_;
    Probe low = none;
    std::optional<Probe> previous_low;
    std::optional<Probe> high;
    const double cap = std::max(fields_->plain_end(), 0.0);
    double guess = std::max(1.0, std::ceil(out.unpaid_before / window_.deposits()));
    int lows_in_a_row = 0;
    for (;;) {
      double x = std::max(guess, low.deposit + 1);
      if (high) x = std::min(x, high->deposit - 1);
      x = std::min(x, cap);
      if (x <= low.deposit) break;  // plain digits hold no more than `low`
      std::optional<Probe> fitting = run_with(x);  // within plain digits every whole deposit fits
      if (!fitting) break;                         // (else the held ones beyond are searched from `low`)
      Probe& p = *fitting;
      if (p.short_of_money()) {
        previous_low = low;
        low = std::move(p);
        ++lows_in_a_row;
      } else {
        high = std::move(p);
        lows_in_a_row = 0;
      }
      if (high && high->deposit - low.deposit <= 1) break;
      if (high) {
        const double chord = std::ceil(zero_of_lines(low, *high));
        guess = lows_in_a_row >= 2 ? std::floor((low.deposit + high->deposit) / 2) : chord;
      } else {
        const double ahead = previous_low ? zero_of_lines(*previous_low, low) : low.deposit * 2;
        guess = std::isfinite(ahead) && ahead > low.deposit ? std::ceil(ahead) : low.deposit * 2;
      }
    }
    if (high && high->deposit - low.deposit <= 1) {
      answer(low, *high, out);
      return;
    }
    // Even the most that plain digits hold leaves a shortage: the deposits
    // beyond, where some year's total is a round amount.
    search_beyond_plain(std::move(low), std::move(previous_low), std::move(high), out);
  }

  // The same search among the deposits the fields hold beyond plain
  // digits, from `low` (short) and `high` when one is known: the chord or the middle gives a target, and
  // the held deposit next to it is tried, until no held deposit lies
  // between the short one and the one without a shortage. "More than" only
  // when the largest deposit every year holds leaves a shortage.
  void search_beyond_plain(Probe low, std::optional<Probe> previous_low, std::optional<Probe> high,
                           SolvedDeposit& out) {
    int lows_in_a_row = 0;
    for (;;) {
      std::optional<double> x;
      if (high) {
        const std::optional<double> below = fields_->last_up_to(high->deposit - 1);
        if (!below || *below <= low.deposit) break;  // high is the next held deposit after low
        const double middle = std::floor((low.deposit + high->deposit) / 2);
        const double chord = zero_of_lines(low, *high);
        const double target = lows_in_a_row >= 2 || !std::isfinite(chord) ? middle : std::ceil(chord);
        x = fields_->next_from(std::max(target, low.deposit + 1));
        if (!x || *x >= high->deposit) x = below;
      } else {
        const double ahead = previous_low ? zero_of_lines(*previous_low, low) : low.deposit * 2;
        const double target = std::isfinite(ahead) && ahead > low.deposit ? ahead : std::max(low.deposit * 2, 1.0);
        x = fields_->next_from(std::max(std::ceil(target), low.deposit + 1));
        if (!x) x = fields_->largest();
        if (!x || *x <= low.deposit) break;  // nothing larger is held
      }
      std::optional<Probe> p = run_with(*x);
      if (!p) break;  // not reached: every deposit tried is held
      if (p->short_of_money()) {
        previous_low = std::move(low);
        low = std::move(*p);
        ++lows_in_a_row;
      } else {
        high = std::move(*p);
        lows_in_a_row = 0;
      }
    }
    if (!high) {
      out.fields_hold = low.deposit;
      out.worst_year = low.worst;
      out.limit = fields_->at_top(low.deposit) ? SolvedDeposit::Limit::largest
                                               : SolvedDeposit::Limit::uneven_own_deposits;
      return;
    }
    answer(low, *high, out);
  }

  void answer(const Probe& low, const Probe& high, SolvedDeposit& out) const {
    out.yearly = high.deposit;
    out.step = fields_->step_at(high.deposit);
    out.unrounded = zero_of_lines(low, high);
    out.worst_year = high.worst;
    out.worst_year_one_less = low.worst;
    out.one_less = low.deposit;
  }

  const Plan& plan_;
  const int current_year_;
  const int c_;
  PlanFiles files_;  // of the plan as given
  PlanFiles work_;   // the same with the deposit being tried
  DepositWindow window_;
  std::optional<DepositFields> fields_;
  int runs_ = 0;
};

}  // namespace

SolvedDeposit solve_deposit(const Plan& plan, int current_year, int c, const SolveOptions& options) {
  return Solver(plan, current_year, c).solve(std::nullopt, options);
}

SolvedDeposit solve_deposit(const Plan& plan, int current_year, int c, const DepositWindow& window) {
  return Solver(plan, current_year, c).solve(window, {});
}

SolvedDeposit solve_deposit(const Plan& plan, int current_year, int c, const DepositWindow& window,
                            const PlanRun& run) {
  return Solver(plan, current_year, c).solve(window, {}, &run);
}

PlanRun plan_run(const Plan& plan, int current_year) {
  PlanRun run;
  run.files = encode_plan(plan);
  run.results = results_of(run.files, current_year);
  return run;
}

namespace {

template <typename SolveChild>
FamilySolution solve_in_file_order(const Plan& plan, int current_year, SolveChild&& solve_child) {
  FamilySolution out;
  out.plan = plan;
  for (int c = 1; c <= static_cast<int>(plan.children.size()); ++c) {
    SolvedDeposit solved = solve_child(out.plan, c);
    const double written = solved.yearly ? *solved.yearly : solved.fields_hold;
    if (written > 0) out.plan = with_level_deposit(out.plan, c, solved.window, written, current_year);
    out.children.push_back(std::move(solved));
  }
  return out;
}

}  // namespace

FamilySolution solve_family(const Plan& plan, int current_year, const SolveOptions& options) {
  return solve_in_file_order(plan, current_year,
                             [&](const Plan& so_far, int c) { return solve_deposit(so_far, current_year, c, options); });
}

FamilySolution solve_family_one_sum_now(const Plan& plan, int current_year) {
  return solve_in_file_order(plan, current_year, [&](const Plan& so_far, int c) {
    return solve_deposit(so_far, current_year, c, one_sum_now(current_year));
  });
}

}  // namespace zor::planning
