/*
 * Turns a family's plan and the market assumptions into yearly account returns and cost-inflation
 * rates for a numbered path. The constructor does the work that all paths share: it checks the
 * input, collects the distinct rates of each plan year, bounds their size and, in lognormal mode,
 * lays them out flat and in groups of four. A draw then opens a random stream from the seed and
 * the path number and writes the distinct rates into one flat array, which fill spreads over the
 * children's schedules by slot number. Drawing changes no member, so a path's rates do not depend
 * on which paths were drawn before.
 */
#include "risk/market_paths.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "base/stored_numbers.h"
#include "risk/random_stream.h"
#include "risklanes/draw_lanes.h"
#include "risklanes/portable_math.h"

namespace zor::risk {

namespace {

std::string child_text(int c) { return "child " + std::to_string(c); }

// sigma and mu of ln(1 + r) for a mean m and a standard deviation s (both
// fractions): sigma^2 = ln(1 + s^2 / (1 + m)^2), mu = ln(1 + m) - sigma^2 / 2.
void set_log_moments(ReturnLaw& law, double m, double s) {
  // Needs m above -1, or the logarithm and the division fail. With m = 0.06 and s = 0.12 the
  // variance is ln(1 + 0.0144 / 1.1236) = 0.01274, so sigma is about 0.1128 and mu about 0.0583 -
  // 0.0064 = 0.0519.
  const double variance = portable_log(1.0 + (s * s) / ((1.0 + m) * (1.0 + m)));
  law.sigma = std::sqrt(variance);
  law.mu = portable_log(1.0 + m) - variance / 2;
}

}  // namespace

// Plan, settings and data are copied into members, so the caller's objects may go away afterwards.
// The steps build on one another: the checks come first, then the slots and channels per year,
// then the bound over those slots, and last the flat copies, which hold positions in the finished
// lists.
MarketPaths::MarketPaths(const FamilyMarketPlan& plan, const MarketSettings& settings, const MarketData& data)
    : plan_(plan), settings_(settings), data_(data), cholesky_(cholesky_factor(data.assumptions.correlation)) {
  const int n = plan_.number_of_children;
  if (n < 0 || n > kChildSlots - 1) throw std::invalid_argument("a plan has 0 to 7 children");
  if (settings_.mode == MarketMode::historical) {
    if (settings_.block_years < 1) throw std::invalid_argument("the block length must be 1 year or more");
    if (data_.history.empty()) throw std::invalid_argument("historical mode needs the yearly history");
  }
  // Kept for the check per child below: the lowest inflation of the history gives the most
  // negative deviation that a historical draw can add to a plan's rate.
  double lowest_inflation = 0;
  if (!data_.history.empty()) {
    double sum = 0;
    lowest_inflation = data_.history.front().inflation;
    for (const HistoricalYear& year : data_.history) {
      sum += year.inflation;
      lowest_inflation = std::min(lowest_inflation, year.inflation);
    }
    history_inflation_mean_ = sum / static_cast<double>(data_.history.size());
  }

  const auto& assets = data_.capital_markets.assets(settings_.capital_market_set);
  channels_.assign(kPlanYearSlots, {});
  slots_.assign(kPlanYearSlots, {});
  laws_.assign(kChildSlots, std::vector<std::array<ReturnLaw, 2>>(kPlanYearSlots));
  inflation_laws_.assign(kChildSlots, ReturnLaw{});
  years_ = 0;
  for (int c = 1; c <= n; ++c) {
    const ChildMarketPlan& child = plan_.child[c];
    const std::string who = child_text(c);
    // Written as a negated comparison so that a NaN rate is refused too; a plain test for -100 or
    // less would let it through.
    if (!(child.parental_growth_rate > -100.0f) || !(child.student_growth_rate > -100.0f)) {
      throw std::invalid_argument(who + ": a growth rate must be above -100 %");
    }
    if (!(child.inflation_rate > -1.0f)) throw std::invalid_argument(who + ": cost inflation must be above -100 %");
    if (child.last_plan_year < 0 || child.last_plan_year > kLastPlanYear) {
      throw std::invalid_argument(who + ": the last plan year must be 0 to 51");
    }
    check_glide_path(child.parental_mix, who + ", parental account");
    check_glide_path(child.student_mix, who + ", student account");
    // Historical cost inflation is the plan's fraction plus the year's deviation from the mean in
    // percent, hence the division by 100. A plan rate of 0.03 with a mean of 3 and a lowest year
    // of -10 gives 0.03 - 0.13 = -0.10, which passes.
    if (settings_.mode == MarketMode::historical &&
        !(child.inflation_rate + (lowest_inflation - history_inflation_mean_) / 100 > -1)) {
      throw std::invalid_argument(who + ": cost inflation would fall to -100 % or less in a year of the history");
    }
    // The family is drawn up to its longest child; a child with an earlier last year simply has no
    // slots in the years after it.
    years_ = std::max(years_, child.last_plan_year);

    // Filled for all plan years, not just the drawn ones, because fill copies year 0 and the years
    // after a child's last one from here.
    for (int y = 0; y < kPlanYearSlots; ++y) {
      plan_rates_.child[c].parental_growth_rate[y] = child.parental_growth_rate;
      plan_rates_.child[c].student_growth_rate[y] = child.student_growth_rate;
      plan_rates_.child[c].inflation_rate[y] = child.inflation_rate;
    }

    // Cost inflation: one law per child, on the family-wide shock.
    ReturnLaw& inflation = inflation_laws_[c];
    inflation.mean_percent = static_cast<double>(child.inflation_rate) * 100;
    inflation.volatility_percent = data_.assumptions.cost_inflation_volatility_percent;
    set_log_moments(inflation, child.inflation_rate, inflation.volatility_percent / 100);
    Channel inflation_channel;
    // The cost-inflation row of the lower triangular factor can have weight on all four normals,
    // which is what ties this shock to the asset classes. Scaling by sigma puts the shock straight
    // into the exponent.
    for (int j = 0; j < kFactors; ++j) inflation_channel.a[j] = inflation.sigma * cholesky_[kCostInflation][j];
    inflation_channel.half_variance = inflation.sigma * inflation.sigma / 2;

    const bool lognormal = settings_.mode == MarketMode::lognormal;
    for (int y = 1; y <= child.last_plan_year; ++y) {
      for (const Account account : {Account::parental, Account::student}) {
        const bool parental = account == Account::parental;
        const AssetMix mix =
            mix_in_year(parental ? child.parental_mix : child.student_mix, y, child.first_school_year);
        ReturnLaw& law = laws_[c][y][parental ? 0 : 1];
        law.mix = mix;
        const auto shares = mix.shares();
        // Sums over all ordered pairs, so a cross term counts twice. Shares 0.6 and 0.4 with
        // volatilities of 15 % and 5 % and a correlation of 0.2 give 0.0081 + 0.0004 + 0.00072 =
        // 0.00922, a volatility of about 9.6 %.
        double variance = 0;
        double market_mean = 0;
        for (int j = 0; j < kAssetClasses; ++j) {
          market_mean += shares[j] * assets[j].expected_return_percent;
          for (int k = 0; k < kAssetClasses; ++k) {
            variance += shares[j] * shares[k] * (assets[j].volatility_percent / 100) *
                        (assets[k].volatility_percent / 100) * data_.assumptions.correlation[j][k];
          }
        }
        law.volatility_percent = std::sqrt(variance) * 100;
        law.mean_percent = settings_.mean_source == MeanSource::plan
                               ? static_cast<double>(parental ? child.parental_growth_rate : child.student_growth_rate)
                               : market_mean;
        set_log_moments(law, law.mean_percent / 100, law.volatility_percent / 100);
        // Only the fields that the mode uses are set; the others keep their defaults, so that they
        // cannot make two equal rates look different when add_slot compares them.
        Slot slot;
        if (lognormal) {
          slot.channel = add_channel(y, account_channel(law, mix));
          slot.mean = law.mean_percent;
        } else {
          slot.shares = shares;
        }
        (parental ? child_slots_[c].parental : child_slots_[c].student)[y] =
            static_cast<std::uint8_t>(add_slot(y, slot));
      }
      Slot slot;
      slot.inflation = true;
      slot.mean = child.inflation_rate;
      // The channel must be added before the slot, since its number is part of what add_slot
      // compares.
      if (lognormal) slot.channel = add_channel(y, inflation_channel);
      child_slots_[c].inflation[y] = static_cast<std::uint8_t>(add_slot(y, slot));
    }
  }
  // The bound of the rates: of a lognormal slot m + (one + m)(e - 1) with
  // e = exp(x), |x| <= 15 sum |a_j| + half variance; of a historical one the
  // largest magnitude of the history's returns, or the plan's cost inflation
  // and the largest deviation of the history's.
  double history_largest = 0;
  // A fraction, like the cost-inflation rates it bounds, while history_largest stays in percent
  // like the account returns.
  double deviation_largest = 0;
  for (const HistoricalYear& year : data_.history) {
    history_largest = std::max({history_largest, std::fabs(year.stocks), std::fabs(year.bonds), std::fabs(year.bills)});
    deviation_largest = std::max(deviation_largest, std::fabs(year.inflation - history_inflation_mean_) / 100);
  }
  for (int y = 1; y <= years_; ++y) {
    for (const Slot& slot : slots_[y]) {
      double bound = 0;
      if (settings_.mode == MarketMode::lognormal) {
        const Channel& channel = channels_[y][static_cast<std::size_t>(slot.channel)];
        double x = channel.half_variance;
        for (const double a : channel.a) x += 15 * std::fabs(a);
        const double one = slot.inflation ? 1.0 : 100.0;
        // The factor e lies between 0 and exp(x), so |e - 1| is at most the larger of 1 and
        // exp(x). With a mean of 6 and x = 1.7 the bound is 6 + 106 * 5.47, about 586. Should exp
        // overflow to infinity, the bound fails the test below and draws keep the checked store.
        bound = std::fabs(slot.mean) + std::fabs(one + slot.mean) * std::max(1.0, std::exp(x));
      } else {
        bound = slot.inflation ? std::fabs(slot.mean) + deviation_largest : history_largest;
      }
      largest_rate_ = std::max(largest_rate_, bound);
    }
  }
  // Far inside the single range, whatever the rounding of the bound: no
  // rate can overflow its single, so a draw stores it without the check.
  rates_fit_single_ = largest_rate_ < 0x1p100;
  // draw_historical reads the slots year by year and needs none of the flat copies.
  if (settings_.mode != MarketMode::lognormal) return;
  std::vector<int> first_exp(kPlanYearSlots, 0);
  for (int y = 1; y <= years_; ++y) {
    // Channel numbers start again at 0 in each year; adding the count of all earlier channels
    // makes them positions in the flat list. If year 1 has 3 channels, channel 1 of year 2 becomes
    // exp 4.
    first_exp[y] = static_cast<int>(flat_channels_.size());
    for (const Channel& channel : channels_[y]) flat_channels_.push_back(FlatChannel{channel.a, channel.half_variance, y});
    for (std::size_t s = 0; s < slots_[y].size(); ++s) {
      const Slot& slot = slots_[y][s];
      const double one = slot.inflation ? 1.0 : 100.0;
      flat_slots_.push_back(FlatSlot{y * kMaxSlots + static_cast<int>(s), first_exp[y] + slot.channel,
                                     one + slot.mean, slot.mean});
    }
  }
  for (std::size_t k = 0; k < flat_channels_.size(); k += 4) {
    ChannelGroup group;
    for (std::size_t lane = 0; lane < 4; ++lane) {
      // The index is held at the last channel so that filler lanes read inside the list and carry
      // a valid year. Ten channels make three groups, the last with two filler lanes whose zero
      // weights give an exponent of 0.
      const FlatChannel& channel = flat_channels_[std::min(k + lane, flat_channels_.size() - 1)];
      const bool real = k + lane < flat_channels_.size();
      for (int j = 0; j < kFactors; ++j) group.a[j][lane] = real ? channel.a[j] : 0.0;
      group.half_variance[lane] = real ? channel.half_variance : 0.0;
      group.year[lane] = channel.year;
    }
    channel_groups_.push_back(group);
  }
  // Whole groups only, without filler lanes, because a lane here names a place in the values to
  // write to. Ten slots give two groups, and slots 8 and 9 are left to the loop in draw_lognormal.
  for (std::size_t k = 0; k + 4 <= flat_slots_.size(); k += 4) {
    SlotGroup group;
    for (std::size_t lane = 0; lane < 4; ++lane) {
      const FlatSlot& slot = flat_slots_[k + lane];
      group.value[lane] = slot.value;
      group.exp[lane] = slot.exp;
      group.scale[lane] = slot.scale;
      group.mean[lane] = slot.mean;
    }
    slot_groups_.push_back(group);
  }
}

// Expresses the account's own shock as weights on the year's independent normals, so that a draw
// needs one weighted sum and one exp per channel, however many asset classes the mix holds.
MarketPaths::Channel MarketPaths::account_channel(const ReturnLaw& law, const AssetMix& mix) const {
  Channel channel;
  const double s = law.volatility_percent / 100;
  // The early return also avoids dividing by zero in the weights below.
  if (s == 0) return channel;  // no volatility: exp(0) = 1 in every path
  const auto& assets = data_.capital_markets.assets(settings_.capital_market_set);
  const auto shares = mix.shares();
  // Z = sum_k c_k z_k with c_k = w_k s_k / s (variance 1) and z = L n.
  for (int k = 0; k < kAssetClasses; ++k) {
    // With 0.6 at 15 %, 0.4 at 5 % and s = 9.602 % the weights are about 0.937 and 0.208; at a
    // correlation of 0.2 their combined variance is 1. The inner loop stops at k because the
    // factor is lower triangular, so the cost-inflation normal keeps weight 0 in an account.
    const double weight = shares[k] * (assets[k].volatility_percent / 100) / s;
    for (int j = 0; j <= k; ++j) channel.a[j] += weight * cholesky_[k][j];
  }
  // The squares of the weights now add up to sigma squared, and half of that, subtracted in the
  // exponent, is what brings the mean of exp(x) to 1.
  for (double& a : channel.a) a *= law.sigma;
  channel.half_variance = law.sigma * law.sigma / 2;
  return channel;
}

// Returns the position of an equal slot or appends a new one. Entries are never moved or removed,
// so numbers already handed out stay valid. Equality is exact: children share a rate only if all
// its fields match. A year gets at most three slots per child, 21 in all, so the number fits the
// byte it is stored in.
int MarketPaths::add_slot(int y, const Slot& slot) {
  std::vector<Slot>& year = slots_[y];
  const auto same = std::find(year.begin(), year.end(), slot);
  if (same != year.end()) return static_cast<int>(same - year.begin());
  year.push_back(slot);
  return static_cast<int>(year.size() - 1);
}

int MarketPaths::add_channel(int y, const Channel& channel) {
  std::vector<Channel>& year = channels_[y];
  const auto same = std::find(year.begin(), year.end(), channel);
  if (same != year.end()) return static_cast<int>(same - year.begin());
  year.push_back(channel);
  return static_cast<int>(year.size() - 1);
}

ReturnLaw MarketPaths::law(int c, int y, Account account) const {
  // The child number is tested first, so that its last plan year is read only for a valid index.
  // Years after the last one are refused because their laws were never filled in.
  if (c < 1 || c > plan_.number_of_children || y < 1 || y > plan_.child[c].last_plan_year) {
    throw std::out_of_range("no drawn year " + std::to_string(y) + " of " + child_text(c));
  }
  return laws_[c][y][account == Account::parental ? 0 : 1];
}

ReturnLaw MarketPaths::cost_inflation_law(int c) const {
  if (c < 1 || c > plan_.number_of_children) throw std::out_of_range("no " + child_text(c));
  return inflation_laws_[c];
}

void MarketPaths::draw(std::uint64_t path, SlotValues& values) const { draw_in(path, values, processor_form()); }

void MarketPaths::draw(std::uint64_t path, SlotValues& values, VectorForm form) const {
  require_form(form);
  draw_in(path, values, form);
}

// The form matters in lognormal mode only; the historical draw has a single way of computing.
void MarketPaths::draw_in(std::uint64_t path, SlotValues& values, VectorForm form) const {
  if (settings_.mode == MarketMode::lognormal) {
    draw_lognormal(path, values, form);
  } else {
    draw_historical(path, values);
  }
}

// The local values are not cleared first. That is sound because the slot numbers read here, for
// years up to the child's last one, belong to slots that the draw writes.
void MarketPaths::fill(std::uint64_t path, RateSchedule& schedule) const {
  SlotValues values;
  draw(path, values);
  for (int c = 1; c <= plan_.number_of_children; ++c) {
    ChildRates& rates = schedule.child[c];
    const ChildRates& constant = plan_rates_.child[c];
    const int last = plan_.child[c].last_plan_year;
    const ChildSlots& slots = child_slots_[c];
    for (int y = 1; y <= last; ++y) {
      const float* year = &values[static_cast<std::size_t>(y * kMaxSlots)];
      rates.parental_growth_rate[y] = year[slots.parental[y]];
      rates.student_growth_rate[y] = year[slots.student[y]];
      rates.inflation_rate[y] = year[slots.inflation[y]];
    }
    // Plan year 0 and the years not drawn: the plan's rates.
    rates.parental_growth_rate[0] = constant.parental_growth_rate[0];
    rates.student_growth_rate[0] = constant.student_growth_rate[0];
    rates.inflation_rate[0] = constant.inflation_rate[0];
    // Copies the entries after the child's last year. With a last year of 51 nothing is left to
    // copy; with 0 the loop above does not run and the whole schedule is the plan's.
    const auto tail = [last](const YearRates& from, YearRates& to) {
      std::copy(from.begin() + last + 1, from.end(), to.begin() + last + 1);
    };
    tail(constant.parental_growth_rate, rates.parental_growth_rate);
    tail(constant.student_growth_rate, rates.student_growth_rate);
    tail(constant.inflation_rate, rates.inflation_rate);
  }
}

static_assert(kFactors == 4, "the AVX2 form takes a year's four normals as one vector");

void MarketPaths::draw_exps(std::uint64_t path, VectorForm form, Normals& normals, Exps& e) const {
  PathStream stream(settings_.seed, path);
  // Each year's four independent normals, always drawn in this order, so
  // that a year's draws do not depend on how many years or children a plan
  // has.
  static_assert(sizeof(Normals) == sizeof(double) * kFactors * kPlanYearSlots, "the years' normals lie one after another");
  // Starts at row 1, so row 0 is left unset; no channel refers to year 0. Eighteen drawn years
  // take 72 normals in one run across the rows.
  stream.normals(normals[1].data(), kFactors * years_);
  Exps x;
  draw_lanes::ChannelExps<FlatChannel, ChannelGroup, Normals> exps{
      flat_channels_.data(), flat_channels_.size(), channel_groups_.data(), channel_groups_.size(), normals,
      x.data(),              e.data()};
  run_in_form(form, exps);
}

std::vector<double> MarketPaths::factor_exps(std::uint64_t path, VectorForm form) const {
  // Checked before the mode, so an unavailable form is refused in historical mode as well, where
  // the result is otherwise empty.
  require_form(form);
  if (settings_.mode != MarketMode::lognormal) return {};
  Normals normals;
  Exps e;
  draw_exps(path, form, normals, e);
  return std::vector<double>(e.begin(), e.begin() + static_cast<std::ptrdiff_t>(flat_channels_.size()));
}

void MarketPaths::draw_lognormal(std::uint64_t path, SlotValues& values, VectorForm form) const {
  Normals normals;
  Exps e;
  draw_exps(path, form, normals, e);
  // 1 + r = (1 + m) e, written so that e = 1 gives m exactly.
  const auto rate = [&](const FlatSlot& slot) {
    // With a mean of 6 the scale is 106: e = 1.1 gives 6 + 10.6 = 16.6 %, and e near 0 approaches
    // -100 %.
    return slot.mean + slot.scale * (e[static_cast<std::size_t>(slot.exp)] - 1);
  };
  // Without the proven bound each rate goes through store_single, one by one, and the groups are
  // not used.
  if (!rates_fit_single_) {
    for (const FlatSlot& slot : flat_slots_) values[static_cast<std::size_t>(slot.value)] = store_single(rate(slot));
    return;
  }
  std::size_t first = 0;  // the first slot taken one by one
  draw_lanes::GroupRates<SlotGroup> grouped{slot_groups_.data(), slot_groups_.size(), e.data(), values.data(), first};
  run_in_form(form, grouped);
  // Takes the slots from first onwards, so first must equal the number of slots that the grouped
  // step has stored: 8 of 10 after two groups, 0 if it took none.
  for (std::size_t k = first; k < flat_slots_.size(); ++k) {
    values[static_cast<std::size_t>(flat_slots_[k].value)] = static_cast<float>(rate(flat_slots_[k]));
  }
}

void MarketPaths::draw_historical(std::uint64_t path, SlotValues& values) const {
  PathStream stream(settings_.seed, path);
  const std::uint64_t rows = data_.history.size();
  const int block = settings_.block_years;
  // Year y takes row (start + (y - 1) % block) % rows of its block's start:
  // the offset and the row counted along, without a division a year.
  std::uint64_t row = 0;
  // Starting at the full block length makes year 1 draw a block start like any later block.
  int offset = block;
  const auto store = [this](double rate) { return rates_fit_single_ ? static_cast<float>(rate) : store_single(rate); };
  for (int y = 1; y <= years_; ++y, ++offset, ++row) {
    // The block test comes before the wrap, since a new start replaces the row anyway. With 98
    // rows, blocks of 5 and a start at 96, the years take rows 96, 97, 0, 1 and 2.
    if (offset == block) {
      offset = 0;
      row = stream.below(rows);
    } else if (row == rows) {
      row = 0;
    }
    // All children and accounts take the same row, which keeps the returns and inflation of a
    // calendar year together.
    const HistoricalYear& year = data_.history[row];
    // In a year with 5 % inflation against a mean of 3 % the deviation is 0.02, so a plan rate of
    // 0.04 becomes 0.06.
    const double deviation = (year.inflation - history_inflation_mean_) / 100;
    const std::vector<Slot>& slots = slots_[y];
    for (std::size_t s = 0; s < slots.size(); ++s) {
      const Slot& slot = slots[s];
      const auto& w = slot.shares;
      values[static_cast<std::size_t>(y * kMaxSlots) + s] =
          slot.inflation ? store(slot.mean + deviation)
                         : store(w[kStocks] * year.stocks + w[kBonds] * year.bonds + w[kCash] * year.bills);
    }
  }
}

}  // namespace zor::risk
