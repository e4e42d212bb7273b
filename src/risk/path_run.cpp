// The lanes' vectors are passed only to functions that are always inlined
// (lane_numbers.h), so the compilers' note that a 32-byte vector is passed
// in other registers with AVX than without concerns no call here.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "risk/path_run.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "base/stored_numbers.h"
#include "model/choices.h"
#include "model/copy_run.h"
#include "model/model_errors.h"
#include "model/projection.h"
#include "risklanes/cost_pairs.h"
#include "risklanes/lane_years.h"

namespace zor::risk {

// Reduces a loaded plan to the inputs a path needs, then simulates the children's account years on
// drawn market paths, one path at a time or K side by side. For a child, the deposit tables are
// rebuilt first, then the costs are priced once per path, then the years run, and last the
// rollover leaves its transfer in the runner's state for the next child's deposits. Years run with
// unchecked stores while amounts stay below a limit and otherwise with checked ones. The lanes
// borrow the buffers of ordinary runners, so a lane can fall back to the one-path code at any
// point.
static_assert(MarketPaths::kMaxSlots == kRatesPerYear, "the lanes read a path's rates as the draws lay them out");

// Children are numbered from 1, in the plan as in the two mix arrays, so place 0 of each array is
// not read.
FamilyMarketPlan PathFamily::market_plan(const std::array<GlidePath, kChildSlots>& parental_mix,
                                         const std::array<GlidePath, kChildSlots>& student_mix) const {
  FamilyMarketPlan plan;
  plan.number_of_children = number_of_children;
  for (int c = 1; c <= number_of_children; ++c) {
    const PathChild& from = child[static_cast<std::size_t>(c)];
    ChildMarketPlan& to = plan.child[static_cast<std::size_t>(c)];
    to.parental_growth_rate = from.parental_growth_rate;
    to.student_growth_rate = from.student_growth_rate;
    to.inflation_rate = from.inflation_rate;
    to.first_school_year = from.school_start;
    to.last_plan_year = from.last;
    to.parental_mix = parental_mix[static_cast<std::size_t>(c)];
    to.student_mix = student_mix[static_cast<std::size_t>(c)];
  }
  return plan;
}

PathFamily path_family(const ChildPlanTables& loaded, char fall_spring) {
  PathFamily family;
  family.number_of_children = loaded.number_of_children;
  family.current_year = loaded.current_year;
  family.split = splits_school_years(fall_spring);
  // The preparation below works on this copy, so the caller's loaded tables stay as they were.
  const auto tables = std::make_unique<ChildPlanTables>(loaded);
  for (int c = 1; c <= loaded.number_of_children; ++c) {
    PathChild& to = family.child[static_cast<std::size_t>(c)];
    const ChildPlan& child = tables->child[static_cast<std::size_t>(c)];
    // The priced years and the school start are read before prepare_child, the other fields after
    // it. Since `child` is a reference into the copied tables, those later reads see what the
    // preparation changed; moving a line across the call can change its value.
    to.priced = priced_years(child, fall_spring);
    to.school_start = child.first_school_year;
    // The child as its report makes it ready for its simulation.
    prepare_child(*tables, c, fall_spring);
    to.last = last_simulated_plan_year(*tables, c, fall_spring);
    to.name = child.child_name;
    to.student_first = student_account_pays_first(child.first_withdrawal_account);
    to.hands_on = hands_on_to_next(*tables, c);
    to.student_starting_balance = child.student_starting_balance;
    to.inflation_rate = child.inflation_rate;
    to.parental_growth_rate = child.parental_growth_rate;
    to.student_growth_rate = child.student_growth_rate;
    to.last_calendar_year = child.calendar_year[static_cast<std::size_t>(to.last)];
    to.cost_at_present = child.cost_at_present;
    to.annual_deposit = child.annual_deposit;
    to.student_account_deposits = child.student_account_deposits;
    const ConstantInflationIndex index{1.0 + static_cast<double>(child.inflation_rate)};
    for (int k = -1; k <= kLastPlanYear; ++k) to.constant_index[static_cast<std::size_t>(k + 1)] = index(k);
    family.years = std::max<int>(family.years, to.last);
    // A NaN compares false with the limit, so a table holding one counts as out of range.
    const auto in_range = [](const YearTable& table) {
      return std::all_of(table.begin(), table.end(), [](float v) { return std::fabs(v) < kUncheckedLimit; });
    };
    // One flag serves the whole family: a single amount of one child at or above the limit sends
    // every child to the checked stores.
    family.amounts_in_range = family.amounts_in_range && in_range(to.cost_at_present) &&
                              in_range(to.annual_deposit) && in_range(to.student_account_deposits) &&
                              std::fabs(to.student_starting_balance) < kUncheckedLimit;
  }
  return family;
}

// Keeps references to the family and the market, so both must outlive the runner. It also settles,
// once for all paths, which children can share an inflation index.
PathRunner::PathRunner(const PathFamily& family, const MarketPaths& market)
    : family_(family), market_(market), rates_in_range_(market.largest_rate() < kUncheckedLimit) {
  for (int c = 1; c <= family.number_of_children; ++c) {
    const auto i = static_cast<std::size_t>(c);
    index_of_[i] = c;
    const PathChild& child = family.child[i];
    for (int d = 1; d < c; ++d) {
      const PathChild& other = family.child[static_cast<std::size_t>(d)];
      const auto& mine = market.slots(c).inflation;
      const auto& theirs = market.slots(d).inflation;
      // The last year must match because an index is filled only up to its owner's last year. The
      // slots are compared from year 1 to that year, and place 0 is left out as no rate is read
      // there.
      if (other.last == child.last && other.inflation_rate == child.inflation_rate &&
          std::equal(mine.begin() + 1, mine.begin() + child.last + 1, theirs.begin() + 1)) {
        // The search goes up from child 1, so the owner is the lowest-numbered child that matches.
        // If children 1, 2 and 3 all agree, index_of_ holds 1 for each and the index is computed
        // once per path.
        index_of_[i] = index_of_[static_cast<std::size_t>(d)];
        break;
      }
    }
  }
}

KeptRates::KeptRates(const MarketPaths& market, int children) {
  std::array<int, kPlanYearSlots> width{};  // the values kept of each year
  for (int c = 1; c <= children; ++c) {
    const MarketPaths::ChildSlots& slots = market.slots(c);
    for (int y = 1; y <= market.years(); ++y) {
      const auto j = static_cast<std::size_t>(y);
      // Slots count from 0, so the width is the highest slot in use plus one. With slots 0, 1 and
      // 3 used in a year the width is 4, and the unused slot 2 is kept too.
      width[j] = std::max<int>({width[j], slots.parental[j] + 1, slots.student[j] + 1, slots.inflation[j] + 1});
    }
  }
  for (int y = 1; y <= market.years(); ++y) {
    // A year's values start at y * kMaxSlots in SlotValues; a width of 4 in year 2 adds the places
    // 2 * kMaxSlots to 2 * kMaxSlots + 3.
    for (int k = 0; k < width[static_cast<std::size_t>(y)]; ++k) at_.push_back(static_cast<std::uint16_t>(y * MarketPaths::kMaxSlots + k));
  }
  per_path_ = at_.size();
}

// `to` must have room for per_path() floats.
void KeptRates::keep(const MarketPaths::SlotValues& values, float* to) const {
  for (std::size_t i = 0; i < per_path_; ++i) to[i] = values[at_[i]];
}

// Writes only the kept places; the others still hold what an earlier path left in them. The
// KeptRates must therefore cover every child that is run afterwards.
void KeptRates::restore(const float* from, MarketPaths::SlotValues& values) const {
  for (std::size_t i = 0; i < per_path_; ++i) values[at_[i]] = from[i];
}

void PathRunner::start(std::uint64_t path) {
  path_ = path;
  market_.draw(path, values_);
  state_ = SimulationState{};
  // Costs and indexes depend on the path's rates, so both sets of flags must be cleared with every
  // new path, or the costs of the path before would be used again. The deposit tables need no
  // clearing, as prepare_deposits refills them.
  costs_priced_.fill(false);
  index_set_.fill(false);
}

void PathRunner::start(std::uint64_t path, const KeptRates& kept, const float* from) {
  path_ = path;
  kept.restore(from, values_);
  state_ = SimulationState{};
  costs_priced_.fill(false);
  index_set_.fill(false);
}

void PathRunner::prepare_deposits(int c, const ExtraDeposit& extra) {
  const auto i = static_cast<std::size_t>(c);
  const PathChild& child = family_.child[i];
  YearTable& annual = annual_[i];
  // Refilled from the family's table at every call, so trying one extra deposit after another does
  // not add them up. The pending transfer has to come after this copy, which would overwrite it.
  annual = child.annual_deposit;
  student_deposits_[i] = child.student_account_deposits;
  if (extra.amount != 0) {
    // The years are cut to 1 to the child's last: from 0 to 30 with a last year of 22 gives years
    // 1 to 22. The default `to` of 0 gives no year at all.
    const int to = std::min<int>(extra.to, child.last);
    for (int y = std::max(extra.from, 1); y <= to; ++y) {
      // The sum is made in double and rounded to a single once.
      annual[static_cast<std::size_t>(y)] = store_single(static_cast<double>(child.annual_deposit[static_cast<std::size_t>(y)]) + extra.amount);
    }
  }
  // What the previous child's rollover handed on, as it goes into the
  // receiving child's deposits.
  if (state_.pending_parental.child == c) receive_transfer(state_.pending_parental, annual);
  if (state_.pending_student.child == c) receive_transfer(state_.pending_student, student_deposits_[i]);
}

void PathRunner::price_costs(int c, StoreSite& site) {
  const auto i = static_cast<std::size_t>(c);
  // Costs do not depend on deposits, so the deposit search can evaluate a child many times on one
  // path and price it only the first time.
  if (costs_priced_[i]) return;
  const PathChild& child = family_.child[i];
  const auto shared = static_cast<std::size_t>(index_of_[i]);
  PathInflationIndex& index = index_[shared];
  if (!index_set_[shared]) {
    // These are the owner's slots, not child c's; the constructor has checked that they agree for
    // every year used here.
    const MarketPaths::ChildSlots& slots = market_.slots(static_cast<int>(shared));
    index.always_product = product_index;
    index.set(
        [&](int k) {
          return values_[static_cast<std::size_t>(k * MarketPaths::kMaxSlots) + slots.inflation[static_cast<std::size_t>(k)]];
        },
        child.last, family_.child[shared]);
    index_set_[shared] = true;
  }
  // The table is not cleared between paths. The years written below follow from the family alone
  // and are the same on every path, so a year without a cost keeps its initial 0.
  YearTable& cost = costs_[i];
  const PricedYears& priced = child.priced;
  // Names the amount in the error if a store fails while pricing. It is set back to null only on
  // success, so that refuse still finds it after an exception.
  site.field = "the future costs";
  const int last_school_year = std::min<int>(priced.last_school_year, child.last);
  float largest = 0;
  const auto price = [&](int y, bool whole_first_year) {
    const float priced_cost =
        store_single(school_year_cost(child.cost_at_present, y, whole_first_year, family_.split, index));
    cost[static_cast<std::size_t>(y)] = priced_cost;
    largest = std::max(largest, std::fabs(priced_cost));
  };
  // Only plan year 1 may be a whole first year (the first school year is
  // 1 or later).
  int y = priced.first_school_year;
  if (y == 1 && y <= last_school_year) price(y++, priced.whole_first_year);
  // The pairs report how many years they priced, and the loop after them takes the rest. With
  // school years 1 to 5, year 1 is priced alone and y becomes 2; if 2 years are then done in
  // pairs, the loop prices years 4 and 5.
  const int paired = price_cost_pairs(child.cost_at_present, family_.split, y, last_school_year,
                                      [&index](int k) { return index.of(k); }, cost, largest);
  for (y += paired; y <= last_school_year; ++y) price(y, false);
  // A tail of 0 means there is none, and a tail after the last simulated year is not priced since
  // no year would pay it.
  if (priced.tail != 0 && priced.tail <= child.last) {
    const float tail = store_single(half_year_tail_cost(child.cost_at_present, priced.tail, index));
    cost[static_cast<std::size_t>(priced.tail)] = tail;
    largest = std::max(largest, std::fabs(tail));
  }
  site.field = nullptr;
  costs_priced_[i] = true;
  costs_in_range_[i] = largest < kUncheckedLimit;
}

// Needs the deposits and costs of child c to be ready. `Stores` chooses checked or unchecked
// stores and nothing else here, so both kinds of run read the same inputs.
template <class Stores, class Hooks>
FundingAccounts PathRunner::simulate(int c, Hooks& hooks, float& negative_balance_total, StoreSite& site) {
  const auto i = static_cast<std::size_t>(c);
  const PathChild& child = family_.child[i];
  const MarketPaths::ChildSlots& slots = market_.slots(c);
  const float* values = values_.data();
  const YearTable& annual = annual_[i];
  const YearTable& student_deposits = student_deposits_[i];
  const YearTable& cost = costs_[i];
  // The path's rates of the year, its deposits and its costs.
  const auto inputs_of = [&](std::int16_t y) {
    const auto j = static_cast<std::size_t>(y);
    // Rates lie year by year, kMaxSlots to a year: slot 1 of year 3 is values[3 * kMaxSlots + 1].
    // The slot a child reads can differ from year to year.
    const float* year = values + j * MarketPaths::kMaxSlots;
    return YearInputs{year[slots.parental[j]], year[slots.student[j]], annual[j], student_deposits[j], cost[j]};
  };
  FundingAccounts accounts{0, child.student_starting_balance};
  run_funding_years<Stores>(accounts, child.last, child.student_first, negative_balance_total, inputs_of, hooks, site);
  return accounts;
}

namespace {

// A run's hooks that also watch the balances against kUncheckedLimit.
template <class Hooks>
struct Watched : Hooks {
  explicit Watched(const Hooks& hooks) : Hooks(hooks) {}
  // Hides the year_ends of the hooks it wraps and passes the call on to it. Once in_range is false
  // it stays false, and a NaN balance clears it as well, since its comparison fails.
  void year_ends(std::int16_t y, const FundingAccounts& after, StoreSite& site) {
    // Both balances are 0 or above after the withdrawal (see RecordingLanes).
    in_range = in_range & (after.parental < kUncheckedLimit) & (after.student < kUncheckedLimit);
    Hooks::year_ends(y, after, site);
  }
  bool in_range = true;
};

}  // namespace

// Tries the fast run first and accepts it only if the balances stayed below the limit at the end
// of every year; otherwise the checked run decides the figures or throws.
template <class Hooks>
FundingAccounts PathRunner::simulate_years(int c, Hooks& hooks, float& negative_balance_total, StoreSite& site) {
  const auto i = static_cast<std::size_t>(c);
  // Must come before the test below, because pricing sets costs_in_range_ for this path.
  price_costs(c, site);
  // The deposits hold no more than the plan's, an extra deposit below
  // 2^32 and transfers of balances that were in range.
  if (family_.amounts_in_range && rates_in_range_ && costs_in_range_[i]) {
    Watched<Hooks> watched(hooks);
    // The fast run adds to its own total, so the checked run starts again from the caller's value
    // and no shortage is counted twice.
    float total = negative_balance_total;
    const FundingAccounts accounts = simulate<UncheckedStores>(c, watched, total, site);
    if (watched.in_range) {
      static_cast<Hooks&>(hooks) = static_cast<const Hooks&>(watched);
      negative_balance_total = total;
      return accounts;
    }
  }
  return simulate<CheckedStores>(c, hooks, negative_balance_total, site);
}

// refuse_child throws a RunError with the child and field in its text; it is caught here and
// thrown again with the path in front, as in "market path 17: ...". The second refuse_child is
// reached only when no field was set. A y of 0 leaves the year out, as for the future costs.
void PathRunner::refuse(const RunError& error, int c, const StoreSite& site, int y) const {
  const std::string& name = family_.child[static_cast<std::size_t>(c)].name;
  try {
    if (site.field) refuse_child(error, c, name, y > 0 ? field_of_year(site.field, y) : std::string(site.field));
    refuse_child(error, c, name, "");
  } catch (const RunError& named) {
    throw RunError("market path " + std::to_string(path_) + ": " + named.what());
  }
}

namespace {

// A path's child years as its figures need them: each year's fund ending
// balance and whether any year is short.
struct RecordingYears : FundingYearHooks {
  explicit RecordingYears(PathOutcome& outcome) : out(&outcome) {}
  // Remembered so that an error in the middle of the years can be reported with the year it
  // happened in.
  void year_starts(std::int16_t y) { year = y; }
  void year_grown(std::int16_t y, const YearInputs&, const AccountYear& a, StoreSite&) {
    out->fund_ending_balance[static_cast<std::size_t>(y)] = a.fund_ending_balance;
  }
  void year_short(std::int16_t, float) { out->paid_in_full = false; }
  PathOutcome* out;
  std::int16_t year = 0;
};

// The same for the deposit search: the lowest fund ending balance of the
// years that pay a cost (only those can be short while the deposits are 0
// or above; a year without one would give the search its balance, which
// rises with the deposit itself and says nothing of the shortages).
struct LowestYears : FundingYearHooks {
  void year_starts(std::int16_t y) { year = y; }
  void year_grown(std::int16_t, const YearInputs& in, const AccountYear& a, StoreSite&) {
    // With costs 0, 9000 and 9000 and balances 500, 4000 and 1200, the lowest is 1200; the 500
    // does not count.
    if (in.cost > 0) lowest = std::min(lowest, a.fund_ending_balance);
  }
  void year_short(std::int16_t, float) { short_year = true; }
  float lowest = std::numeric_limits<float>::infinity();
  bool short_year = false;
  std::int16_t year = 0;
};

}  // namespace

// The flag and the shortage total are reset first because the years only clear the one and add to
// the other.
const PathOutcome& PathRunner::run_child(int c, const ExtraDeposit& extra) {
  PathOutcome& out = outcome_[static_cast<std::size_t>(c)];
  out.paid_in_full = true;
  out.negative_balance_total = 0;
  RecordingYears hooks(out);
  StoreSite site;
  try {
    prepare_deposits(c, extra);
    const FundingAccounts accounts = simulate_years(c, hooks, out.negative_balance_total, site);
    // An error in the rollover is reported with the child's last plan year.
    hooks.year = family_.child[static_cast<std::size_t>(c)].last;
    end_child(c, accounts, site);
  } catch (const RunError& error) {
    refuse(error, c, site, hooks.year);
  }
  return out;
}

// Leaves costs_in_range_ set for this path, so it has to run before unchecked_in_range is asked.
// No year has started yet, hence the 0 given to refuse.
void PathRunner::begin_child(int c, const ExtraDeposit& extra) {
  StoreSite site;
  try {
    prepare_deposits(c, extra);
    price_costs(c, site);
  } catch (const RunError& error) {
    refuse(error, c, site, 0);
  }
}

bool PathRunner::unchecked_in_range(int c) const {
  return family_.amounts_in_range && rates_in_range_ && costs_in_range_[static_cast<std::size_t>(c)];
}

// Expects the fund ending balance of the last year to be in the outcome already. The rollover
// works from state_, so the final balances are put there first; what it leaves pending in state_
// is picked up by prepare_deposits of the receiving child.
void PathRunner::end_child(int c, const FundingAccounts& accounts, StoreSite& site) {
  const auto i = static_cast<std::size_t>(c);
  const PathChild& child = family_.child[i];
  PathOutcome& out = outcome_[i];
  state_.plan_year = child.last;
  state_.parental_balance = accounts.parental;
  state_.student_balance = accounts.student;
  TransferTables next;
  // The next child's tables are given only when this child hands on.
  if (child.hands_on) next = {&annual_[i + 1], &student_deposits_[i + 1]};
  rollover_transfers(state_, c, out.fund_ending_balance[static_cast<std::size_t>(child.last)],
                     {&annual_[i], &student_deposits_[i]}, next, child.last_calendar_year, quiet_, site);
  out.remaining_fund_ending_balance = state_.remaining_fund_ending_balance;
}

// The lanes' years run outside run_child, so an error of the rollover needs its path and child
// added here.
void PathRunner::end_lane(int c, const FundingAccounts& accounts) {
  StoreSite site;
  try {
    end_child(c, accounts, site);
  } catch (const RunError& error) {
    refuse(error, c, site, family_.child[static_cast<std::size_t>(c)].last);
  }
}

// ---------------------------------------------------------------------------

template <int K>
PathLanes<K>::PathLanes(const PathFamily& family, const MarketPaths& market) : form_(processor_form()) {
  lanes_.reserve(K);
  for (int k = 0; k < K; ++k) lanes_.emplace_back(family, market);
}

template <int K>
void PathLanes<K>::set_form(VectorForm form) {
  require_form(form);
  form_ = form;
}

template <int K>
void PathLanes<K>::start(const std::uint64_t* paths, int count) {
  // Lanes from `count` on still hold an older path; started_ keeps run_child from touching them.
  started_ = count;
  for (int k = 0; k < count; ++k) lanes_[static_cast<std::size_t>(k)].start(paths[k]);
}

template <int K>
void PathLanes<K>::start(const std::uint64_t* paths, int count, const KeptRates& kept, const float* from) {
  started_ = count;
  for (int k = 0; k < count; ++k) {
    // The offset goes by path number, not by lane: with 60 values per path, path 10 is read at
    // from + 600 whichever lane runs it.
    lanes_[static_cast<std::size_t>(k)].start(paths[k], kept, from + static_cast<std::size_t>(paths[k]) * kept.per_path());
  }
}

template <int K>
void PathLanes<K>::run_child(int c, const ExtraDeposit& extra) {
  const auto i = static_cast<std::size_t>(c);
  bool unchecked = started_ == K;
  if (unchecked) {
    for (PathRunner& lane : lanes_) {
      // Every lane is begun even after one has failed the test. The one-by-one runs below lose
      // nothing by that: they refill the deposits and find the costs already priced.
      lane.begin_child(c, extra);
      unchecked = unchecked && lane.unchecked_in_range(c);
    }
  }
  if (!unchecked) {
    for (int k = 0; k < started_; ++k) lanes_[static_cast<std::size_t>(k)].run_child(c, extra);
    return;
  }
  PathRunner* runners[K];
  for (int k = 0; k < K; ++k) runners[k] = &lanes_[static_cast<std::size_t>(k)];
  LaneYears<K> years = lane_years_of(runners, c);
  lane_years<RecordingLanes>(years, form_);
  for (int k = 0; k < K; ++k) {
    PathRunner& lane = lanes_[static_cast<std::size_t>(k)];
    // Only this lane is run again, and the other lanes keep their figures. Its pending transfers
    // are still in its state, since the vector years change only tables and the rollover has not
    // run yet.
    if (!years.in_range[k]) {
      lane.run_child(c, extra);  // again, with the checked stores
      continue;
    }
    PathOutcome& out = lane.outcome_[i];
    out.paid_in_full = !years.short_year[k];
    out.negative_balance_total = years.negative[k];
    // The yearly fund ending balances need no copying, as the lanes were given pointers to the
    // outcome's table. The rollover comes last because it reads the last of them.
    lane.end_lane(c, FundingAccounts{years.parental[k], years.student[k]});
  }
}

template <int K>
bool PathLanes<K>::shortfall_free(int c, const ExtraDeposit* extras, bool* paid, float* lowest, float* negative) {
  if (started_ != K) return false;
  PathRunner* runners[K];
  for (int k = 0; k < K; ++k) runners[k] = &lanes_[static_cast<std::size_t>(k)];
  return shortfall_free(runners, form_, c, extras, paid, lowest, negative);
}

template <int K>
bool PathLanes<K>::shortfall_free(PathRunner* const* runners, VectorForm form, int c, const ExtraDeposit* extras, bool* paid,
                                  float* lowest, float* negative) {
  for (int k = 0; k < K; ++k) {
    runners[k]->begin_child(c, extras[k]);
    // Some runners may have been begun by now; a later one-by-one call prepares their deposits
    // afresh.
    if (!runners[k]->unchecked_in_range(c)) return false;
  }
  LaneYears<K> years = lane_years_of(runners, c);
  lane_years<LowestLanes>(years, form);
  // All lanes are checked before any result is written, so on false the caller's arrays are
  // untouched.
  for (int k = 0; k < K; ++k) {
    if (!years.in_range[k]) return false;
  }
  for (int k = 0; k < K; ++k) {
    paid[k] = !years.short_year[k];
    lowest[k] = years.lowest[k];
    if (negative != nullptr) negative[k] = years.negative[k];
  }
  return true;
}

// The child's last year, account order and slots are taken from the first runner, which is right
// only when all K share one family and market. The result points into the runners' own buffers, so
// they must stay in place while it is used.
template <int K>
LaneYears<K> PathLanes<K>::lane_years_of(PathRunner* const* runners, int c) {
  const auto i = static_cast<std::size_t>(c);
  const PathChild& child = runners[0]->family_.child[i];
  LaneYears<K> years;
  years.last = child.last;
  years.student_first = child.student_first;
  const MarketPaths::ChildSlots& slots = runners[0]->market_.slots(c);
  years.parental_slot = slots.parental.data();
  years.student_slot = slots.student.data();
  for (int k = 0; k < K; ++k) {
    PathRunner& lane = *runners[k];
    years.values[k] = lane.values_.data();
    years.annual[k] = &lane.annual_[i];
    years.student_deposits[k] = &lane.student_deposits_[i];
    years.cost[k] = &lane.costs_[i];
    years.fund_ending_balance[k] = &lane.outcome_[i].fund_ending_balance;
    // The same opening balances as in PathRunner::simulate; the two must be changed together.
    years.parental[k] = 0;
    years.student[k] = child.student_starting_balance;
    years.negative[k] = 0;
  }
  return years;
}

// The member templates are defined in this source file, so other sources can link only the lane
// counts instantiated here; a new K needs its own line.
template class PathLanes<4>;
template class PathLanes<8>;

// Leaves out end_child, so state_ and its pending transfers stay unchanged and the next call with
// another extra deposit starts from the same point. The child's stored outcome is not touched
// either, and on an error `lowest` and `negative` are not written.
bool PathRunner::shortfall_free(int c, const ExtraDeposit& extra, float& lowest, float* negative) {
  LowestYears hooks;
  StoreSite site;
  float negative_balance_total = 0;
  try {
    prepare_deposits(c, extra);
    simulate_years(c, hooks, negative_balance_total, site);
  } catch (const RunError& error) {
    refuse(error, c, site, hooks.year);
  }
  lowest = hooks.lowest;
  if (negative != nullptr) *negative = negative_balance_total;
  return !hooks.short_year;
}

}  // namespace zor::risk
