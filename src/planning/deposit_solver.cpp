#include "planning/deposit_solver.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "input/input_files.h"
#include "model/child_plan_tables.h"
#include "model/copy_run.h"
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

Plan with_level_deposit(Plan plan, int c, const DepositWindow& window, double yearly, int current_year) {
  std::vector<double>& deposits = plan.children.at(static_cast<std::size_t>(c - 1)).annual_deposits;
  const int last = window.to_year - current_year + 1;
  if (static_cast<int>(deposits.size()) < last) deposits.resize(static_cast<std::size_t>(last), 0.0);
  for (int y = window.from_year - current_year + 1; y <= last; ++y) deposits[static_cast<std::size_t>(y - 1)] += yearly;
  return plan;
}

namespace {

constexpr int kLastPlanYear = 51;
// The largest deposit a 5-character field holds in plain digits, and the
// largest round amount the solver tries (999E6).
constexpr double kLargestPlain = 99999;
constexpr double kLargestRound = 999e6;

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

  SolvedDeposit solve(const std::optional<DepositWindow>& given, const SolveOptions& options) {
    if (c_ < 1 || c_ > static_cast<int>(plan_.children.size())) {
      throw SolveError("the plan has no child " + std::to_string(c_) + " (it has " +
                       std::to_string(plan_.children.size()) + ")");
    }
    files_ = encode_plan(plan_);
    const Results base = results_of(files_, current_year_);
    ++runs_;
    const ChildResult& child = base.child(c_);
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
    out.to_student_account = child.deposits_to_student != 'N';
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
  // funding record changes, so the encoder writes that record alone (a
  // plan of the one child) into the files of the plan as given. Nothing
  // when a year's deposit would not fit its field of the record files.
  std::optional<PlanFiles> files_with(double deposit) const {
    Plan child_alone;
    child_alone.settings = plan_.settings;
    child_alone.children = {with_level_deposit(plan_, c_, window_, deposit, current_year_).children[c_ - 1]};
    std::string record;
    try {
      record = encode_plan(child_alone).funding;
    } catch (const PlanError&) {
      return std::nullopt;
    }
    PlanFiles files = files_;
    files.funding.replace(static_cast<std::size_t>(c_ - 1) * kFundingRecordLength, record.size(), record);
    return files;
  }

  // The model run with `deposit` a year in the window, as the report
  // program runs it: the child's fund ending balances year by year.
  std::optional<Probe> run_with(double deposit) {
    const std::optional<PlanFiles> files = files_with(deposit);
    if (!files) return std::nullopt;
    ++runs_;
    auto tables = std::make_unique<ChildPlanTables>();
    ChildYears years(c_);
    run_model(*tables, *files, static_cast<std::int16_t>(current_year_), years);
    Probe probe;
    probe.deposit = deposit;
    probe.years = std::move(years.years);
    for (const YearBalance& year : probe.years) {
      if (year.fund_ending_balance < probe.worst.fund_ending_balance || year.plan_year == 1) probe.worst = year;
    }
    return probe;
  }

  bool fits(double deposit) const { return files_with(deposit).has_value(); }

  // The plan's own deposit of each window year.
  std::vector<double> own_deposits() const {
    const std::vector<double>& deposits = plan_.children[static_cast<std::size_t>(c_ - 1)].annual_deposits;
    std::vector<double> out;
    for (int y = window_.from_year - current_year_ + 1; y <= window_.to_year - current_year_ + 1; ++y) {
      out.push_back(static_cast<std::size_t>(y - 1) < deposits.size() ? deposits[static_cast<std::size_t>(y - 1)] : 0);
    }
    return out;
  }

  // The largest whole level deposit with every window year's deposit in
  // plain digits (99,999 at most); below 0 when there is none.
  double plain_cap() const {
    const std::vector<double> own = own_deposits();
    const double cap = std::floor(kLargestPlain - *std::max_element(own.begin(), own.end()));
    if (cap < 0) return -1;
    if (fits(cap)) return cap;
    return largest_fitting(0, cap);  // own deposits that are no whole numbers
  }

  // The smallest level deposit of at least `target`, above the plain cap,
  // that makes every window year's deposit a round amount the files hold;
  // nothing when none is (up to the largest).
  std::optional<double> round_deposit_from(double target) const {
    const std::vector<double> own = own_deposits();
    const double first_own = own.front();
    for (double total : round_totals_from(std::max(first_own + target, kLargestPlain + 1))) {
      const double deposit = total - first_own;
      if (deposit <= plain_cap_ || deposit < target) continue;
      const bool every_year = std::all_of(own.begin(), own.end(), [&](double d) { return is_round_total(d + deposit); });
      if (every_year && fits(deposit)) return deposit;
    }
    return std::nullopt;
  }
  std::optional<double> largest_round_deposit() const {
    const std::vector<double> own = own_deposits();
    std::optional<double> largest;
    for (double total : round_totals_from(kLargestPlain + 1)) {
      const double deposit = total - own.front();
      if (deposit > plain_cap_ &&
          std::all_of(own.begin(), own.end(), [&](double d) { return is_round_total(d + deposit); })) {
        largest = deposit;
      }
    }
    while (largest && !fits(*largest)) largest = std::nullopt;
    return largest;
  }

  // The round amounts the deposit fields hold above 99,999, from `from`
  // on, ascending: three significant digits, 100,000 to 999,000,000.
  static std::vector<double> round_totals_from(double from) {
    std::vector<double> out;
    for (double unit = 1000; unit <= 1e6; unit *= 10) {
      for (int m = 100; m <= 999; ++m) {
        const double total = m * unit;
        if (total >= from) out.push_back(total);
      }
    }
    return out;
  }
  static bool is_round_total(double total) {
    if (total != std::floor(total)) return false;
    if (std::fabs(total) <= kLargestPlain) return true;
    if (total < 0 || total > kLargestRound) return false;
    double m = total;
    while (std::fmod(m, 10) == 0 && m >= 1000) m /= 10;
    return m <= 999;
  }
  static double step_at(double total) {
    double step = 1000;
    while (total >= step * 1000) step *= 10;
    return step;
  }

  // The largest whole deposit from `low` (which fits) below `high` (which
  // does not) whose yearly deposits all fit their fields.
  double largest_fitting(double low, double high) const {
    while (high - low > 1) {
      const double middle = std::floor((low + high) / 2);
      (fits(middle) ? low : high) = middle;
    }
    return low;
  }

  // Whole deposits between `low`, which leaves a shortage, and `high`, which
  // does not: the chord of the worst years gives the next one to try, or
  // the middle when the chords only creep up from below.
  void search(const Probe& none, SolvedDeposit& out) {
    plain_cap_ = plain_cap();
    Probe low = none;
    std::optional<Probe> previous_low;
    std::optional<Probe> high;
    double cap = std::max(plain_cap_, 0.0);
    double guess = std::max(1.0, std::ceil(out.unpaid_before / window_.deposits()));
    int lows_in_a_row = 0;
    for (;;) {
      double x = std::max(guess, low.deposit + 1);
      if (high) x = std::min(x, high->deposit - 1);
      x = std::min(x, cap);
      if (x <= low.deposit) break;  // the fields hold no more than `low`
      std::optional<Probe> p = run_with(x);
      if (!p) {
        cap = largest_fitting(low.deposit, x);
        guess = cap;
        continue;
      }
      if (p->short_of_money()) {
        previous_low = low;
        low = *p;
        ++lows_in_a_row;
      } else {
        high = *p;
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
    if (!high) {
      // Even the most the fields hold in plain digits leaves a shortage:
      // the round amounts above.
      search_round(low, previous_low, out);
      return;
    }
    out.yearly = high->deposit;
    out.unrounded = zero_of_lines(low, *high);
    out.worst_year = high->worst;
    out.worst_year_one_less = low.worst;
    out.one_less = low.deposit;
  }

  // The same search among the round amounts above the plain digits, from
  // `low` (the plain cap, short); the chord or the middle gives the next
  // round deposit to try, until none lies between the short one and the
  // one without a shortage.
  void search_round(Probe low, std::optional<Probe> previous_low, SolvedDeposit& out) {
    std::optional<Probe> high;
    int lows_in_a_row = 0;
    for (;;) {
      std::optional<double> x;
      if (high) {
        const double target = lows_in_a_row >= 2 ? (low.deposit + high->deposit) / 2 : zero_of_lines(low, *high);
        x = round_deposit_from(target);
        if (!x || *x >= high->deposit) x = round_deposit_from((low.deposit + high->deposit) / 2);
        if (!x || *x >= high->deposit) x = round_deposit_from(low.deposit + 1);
        if (!x || *x >= high->deposit) break;  // high is the next one after low
      } else {
        const double ahead = previous_low ? zero_of_lines(*previous_low, low) : low.deposit * 2;
        const double target = std::isfinite(ahead) && ahead > low.deposit ? ahead : std::max(low.deposit * 2, 1.0);
        x = round_deposit_from(target);
        if (!x) x = largest_round_deposit();
        if (!x || *x <= low.deposit) break;  // nothing larger fits
      }
      std::optional<Probe> p = run_with(*x);
      if (!p) break;  // the encoder refuses what the steps allow: taken as the end of the fields
      if (p->short_of_money()) {
        previous_low = low;
        low = *p;
        ++lows_in_a_row;
      } else {
        high = *p;
        lows_in_a_row = 0;
      }
    }
    if (!high) {
      out.fields_hold = low.deposit;
      out.worst_year = low.worst;
      // The largest of all (999E6 in the year of the window's first own
      // deposit), or less: the own deposits stop the round amounts sooner.
      const std::optional<double> largest = largest_round_deposit();
      out.limit = largest && *largest + own_deposits().front() >= kLargestRound
                      ? SolvedDeposit::Limit::largest
                      : SolvedDeposit::Limit::uneven_own_deposits;
      return;
    }
    out.yearly = high->deposit;
    out.step = step_at(high->deposit + own_deposits().front());
    out.unrounded = zero_of_lines(low, *high);
    out.worst_year = high->worst;
    out.worst_year_one_less = low.worst;
    out.one_less = low.deposit;
  }

  const Plan& plan_;
  const int current_year_;
  const int c_;
  PlanFiles files_;  // of the plan as given
  DepositWindow window_;
  double plain_cap_ = 0;
  int runs_ = 0;
};

}  // namespace

SolvedDeposit solve_deposit(const Plan& plan, int current_year, int c, const SolveOptions& options) {
  return Solver(plan, current_year, c).solve(std::nullopt, options);
}

SolvedDeposit solve_deposit(const Plan& plan, int current_year, int c, const DepositWindow& window) {
  return Solver(plan, current_year, c).solve(window, {});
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
