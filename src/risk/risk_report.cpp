#include "risk/risk_report.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>

#include "model/copy_run.h"
#include "planning/deposit_solver.h"
#include "risk/path_driver.h"
#include "risk/path_run.h"
#include "risk/path_statistics.h"
#include "risk/quantile_sketch.h"
#include "risklanes/fan_rows.h"

namespace zor::risk {

RiskSettings::RiskSettings() {
  parental_mix.fill(default_glide_path());
  student_mix.fill(default_glide_path());
}

namespace {


// A path's deposit search gives up beyond this (whole units a year).
constexpr std::uint32_t kUnreachable = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint32_t kLargestDeposit = kUnreachable - 1;

struct NoSums {
  void merge(const NoSums&) {}
};

// The percentiles of values kept per path.
Percentiles exact_percentiles(const std::vector<float>& values) {
  Percentiles out{};
  nearest_rank_percentiles(values, kPercentiles.data(), kPercentiles.size(), out.data());
  return out;
}

Percentiles sketch_percentiles(const QuantileSketch& sketch) {
  Percentiles out{};
  sketch.percentiles(kPercentiles.data(), kPercentiles.size(), out.data());
  return out;
}

// A fan cell's percentiles: its sketch's, kept within the range of its
// balances (bounded_percentiles: exact where every path has the same
// balance, else within 1 / 1025).
Percentiles fan_percentiles(const QuantileSketch& sketch, const ValueRange& range) {
  Percentiles out{};
  bounded_percentiles(sketch, range, kPercentiles.data(), kPercentiles.size(), out.data());
  return out;
}

// Where each fan chart's sketches stand: child c's plan years 1 to its last
// from first[c], then the family's.
struct FanLayout {
  std::array<int, kChildSlots> first{};
  int family_first = 0;
  int cells = 0;

  explicit FanLayout(const PathFamily& family) {
    for (int c = 1; c <= family.number_of_children; ++c) {
      first[static_cast<std::size_t>(c)] = cells;  // plan year y at first + y - 1
      cells += family.child[static_cast<std::size_t>(c)].last;
    }
    family_first = cells;
    cells += family.years;
  }
};

// The counts of the first pass: the fan charts, the children paid in full
// (index 0: the family), and the shortfalls and required deposits when they
// are not kept per path.
struct Counts {
  std::vector<QuantileSketch> fan;
  std::vector<ValueRange> fan_range;  // each fan cell's
  std::array<SuccessCount, kChildSlots> paid{};
  std::vector<QuantileSketch> shortfall;  // [0] family, [c] child
  // Per child: the required deposits of its paths and the paths no
  // deposit pays in full.
  std::vector<QuantileSketch> required = std::vector<QuantileSketch>(kChildSlots, QuantileSketch(kFigureSketchBits));
  std::array<std::uint64_t, kChildSlots> unreachable{};

  void merge(const Counts& other) {
    for (std::size_t i = 0; i < fan.size(); ++i) fan[i].merge(other.fan[i]);
    for (std::size_t i = 0; i < fan_range.size(); ++i) fan_range[i].merge(other.fan_range[i]);
    for (std::size_t i = 0; i < paid.size(); ++i) paid[i].merge(other.paid[i]);
    for (std::size_t i = 0; i < shortfall.size(); ++i) shortfall[i].merge(other.shortfall[i]);
    for (std::size_t i = 0; i < required.size(); ++i) required[i].merge(other.required[i]);
    for (std::size_t i = 0; i < unreachable.size(); ++i) unreachable[i] += other.unreachable[i];
  }
};

// A candidate run's margin, which the deposit search closes in on: the
// lowest fund ending balance of a child paid in full (0 or above), else
// the sum of its yearly shortages (below 0). Neither falls as the extra
// deposit D rises, since no year's balance does (see notes in
// required_deposit), and a short run's margin is below a paid run's. The
// sum, unlike the lowest balance, rises as soon as any short year is
// helped: where the lowest balance is a year the extra deposit barely
// reaches, the lowest balance stays flat over a wide range of D and tells
// the search nothing.
float search_margin(bool paid, float lowest, float negative) { return paid ? lowest : negative; }

// The deposit search of one path for one child: the smallest whole extra
// yearly deposit with which the child has no year with a shortage. The
// child's margin g(D) (search_margin) does not fall as D rises, so the
// search brackets its zero and closes in by the secant of g, halving the
// kept end's value when one end stays (Illinois), with a halving step when
// that does not shrink the bracket.
// It is a sequence of steps, each asking for the run of one candidate
// deposit, so that the searches of several paths can have their
// candidates run side by side (PathLanes), or one path's one by one
// (required).
class DepositSearch {
 public:
  // The search of child c of a path whose run without an extra deposit was
  // paid in full or not, with that margin: true when it is done
  // at once (answer()), else candidate() is to be run.
  bool start(const PathFamily& family, int c, const ExtraDeposit& window, bool paid_without, float margin_without) {
    if (paid_without) return finish(0);
    const int years = std::min<int>(window.to, family.child[static_cast<std::size_t>(c)].last) - std::max(window.from, 1) + 1;
    if (years <= 0) return finish(kUnreachable);
    // The bracket [lo, hi]: lo short, hi paid.
    lo_ = 0;
    g_lo_ = margin_without;
    previous_ = 0;
    g_previous_ = margin_without;
    // The first candidate: the deposit that, paid each year without
    // growth, would cover the shortages, as a rough estimate.
    estimate_ = -static_cast<double>(margin_without) / years;
    bracketing_ = true;
    extended_ = 0;
    rescale(1);
    return false;
  }
  // Before the first candidate's run: the first candidate as the estimate
  // times `scale` (what the required deposits found for other paths of
  // the child were, over their estimates: the estimate's bias, which a
  // plan's growth and school years set, is much the same from path to
  // path), and a tenth more: a first candidate that is paid, as it then
  // mostly is, leaves a bracket that the secant mostly closes in two runs.
  void rescale(double scale) {
    if (bracketing_ && extended_ == 0) {
      hi_ = std::min<double>(std::max(1.0, std::ceil(estimate_ * scale * 1.1)), kLargestDeposit);
    }
  }
  // A finished search's required deposit over its estimate (0 where it
  // tells nothing: paid without an extra deposit, or by none).
  double found_scale() const {
    if (answer_ == 0 || answer_ == kUnreachable || !(estimate_ > 0)) return 0;
    return answer_ / estimate_;
  }
  // The candidate's run: paid in full or not, with that margin.
  // True when the search is done.
  bool step(bool paid, float margin) {
    if (bracketing_) {
      const float g_hi = margin;
      if (paid) {
        g_low_ = g_lo_;
        g_high_ = g_hi;
        kept_ = 0;
        width_before_ = hi_ - lo_;
        steps_ = 0;
        bracketing_ = false;
        return close_in();
      }
      if (hi_ >= kLargestDeposit) return finish(kUnreachable);
      previous_ = lo_;
      g_previous_ = g_lo_;
      lo_ = hi_;
      g_lo_ = g_hi;
      // The line through the last two, a little beyond: the first time
      // from the candidate on (a first candidate just short is common, and
      // doubling it would leave a wide bracket to close), after that at
      // least doubling.
      double next = extended_++ == 0 && g_lo_ > g_previous_ ? lo_ + 1 : hi_ * 2;
      if (g_lo_ > g_previous_) next = std::max(next, lo_ + (lo_ - previous_) * (-g_lo_) / (g_lo_ - g_previous_) * 1.25 + 1);
      hi_ = std::min<double>(std::ceil(next), kLargestDeposit);
      return false;
    }
    const float g_m = margin;
    if (paid) {
      hi_ = m_;
      g_high_ = g_m;
      if (kept_ == 1) g_low_ /= 2;
      kept_ = 1;
    } else {
      lo_ = m_;
      g_low_ = g_m;
      if (kept_ == -1) g_high_ /= 2;
      kept_ = -1;
    }
    return close_in();
  }
  double candidate() const { return bracketing_ ? hi_ : m_; }
  std::uint32_t answer() const { return answer_; }

  // The whole search of one path, its candidates run one by one.
  static std::uint32_t required(PathRunner& runner, int c, const ExtraDeposit& window, bool paid_without, float margin_without) {
    DepositSearch search;
    bool done = search.start(runner.family(), c, window, paid_without, margin_without);
    while (!done) {
      ExtraDeposit extra = window;
      extra.amount = search.candidate();
      float lowest = 0, negative = 0;
      const bool paid = runner.shortfall_free(c, extra, lowest, &negative);
      done = search.step(paid, search_margin(paid, lowest, negative));
    }
    return search.answer();
  }

 private:
  bool finish(std::uint32_t answer) {
    answer_ = answer;
    return true;
  }
  // The next candidate within the bracket, or the answer.
  bool close_in() {
    if (hi_ - lo_ <= 1) return finish(static_cast<std::uint32_t>(hi_));
    double m;
    if (++steps_ % 3 == 0 && hi_ - lo_ > width_before_ / 2) {
      m = std::floor((lo_ + hi_) / 2);
    } else {
      m = std::ceil(lo_ + (hi_ - lo_) * (-g_low_) / (g_high_ - g_low_));
    }
    if (steps_ % 3 == 0) width_before_ = hi_ - lo_;
    m_ = std::clamp(m, lo_ + 1, hi_ - 1);
    return false;
  }

  bool bracketing_ = true;
  double estimate_ = 0;
  double lo_ = 0, hi_ = 0, previous_ = 0, m_ = 0;
  float g_lo_ = 0, g_previous_ = 0;
  double g_low_ = 0, g_high_ = 0, width_before_ = 0;
  int kept_ = 0;  // which end stayed last: -1 lo, +1 hi
  int steps_ = 0;
  int extended_ = 0;  // the bracket's extensions so far
  std::uint32_t answer_ = 0;
};

// The paths of a batch (whose fan values go into the sketches together, and
// whose deposit searches share the lanes), kLanes to a group of lanes whose
// years run side by side: path p in lane p % kLanes of group p / kLanes.
constexpr std::uint64_t kBatch = 32;
constexpr int kLanes = 8;

// Child c's deposit searches of a batch's n paths (at least kLanes; each
// path's run without an extra deposit paid or not, with that margin) side
// by side, into answers[p]. Each lane runs one path's
// candidates until its search is done, then the next path's that needs a
// search; a lane with none left runs the last one's again (its result
// unused), or a path's that needs no search (the lanes' runners are
// distinct, each path's own). False where the lanes cannot run side by
// side. Each search's first candidate is scaled by `scale`, which each
// search done moves halfway to its own found_scale().
bool packed_searches(std::vector<PathLanes<kLanes>>& groups, int n, int c, const ExtraDeposit& window,
                     const bool* paid_without, const float* margin_without, std::uint32_t* answers, double& scale) {
  if (n < kLanes) return false;
  const auto runner_of = [&](int p) -> PathRunner& {
    return groups[static_cast<std::size_t>(p / kLanes)].lane(p % kLanes);
  };
  std::array<DepositSearch, kBatch> search;
  std::array<int, kBatch> waiting{};  // the paths whose search needs runs, in path order
  int queued = 0;
  std::array<int, kLanes> idle{};  // paths that need no search, as fillers
  int idles = 0;
  for (int p = 0; p < n; ++p) {
    const auto i = static_cast<std::size_t>(p);
    if (search[i].start(runner_of(p).family(), c, window, paid_without[p], margin_without[p])) {
      answers[p] = search[i].answer();
      if (idles < kLanes) idle[static_cast<std::size_t>(idles++)] = p;
    } else {
      waiting[static_cast<std::size_t>(queued++)] = p;
    }
  }
  std::array<int, kLanes> slot{};   // the path each lane runs
  std::array<bool, kLanes> live{};  // whether its search goes on
  std::array<ExtraDeposit, kLanes> extras;
  extras.fill(window);
  int next = 0, active = 0;
  for (int s = 0; s < kLanes; ++s) {
    const auto i = static_cast<std::size_t>(s);
    if (next < queued) {
      slot[i] = waiting[static_cast<std::size_t>(next++)];
      search[static_cast<std::size_t>(slot[i])].rescale(scale);
      live[i] = true;
      ++active;
    } else {
      slot[i] = idle[static_cast<std::size_t>(--idles)];
    }
  }
  PathRunner* runners[kLanes];
  bool paid[kLanes];
  float lowest[kLanes];
  float negative[kLanes];
  const VectorForm form = groups.front().form();
  while (active > 0) {
    for (int s = 0; s < kLanes; ++s) {
      const auto i = static_cast<std::size_t>(s);
      runners[s] = &runner_of(slot[i]);
      if (live[i]) extras[i].amount = search[static_cast<std::size_t>(slot[i])].candidate();
    }
    if (!PathLanes<kLanes>::shortfall_free(runners, form, c, extras.data(), paid, lowest, negative)) return false;
    for (int s = 0; s < kLanes; ++s) {
      const auto i = static_cast<std::size_t>(s);
      if (!live[i]) continue;
      DepositSearch& mine = search[static_cast<std::size_t>(slot[i])];
      if (!mine.step(paid[s], search_margin(paid[s], lowest[s], negative[s]))) continue;
      answers[slot[i]] = mine.answer();
      if (const double found = mine.found_scale(); found > 0) scale = (scale + found) / 2;
      if (next < queued) {
        slot[i] = waiting[static_cast<std::size_t>(next++)];
        search[static_cast<std::size_t>(slot[i])].rescale(scale);
      } else {
        live[i] = false;
        --active;
      }
    }
  }
  return true;
}

// The scales of the children's first candidates before any search is done.
std::array<double, kChildSlots> every_child_scale() {
  std::array<double, kChildSlots> scale;
  scale.fill(1);
  return scale;
}

// The lowest fund ending balance of a child's years that pay a cost, as
// PathRunner::shortfall_free gives it (infinity for none).
float lowest_balance(const PathOutcome& outcome, const YearTable& costs, int last) {
  float lowest = std::numeric_limits<float>::infinity();
  for (int y = 1; y <= last; ++y) {
    const auto i = static_cast<std::size_t>(y);
    if (costs[i] > 0) lowest = std::min(lowest, outcome.fund_ending_balance[i]);
  }
  return lowest;
}

// The first child of the chain of rollovers that ends at child c: the
// children whose figures decide what c receives.
int chain_start(const PathFamily& family, int c) {
  while (c > 1 && family.child[static_cast<std::size_t>(c - 1)].hands_on) --c;
  return c;
}

// Child c's place in its chain of rollovers, from 1: the children of one
// place have their deposits solved in one pass over the paths, each once
// the deposits of the children before it in its chain are known.
int chain_place(const PathFamily& family, int c) { return c - chain_start(family, c) + 1; }

class RiskRun {
 public:
  RiskRun(const Plan& plan, const CalendarDate& today, const RiskSettings& settings)
      : settings_(settings), today_(today) {
    check_settings();
    const PlanFiles files = encode_plan(plan);
    const auto year = static_cast<std::int16_t>(today.year);
    // The plan loaded once: the report's own figures at the plan's rates
    // (and its refusals) from a copy of it, then the paths' family.
    const auto loaded = std::make_unique<ChildPlanTables>();
    const ProjectionContext context = load_copy(*loaded, files, year);
    const auto exact = std::make_unique<ChildPlanTables>(*loaded);
    CopyListener quiet;
    if (exact->number_of_children != 0) run_copy(*exact, context.fall_spring, quiet);
    family_ = path_family(*loaded, context.fall_spring);
    n_ = family_.number_of_children;
    data_ = settings_.market_data ? *settings_.market_data : built_in_market_data();
    if (settings_.cost_inflation_volatility_percent) {
      data_.assumptions.cost_inflation_volatility_percent = *settings_.cost_inflation_volatility_percent;
    }
    market_ = std::make_unique<MarketPaths>(family_.market_plan(settings_.parental_mix, settings_.student_mix),
                                            settings_.market, data_);
    report_.date = today;
    report_.settings = settings_;
    report_.settings.workers = 0;
    report_.settings.market_data = nullptr;
    report_.exact_percentiles = settings_.paths <= settings_.exact_percentile_paths;
    state_assumptions();
    for (int c = 1; c <= n_; ++c) {
      const PathChild& child = family_.child[static_cast<std::size_t>(c)];
      ChildRisk risk;
      risk.child = c;
      risk.name = child.name;
      risk.school_start_year = family_.current_year + child.school_start - 1;
      risk.last_year = child.last > 0 ? family_.current_year + child.last - 1 : 0;
      const ChildPlan& planned = exact->child[static_cast<std::size_t>(c)];
      risk.plan_rates_shortfall = -static_cast<double>(planned.negative_balance_total);
      for (int y = 1; y <= planned.last_simulated_plan_year; ++y) {
        if (planned.fund_ending_balance[static_cast<std::size_t>(y)] < 0) risk.plan_rates_paid_in_full = false;
      }
      report_.family.plan_rates_shortfall += risk.plan_rates_shortfall;
      report_.family.plan_rates_paid_in_full = report_.family.plan_rates_paid_in_full && risk.plan_rates_paid_in_full;
      window_[static_cast<std::size_t>(c)] = window_of(c, risk.school_start_year);
      report_.children.push_back(risk);
    }
  }

  RiskReport run() {
    first_pass();
    if (settings_.solve_deposits && n_ > 0) {
      int places = 1;
      for (int c = 1; c <= n_; ++c) places = std::max(places, chain_place(family_, c));
      for (int place = 2; place <= places; ++place) deposit_pass(place);
      verification_pass();
    }
    return std::move(report_);
  }

 private:
  void check_settings() const {
    if (settings_.paths < 1) throw std::invalid_argument("the number of paths must be 1 or more");
    if (!(settings_.target > 0 && settings_.target < 1)) {
      throw std::invalid_argument("the target chance must lie above 0 and below 1 (0.9 for 90 %)");
    }
    if (settings_.cost_inflation_volatility_percent &&
        !(*settings_.cost_inflation_volatility_percent >= 0 && *settings_.cost_inflation_volatility_percent <= 100)) {
      throw std::invalid_argument("the cost inflation volatility must lie in 0 to 100 percent");
    }
    const int year = today_.year;
    const auto check_year = [&](const std::optional<int>& y, const char* what) {
      if (y && (*y < year || *y > year + kLastPlanYear - 1)) {
        throw std::invalid_argument(std::string("the deposit window's ") + what + " year must lie in " +
                                    std::to_string(year) + " to " + std::to_string(year + kLastPlanYear - 1));
      }
    };
    check_year(settings_.deposit_from, "first");
    check_year(settings_.deposit_to, "last");
    if (settings_.deposit_from && settings_.deposit_to && *settings_.deposit_to < *settings_.deposit_from) {
      throw std::invalid_argument("the deposit window's last year comes before its first");
    }
  }

  // Child c's window: its default within its saving years, each end
  // replaced by the settings' when given. When the saving years end before
  // the window's first year (and no last year is given), no year of it is
  // a saving year: the child gets no deposit.
  DepositWindow window_of(int c, int school_start_year) {
    const planning::SavingYears& saving = settings_.saving_years[static_cast<std::size_t>(c)];
    DepositWindow window = planning::default_window(family_.current_year, school_start_year, saving);
    if (settings_.deposit_from) window.from_year = *settings_.deposit_from;
    if (settings_.deposit_to) window.to_year = *settings_.deposit_to;
    // A first year given after the default last year: the window starts
    // and ends there.
    if (window.to_year < window.from_year) window.to_year = window.from_year;
    if (!settings_.deposit_to && planning::saving_ended_before(window, saving)) {
      saving_ended_[static_cast<std::size_t>(c)] = saving.to_year;
    }
    return window;
  }

  ExtraDeposit extra_of(int c, double amount) const {
    const DepositWindow& w = window_[static_cast<std::size_t>(c)];
    // No saving year: an empty run of years, which no deposit reaches.
    if (saving_ended_[static_cast<std::size_t>(c)]) return {amount, 1, 0};
    return {amount, w.from_year - family_.current_year + 1, w.to_year - family_.current_year + 1};
  }

  DriverSettings driver() const { return DriverSettings{settings_.workers, 256, 8}; }

  void state_assumptions() {
    RiskAssumptions& a = report_.assumptions;
    static const char* const kNames[] = {"stocks", "bonds", "cash"};
    const auto& assets = data_.capital_markets.assets(settings_.market.capital_market_set);
    for (int k = 0; k < kAssetClasses; ++k) {
      a.asset_classes[static_cast<std::size_t>(k)] = {kNames[k], assets[static_cast<std::size_t>(k)].expected_return_percent,
                                                      assets[static_cast<std::size_t>(k)].volatility_percent,
                                                      assets[static_cast<std::size_t>(k)].basis};
    }
    a.correlation = data_.assumptions.correlation;
    a.cost_inflation_volatility_percent = data_.assumptions.cost_inflation_volatility_percent;
    a.cost_inflation_volatility_basis = settings_.cost_inflation_volatility_percent
                                            ? std::string("set for this run")
                                            : data_.assumptions.cost_inflation_volatility_basis;
    if (!data_.history.empty()) {
      a.history_first_year = data_.history.front().year;
      a.history_last_year = data_.history.back().year;
    }
    for (int c = 1; c <= n_; ++c) {
      const PathChild& child = family_.child[static_cast<std::size_t>(c)];
      ChildAssumptions ca;
      ca.parental_mix = settings_.parental_mix[static_cast<std::size_t>(c)];
      ca.student_mix = settings_.student_mix[static_cast<std::size_t>(c)];
      ca.parental_mean_percent = child.parental_growth_rate;
      ca.student_mean_percent = child.student_growth_rate;
      if (settings_.market.mean_source == MeanSource::capital_markets && child.last >= 1) {
        ca.parental_mean_percent = market_->law(c, 1, Account::parental).mean_percent;
        ca.student_mean_percent = market_->law(c, 1, Account::student).mean_percent;
      }
      ca.cost_inflation_percent = static_cast<double>(child.inflation_rate) * 100;
      a.children.push_back(ca);
    }
  }

  // The figures at the plan's deposits, and child 1's required deposits:
  // every path's children run at the plan's deposits (FirstPassPaths),
  // then the counts' figures stated and the searches' deposits settled.
  void first_pass();
  struct FirstPassPaths;
  // The rates of every path kept for the passes of the children that
  // receive a rollover, where they fit in the settings' bytes; else those
  // passes draw them again.
  void keep_rates_for_later_passes() {
    int places = 1;
    for (int c = 1; c <= n_; ++c) places = std::max(places, chain_place(family_, c));
    if (places == 1) return;
    KeptRates kept(*market_, n_);
    if (kept.per_path() * sizeof(float) * settings_.paths <= settings_.kept_rates_bytes) {
      kept_ = kept;
      kept_rates_.resize(kept.per_path() * settings_.paths);
    }
  }
  // The first pass's empty counts: a sketch and a range of each fan cell,
  // and the shortfalls' sketches where they are not kept per path.
  Counts first_pass_zero(const FanLayout& layout) const {
    Counts zero;
    const auto cells = static_cast<std::size_t>(layout.cells);
    zero.fan.assign(cells, QuantileSketch(kFanSketchBits));
    zero.fan_range.assign(cells, ValueRange{});
    if (!report_.exact_percentiles) {
      zero.shortfall.assign(static_cast<std::size_t>(n_ + 1), QuantileSketch(kFigureSketchBits));
    }
    return zero;
  }
  // Each child's and the family's figures of the first pass: the chance
  // of paying in full, the shortfalls' percentiles and the fan charts.
  void state_first_pass_figures(const Counts& counts, const FanLayout& layout,
                                const std::vector<std::vector<float>>& shortfalls) {
    const bool exact = report_.exact_percentiles;
    const auto cell_percentiles = [&](std::size_t cell) {
      return fan_percentiles(counts.fan[cell], counts.fan_range[cell]);
    };
    const auto fan_of = [&](int first, int years) {
      std::vector<FanYear> fan;
      for (int y = 1; y <= years; ++y) {
        fan.push_back({family_.current_year + y - 1, y, cell_percentiles(static_cast<std::size_t>(first + y - 1))});
      }
      return fan;
    };
    for (int c = 1; c <= n_; ++c) {
      const auto i = static_cast<std::size_t>(c);
      ChildRisk& risk = report_.children[i - 1];
      risk.paid_in_full = counts.paid[i].successes();
      risk.chance = counts.paid[i].chance();
      risk.standard_error = counts.paid[i].standard_error();
      risk.shortfall = exact ? exact_percentiles(shortfalls[i]) : sketch_percentiles(counts.shortfall[i]);
      risk.fan = fan_of(layout.first[i], family_.child[i].last);
    }
    FamilyRisk& family = report_.family;
    family.paid_in_full = counts.paid[0].successes();
    family.chance = counts.paid[0].chance();
    family.standard_error = counts.paid[0].standard_error();
    if (n_ > 0) family.shortfall = exact ? exact_percentiles(shortfalls[0]) : sketch_percentiles(counts.shortfall[0]);
    family.fan = fan_of(layout.family_first, family_.years);
  }

  // Keeps the required deposits of the children of a place in their
  // chains, per path when they are kept one by one (until the chances with
  // the deposits are counted from them).
  void keep_required_of(int place) {
    for (int c = 1; c <= n_; ++c) {
      if (chain_place(family_, c) != place) continue;
      auto& kept = required_[static_cast<std::size_t>(c)];
      kept.clear();
      if (report_.exact_percentiles) kept.assign(settings_.paths, 0);
    }
  }

  // A path's required deposit for child c.
  void keep_required(int c, std::uint64_t path, std::uint32_t deposit, Counts& counts) {
    const auto i = static_cast<std::size_t>(c);
    if (!required_[i].empty()) {
      required_[i][path] = deposit;
    } else if (deposit == kUnreachable) {
      ++counts.unreachable[i];
    } else {
      counts.required[i].add(deposit);
    }
  }

  void settle_required_of(int place, const Counts& counts) {
    for (int c = 1; c <= n_; ++c) {
      if (chain_place(family_, c) == place) settle_required(c, counts);
    }
  }

  // The deposit at the target's rank of the paths' required deposits.
  void settle_required(int c, const Counts& counts) {
    const auto i = static_cast<std::size_t>(c);
    DepositAnswer& answer = report_.children[i - 1].deposit;
    answer.solved = true;
    answer.window = window_[i];
    answer.saving_ended = saving_ended_[i];
    const std::uint64_t n_paths = settings_.paths;
    const auto rank = std::clamp<std::uint64_t>(
        static_cast<std::uint64_t>(std::ceil(settings_.target * static_cast<double>(n_paths) - 1e-9)), 1, n_paths);
    const std::vector<std::uint32_t>& kept = required_[i];
    if (!kept.empty()) {
      answer.unreachable_paths = static_cast<std::uint64_t>(std::count(kept.begin(), kept.end(), kUnreachable));
      std::vector<std::uint32_t> required = kept;  // kept in path order
      const auto at = required.begin() + static_cast<std::ptrdiff_t>(rank - 1);
      std::nth_element(required.begin(), at, required.end());
      answer.reachable = *at != kUnreachable;
      answer.per_year = answer.reachable ? *at : 0;
    } else {
      answer.unreachable_paths = counts.unreachable[i];
      answer.reachable = rank <= n_paths - counts.unreachable[i];
      // Every required deposit of that rank or below is below the upper
      // edge of its bucket: a whole deposit below it reaches the target.
      answer.per_year = answer.reachable ? std::ceil(counts.required[i].upper_edge_at_rank(rank)) - 1 : 0;
    }
    solved_[i] = answer.reachable ? answer.per_year : 0;
  }

  // The required deposits of the children of a place in their chains, with
  // the deposits solved before for the children before them.
  void deposit_pass(int place) {
    keep_required_of(place);
    // A batch of paths at a time, kLanes to a group of lanes: for each
    // child of the place, its predecessors in its chain with their solved
    // deposits and its run without an extra deposit side by side, then the
    // batch's searches packed in the lanes (packed_searches); where the
    // lanes cannot run them so (or a run fails), each path's on its own,
    // in path order (which names the first path that fails).
    struct PathDeposit {
      using WholeChunks [[maybe_unused]] = void;
      RiskRun* run;
      int place;
      std::vector<PathLanes<kLanes>> groups;
      // Each child's scale of its searches' first candidates (packed_searches).
      std::array<double, kChildSlots> scale = every_child_scale();
      using Answers = std::array<std::array<std::uint32_t, kBatch>, kChildSlots>;

      void operator()(std::uint64_t first, std::uint64_t end, Counts& counts, NoSums&) {
        const PathFamily& family = run->family_;
        for (std::uint64_t batch = first; batch < end; batch += kBatch) {
          const int n = static_cast<int>(std::min<std::uint64_t>(kBatch, end - batch));
          Answers answers{};
          if (!side_by_side(batch, n, answers)) one_by_one(batch, n, answers);
          for (int p = 0; p < n; ++p) {
            for (int c = 1; c <= family.number_of_children; ++c) {
              if (chain_place(family, c) != place) continue;
              run->keep_required(c, batch + static_cast<std::uint64_t>(p),
                                 answers[static_cast<std::size_t>(c)][static_cast<std::size_t>(p)], counts);
            }
          }
        }
      }

      bool side_by_side(std::uint64_t batch, int n, Answers& answers) {
        if (n % kLanes != 0) return false;
        const PathFamily& family = run->family_;
        try {
          for (int j = 0; j < n; j += kLanes) {
            std::uint64_t paths[kLanes];
            for (int k = 0; k < kLanes; ++k) paths[k] = batch + static_cast<std::uint64_t>(j + k);
            PathLanes<kLanes>& lanes = groups[static_cast<std::size_t>(j / kLanes)];
            if (run->kept_) {
              lanes.start(paths, kLanes, *run->kept_, run->kept_rates_.data());
            } else {
              lanes.start(paths, kLanes);
            }
          }
          for (int c = 1; c <= family.number_of_children; ++c) {
            if (chain_place(family, c) != place) continue;
            std::array<bool, kBatch> paid{};
            std::array<float, kBatch> lowest{}, negative{};
            for (int j = 0; j < n; j += kLanes) {
              PathLanes<kLanes>& lanes = groups[static_cast<std::size_t>(j / kLanes)];
              for (int k = chain_start(family, c); k < c; ++k) {
                lanes.run_child(k, run->extra_of(k, run->solved_[static_cast<std::size_t>(k)]));
              }
              std::array<ExtraDeposit, kLanes> none;
              none.fill(run->extra_of(c, 0));
              if (!lanes.shortfall_free(c, none.data(), paid.data() + j, lowest.data() + j, negative.data() + j)) {
                return false;
              }
            }
            for (int p = 0; p < n; ++p) {
              const auto i = static_cast<std::size_t>(p);
              lowest[i] = search_margin(paid[i], lowest[i], negative[i]);  // now the margins
            }
            if (!packed_searches(groups, n, c, run->extra_of(c, 0), paid.data(), lowest.data(),
                                 answers[static_cast<std::size_t>(c)].data(), scale[static_cast<std::size_t>(c)])) {
              return false;
            }
          }
        } catch (const RunError&) {
          return false;
        }
        return true;
      }

      void one_by_one(std::uint64_t batch, int n, Answers& answers) {
        const PathFamily& family = run->family_;
        PathRunner& runner = groups.front().lane(0);
        for (int p = 0; p < n; ++p) {
          const std::uint64_t path = batch + static_cast<std::uint64_t>(p);
          if (run->kept_) {
            runner.start(path, *run->kept_, run->kept_rates_.data() + path * run->kept_->per_path());
          } else {
            runner.start(path);
          }
          for (int c = 1; c <= family.number_of_children; ++c) {
            if (chain_place(family, c) != place) continue;
            for (int k = chain_start(family, c); k < c; ++k) {
              runner.run_child(k, run->extra_of(k, run->solved_[static_cast<std::size_t>(k)]));
            }
            float lowest = 0, negative = 0;
            const bool paid = runner.shortfall_free(c, run->extra_of(c, 0), lowest, &negative);
            answers[static_cast<std::size_t>(c)][static_cast<std::size_t>(p)] =
                DepositSearch::required(runner, c, run->extra_of(c, 0), paid, search_margin(paid, lowest, negative));
          }
        }
      }
    };
    const auto totals =
        run_path_chunks(settings_.paths, driver(), Counts{}, NoSums{}, PathDeposit{this, place, std::vector<PathLanes<kLanes>>(kBatch / kLanes, PathLanes<kLanes>(family_, *market_))});
    settle_required_of(place, totals.exact);
  }

  // Every child with its solved deposit: the chances they give. Where each
  // path's required deposit is kept, counted from them: on a path, child c
  // with its predecessors' solved deposits (as its required deposit was
  // found) is paid in full with deposit D exactly when D is at least its
  // required deposit, since no year's balance falls as D rises (the same
  // paths paid as a run of each path again would find; 0 where the window
  // has no year, or the deposit is not reachable: only paths paid as
  // planned). Else each path is run again.
  void verification_pass() {
    if (report_.exact_percentiles) {
      std::array<SuccessCount, kChildSlots> paid{};
      for (std::uint64_t path = 0; path < settings_.paths; ++path) {
        bool all = true;
        for (int c = 1; c <= n_; ++c) {
          const auto i = static_cast<std::size_t>(c);
          const bool with = static_cast<double>(required_[i][path]) <= solved_[i];
          paid[i].add(with);
          all = all && with;
        }
        paid[0].add(all);
      }
      for (int c = 1; c <= n_; ++c) {
        report_.children[static_cast<std::size_t>(c - 1)].deposit.chance = paid[static_cast<std::size_t>(c)].chance();
      }
      report_.family.deposits_solved = true;
      report_.family.chance_with_deposits = paid[0].chance();
      return;
    }
    struct PathCheck {
      RiskRun* run;
      PathRunner runner;
      void operator()(std::uint64_t path, Counts& counts, NoSums&) {
        runner.start(path);
        bool all = true;
        for (int c = 1; c <= run->n_; ++c) {
          const PathOutcome& out = runner.run_child(c, run->extra_of(c, run->solved_[static_cast<std::size_t>(c)]));
          counts.paid[static_cast<std::size_t>(c)].add(out.paid_in_full);
          all = all && out.paid_in_full;
        }
        counts.paid[0].add(all);
      }
    };
    const auto totals = run_path_chunks(settings_.paths, driver(), Counts{}, NoSums{}, PathCheck{this, PathRunner(family_, *market_)});
    for (int c = 1; c <= n_; ++c) {
      report_.children[static_cast<std::size_t>(c - 1)].deposit.chance = totals.exact.paid[static_cast<std::size_t>(c)].chance();
    }
    report_.family.deposits_solved = true;
    report_.family.chance_with_deposits = totals.exact.paid[0].chance();
  }

  RiskSettings settings_;
  CalendarDate today_;
  PathFamily family_;
  int n_ = 0;
  MarketData data_;
  std::unique_ptr<MarketPaths> market_;
  RiskReport report_;
  std::array<DepositWindow, kChildSlots> window_{};
  std::array<std::optional<int>, kChildSlots> saving_ended_{};
  std::array<double, kChildSlots> solved_{};
  std::array<std::vector<std::uint32_t>, kChildSlots> required_;
  // Each path's drawn rates, where they are kept (see first_pass).
  std::optional<KeptRates> kept_;
  std::vector<float> kept_rates_;
};

// The paths of a chunk in batches: each path's balances into the
// batch's rows first, then each fan chart cell's values of the batch
// into its sketch together (one sketch's counts at a time).
struct RiskRun::FirstPassPaths {
  using WholeChunks [[maybe_unused]] = void;
  FirstPassPaths(RiskRun& r, const FanLayout& l, std::vector<std::vector<float>>& s, bool searches)
      : run(&r), layout(&l), shortfalls(&s), search(searches),
        groups(searches ? kBatch / kLanes : 1, PathLanes<kLanes>(r.family_, *r.market_)) {}

  RiskRun* run;
  const FanLayout* layout;
  std::vector<std::vector<float>>* shortfalls;
  bool search;
  // The batch's paths kLanes at a time, each group in its lanes (kept
  // for the batch's deposit searches), and the group at hand.
  std::vector<PathLanes<kLanes>> groups;
  PathLanes<kLanes>* group = nullptr;
  // The batch's fan cells path by path: path j's cell k at
  // rows[j * stride + k] (stride: the cells rounded up to a multiple of
  // four), so that each path writes its cells one after another.
  std::size_t stride = 0;
  std::vector<float> rows;
  // Four cells of the batch turned into four rows of the batch's paths
  // (cell i's path j at tile[i * kBatch + j]), which the sketches take.
  std::vector<float> tile;
  // Four paths' family balances of each plan year (four_cells).
  FourFamilyBalances sums;
  // Each child's scale of its searches' first candidates (packed_searches).
  std::array<double, kChildSlots> scale = every_child_scale();

  void operator()(std::uint64_t first, std::uint64_t end, Counts& counts, NoSums&) {
    stride = (static_cast<std::size_t>(layout->cells) + 3) / 4 * 4;
    rows.resize(stride * kBatch);
    tile.resize(4 * kBatch);
    for (std::uint64_t batch = first; batch < end; batch += kBatch) {
      const std::uint64_t n = std::min(kBatch, end - batch);
      // kLanes paths at a time, in path order.
      for (std::uint64_t j = 0; j < n; j += kLanes) {
        const int count = static_cast<int>(std::min<std::uint64_t>(kLanes, n - j));
        std::uint64_t paths[kLanes];
        for (int k = 0; k < count; ++k) paths[k] = batch + j + static_cast<std::uint64_t>(k);
        // (Without the searches one group's lanes serve the whole
        // batch: fewer buffers to keep in the caches.)
        group = &groups[search ? static_cast<std::size_t>(j / kLanes) : 0];
        run_children(batch, j, paths, count, counts);
        PathLanes<kLanes>& lanes = *group;
        // The fan cells four paths at a time, the rest one by one; then
        // each path's other figures in path order.
        int k = 0;
        for (; k + 4 <= count; k += 4) four_cells(k, row_of(j + static_cast<std::uint64_t>(k)));
        for (; k < count; ++k) cells_of(lanes.lane(k), row_of(j + static_cast<std::uint64_t>(k)));
        for (k = 0; k < count; ++k) path(lanes.lane(k), paths[k], counts);
      }
      sketch_cells(counts, static_cast<std::size_t>(n));
      if (search) batch_searches(batch, static_cast<int>(n), counts);
    }
  }

  // Every child of the group's paths (the batch's j to j + count - 1) at
  // the plan's deposits, their drawn rates kept where they are. A path
  // that fails is named as it would be alone: the searches of the batch's
  // paths before the group come first in path order, then the group's
  // paths one by one until the first that fails.
  void run_children(std::uint64_t batch, std::uint64_t j, const std::uint64_t* paths, int count, Counts& counts) {
    PathLanes<kLanes>& lanes = *group;
    try {
      lanes.start(paths, count);
      if (run->kept_) {
        for (int k = 0; k < count; ++k) {
          run->kept_->keep(lanes.lane(k).drawn(), run->kept_rates_.data() + paths[k] * run->kept_->per_path());
        }
      }
      for (int c = 1; c <= run->family_.number_of_children; ++c) lanes.run_child(c);
    } catch (const RunError&) {
      if (search) searches_one_by_one(batch, static_cast<int>(j), counts);
      PathRunner& alone = lanes.lane(0);
      for (int k = 0; k < count; ++k) {
        alone.start(paths[k]);
        for (int c = 1; c <= run->family_.number_of_children; ++c) alone.run_child(c, ExtraDeposit{});
      }
      throw;
    }
  }

  // The cells of the batch's path j.
  float* row_of(std::uint64_t j) { return rows.data() + static_cast<std::size_t>(j) * stride; }

  // The fan cells of the paths of lanes k to k + 3, whose rows start at
  // `row` (one stride apart): the same values and sums as cells_of for
  // each, four paths at a time (risklanes/fan_rows.h).
  void four_cells(int k, float* row) {
    const PathFamily& family = run->family_;
    float* rows_of[4] = {row, row + stride, row + 2 * stride, row + 3 * stride};
    sums.clear(family.years);
    for (int c = 1; c <= family.number_of_children; ++c) {
      const auto i = static_cast<std::size_t>(c);
      const int last = family.child[i].last;
      if (last < 1) continue;
      const float* balance[4];
      float remaining[4];
      for (int q = 0; q < 4; ++q) {
        const PathOutcome& out = group->lane(k + q).outcome(c);
        balance[q] = out.fund_ending_balance.data();
        remaining[q] = out.remaining_fund_ending_balance;
      }
      four_child_cells(balance, remaining, last, rows_of, layout->first[i] - 1, sums);
    }
    four_family_cells(sums, family.years, rows_of, layout->family_first - 1);
  }

  // The fan cells of one path, at `row`: each child's fund ending
  // balances, and the family's, each year's the sum in double of its
  // children's balances in child order, added to 0 (in the last year of
  // a child what remains after its rollover).
  void cells_of(const PathRunner& runner, float* row) {
    const PathFamily& family = run->family_;
    std::array<double, kPlanYearSlots> family_balance{};
    for (int c = 1; c <= family.number_of_children; ++c) {
      const auto i = static_cast<std::size_t>(c);
      const PathOutcome& out = runner.outcome(c);
      const int last = family.child[i].last;
      const int cell = layout->first[i] - 1;  // plan year y at cell + y
      for (int y = 1; y < last; ++y) {
        const float balance = out.fund_ending_balance[static_cast<std::size_t>(y)];
        row[static_cast<std::size_t>(cell + y)] = balance;
        family_balance[static_cast<std::size_t>(y)] += balance;
      }
      if (last >= 1) {
        const auto y = static_cast<std::size_t>(last);
        row[static_cast<std::size_t>(cell + last)] = out.fund_ending_balance[y];
        family_balance[y] += out.remaining_fund_ending_balance;
      }
    }
    const int cell = layout->family_first - 1;
    for (int y = 1; y <= family.years; ++y) {
      row[static_cast<std::size_t>(cell + y)] = static_cast<float>(family_balance[static_cast<std::size_t>(y)]);
    }
  }

  // Each fan cell's values of the batch's n paths into its sketch and
  // its least and largest: four cells at a time turned from the paths'
  // rows into the tile (four paths at a time; the values of paths from
  // n on are not counted).
  void sketch_cells(Counts& counts, std::size_t n) {
    const auto cells = static_cast<std::size_t>(layout->cells);
    for (std::size_t k = 0; k < cells; k += 4) {
      cells_into_tile(rows.data(), stride, k, n, tile.data(), kBatch);
      for (std::size_t i = 0; i < 4 && k + i < cells; ++i) {
        const float* values = tile.data() + i * kBatch;
        counts.fan[k + i].add(values, n);
        counts.fan_range[k + i].add(values, n);
      }
    }
  }

  // The figures of a path whose children have run, but its fan rows.
  void path(PathRunner& runner, std::uint64_t path, Counts& counts) {
    const PathFamily& family = run->family_;
    double family_shortfall = 0;
    bool family_paid = true;
    for (int c = 1; c <= family.number_of_children; ++c) {
      const auto i = static_cast<std::size_t>(c);
      const PathOutcome& out = runner.outcome(c);
      const float shortfall = out.negative_balance_total == 0 ? 0.0f : -out.negative_balance_total;
      family_shortfall += shortfall;
      family_paid = family_paid && out.paid_in_full;
      counts.paid[i].add(out.paid_in_full);
      if (shortfalls->empty()) {
        counts.shortfall[i].add(shortfall);
      } else {
        (*shortfalls)[i][path] = shortfall;
      }
    }
    counts.paid[0].add(family_paid);
    if (shortfalls->empty()) {
      counts.shortfall[0].add(family_shortfall);
    } else {
      (*shortfalls)[0][path] = static_cast<float>(family_shortfall);
    }
  }

  // The runner of the batch's path p.
  PathRunner& runner_of(int p) {
    return groups[static_cast<std::size_t>(p / kLanes)].lane(p % kLanes);
  }
  // Whether child c's required deposit is solved in the first pass.
  bool solved_at_once(int c) const { return chain_place(run->family_, c) == 1; }
  // Child c's run without an extra deposit on the batch's path p: paid
  // in full or not, and its margin (search_margin).
  void without(int p, int c, bool& paid, float& margin) {
    const PathOutcome& out = runner_of(p).outcome(c);
    paid = out.paid_in_full;
    margin = search_margin(paid, lowest_balance(out, runner_of(p).costs(c), run->family_.child[static_cast<std::size_t>(c)].last),
                           out.negative_balance_total);
  }

  // The required deposits of the batch's n paths for the children that
  // receive no rollover (solved at once): each child's searches kLanes
  // at a time side by side, a lane whose search is done taking the
  // next path's; where the lanes cannot run them so, each path's
  // searches in path order.
  void batch_searches(std::uint64_t batch, int n, Counts& counts) {
    const PathFamily& family = run->family_;
    std::array<std::array<std::uint32_t, kBatch>, kChildSlots> answers{};
    bool side_by_side = true;
    for (int c = 1; c <= family.number_of_children && side_by_side; ++c) {
      if (!solved_at_once(c)) continue;
      try {
        side_by_side = packed_searches(c, n, answers[static_cast<std::size_t>(c)].data());
      } catch (const RunError&) {
        side_by_side = false;  // named again by the path's own search
      }
    }
    if (!side_by_side) {
      searches_one_by_one(batch, n, counts);
      return;
    }
    for (int p = 0; p < n; ++p) {
      for (int c = 1; c <= family.number_of_children; ++c) {
        if (solved_at_once(c)) {
          run->keep_required(c, batch + static_cast<std::uint64_t>(p), answers[static_cast<std::size_t>(c)][static_cast<std::size_t>(p)], counts);
        }
      }
    }
  }

  // The searches of the batch's paths 0 to n - 1, path by path.
  void searches_one_by_one(std::uint64_t batch, int n, Counts& counts) {
    for (int p = 0; p < n; ++p) {
      for (int c = 1; c <= run->family_.number_of_children; ++c) {
        if (!solved_at_once(c)) continue;
        bool paid = false;
        float margin = 0;
        without(p, c, paid, margin);
        run->keep_required(c, batch + static_cast<std::uint64_t>(p),
                           DepositSearch::required(runner_of(p), c, run->extra_of(c, 0), paid, margin), counts);
      }
    }
  }

  bool packed_searches(int c, int n, std::uint32_t* answers) {
    std::array<bool, kBatch> paid{};
    std::array<float, kBatch> margin{};
    for (int p = 0; p < n; ++p) without(p, c, paid[static_cast<std::size_t>(p)], margin[static_cast<std::size_t>(p)]);
    return risk::packed_searches(groups, n, c, run->extra_of(c, 0), paid.data(), margin.data(), answers,
                                 scale[static_cast<std::size_t>(c)]);
  }
};

void RiskRun::first_pass() {
  const FanLayout layout(family_);
  std::vector<std::vector<float>> shortfalls;
  if (report_.exact_percentiles) {
    shortfalls.assign(static_cast<std::size_t>(n_ + 1), std::vector<float>(settings_.paths));
  }
  const bool search = settings_.solve_deposits && n_ > 0;
  if (search) {
    keep_required_of(1);
    keep_rates_for_later_passes();
  }
  const auto totals = run_path_chunks(settings_.paths, driver(), first_pass_zero(layout), NoSums{},
                                      FirstPassPaths(*this, layout, shortfalls, search));
  state_first_pass_figures(totals.exact, layout, shortfalls);
  if (search) settle_required_of(1, totals.exact);
}

}  // namespace

RiskReport run_risk(const Plan& plan, const CalendarDate& today, const RiskSettings& settings) {
  return RiskRun(plan, today, settings).run();
}

}  // namespace zor::risk
