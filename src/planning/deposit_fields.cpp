#include "planning/deposit_fields.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "input/input_files.h"
#include "input/plan.h"
#include "input/record_layout.h"

namespace zor::planning {

namespace {

constexpr int kWidth = funding_layout::kDepositWidth;
// The whole totals a field holds in plain digits.
constexpr double kLowestPlain = -9999;
constexpr double kLargestPlain = 99999;

// From here on a single holds no fraction.
constexpr double kFractionsAbsorbed = 8388608;  // 2^23

bool is_whole(double x) { return std::isfinite(x) && x == std::floor(x); }

// A round amount beyond plain digits that a field holds, and the totals
// (doubles) that are stored as its single: the encoder writes the round
// amount's text for every one of them.
struct RoundTotal {
  float stored = 0;
  double lowest = 0;
  double highest = 0;
};

// The doubles that round to the single `f` (to nearest, ties to the even
// neighbour, as every store does): the midpoints to its neighbours, each
// taken when it rounds to `f`.
RoundTotal round_total_of(float f) {
  RoundTotal out;
  out.stored = f;
  const double below = (static_cast<double>(std::nextafter(f, -std::numeric_limits<float>::infinity())) + f) / 2;
  const double above = (static_cast<double>(std::nextafter(f, std::numeric_limits<float>::infinity())) + f) / 2;
  out.lowest = static_cast<float>(below) == f ? below : std::nextafter(below, std::numeric_limits<double>::infinity());
  out.highest = static_cast<float>(above) == f ? above : std::nextafter(above, -std::numeric_limits<double>::infinity());
  return out;
}

// Every round amount from -999E6 to 999E6 beyond plain digits that the
// encoder writes in a field, ascending. The amounts are the values m x 10^e
// (m up to 999) whose text fits; each is asked of the encoder itself.
const std::vector<RoundTotal>& round_totals() {
  static const std::vector<RoundTotal> table = [] {
    std::vector<float> held;
    for (double unit = 1; unit <= 1e8; unit *= 10) {
      for (int m = 1; m <= 999; ++m) {
        const double v = m * unit;
        if (v > DepositFields::kLargestTotal) continue;
        for (const double total : {v, -v}) {
          if (total >= kLowestPlain && total <= kLargestPlain) continue;
          if (single_field_text(total, kWidth)) held.push_back(static_cast<float>(total));
        }
      }
    }
    std::sort(held.begin(), held.end());
    held.erase(std::unique(held.begin(), held.end()), held.end());
    std::vector<RoundTotal> out;
    out.reserve(held.size());
    for (const float f : held) {
      RoundTotal round = round_total_of(f);
      // The totals tried end at 999E6 each way, as written (not as stored).
      round.lowest = std::max(round.lowest, -DepositFields::kLargestTotal);
      round.highest = std::min(round.highest, DepositFields::kLargestTotal);
      out.push_back(round);
    }
    return out;
  }();
  return table;
}

// The whole deposit d from `d` (rounded up) whose total own + d, as the
// plan adds it, is stored as the round amount; nothing when none is.
std::optional<double> first_onto(const RoundTotal& round, double own, double d) {
  for (int k = 0; k < 2; ++k, d += 1) {
    const double total = own + d;
    if (total > round.highest) return std::nullopt;
    if (static_cast<float>(total) == round.stored) return d;
  }
  return std::nullopt;
}
std::optional<double> last_onto(const RoundTotal& round, double own, double d) {
  for (int k = 0; k < 2; ++k, d -= 1) {
    const double total = own + d;
    if (total < round.lowest) return std::nullopt;
    if (static_cast<float>(total) == round.stored) return d;
  }
  return std::nullopt;
}

}  // namespace

DepositFields::Year DepositFields::year_of(double own) {
  Year year;
  year.own = own;
  if (is_whole(own)) {
    year.plain_from = std::max(0.0, kLowestPlain - own);
    year.plain_to = kLargestPlain - own;
    return year;
  }
  // An own deposit with a fraction ("12.5"): its totals are in plain
  // digits while their whole part leaves room for the fraction's digits,
  // so the held ones are those nearest to 0 ("-99.5" ... "999.5"): one run
  // of deposits around the one that brings the total nearest to 0, found
  // by halving on each side.
  const auto held = [own](double d) { return single_field_text(own + d, kWidth).has_value(); };
  const double middle = std::max(0.0, std::round(-own));
  if (!held(middle)) return year;
  double low = middle, high = std::max(middle, std::floor(kLargestPlain - own)) + 1;  // held at low, not at high
  while (high - low > 1) {
    const double m = std::floor((low + high) / 2);
    (held(m) ? low : high) = m;
  }
  year.plain_to = low;
  low = -1, high = middle;  // not held at low (or below 0), held at high
  while (high - low > 1) {
    const double m = std::floor((low + high) / 2);
    (held(m) ? high : low) = m;
  }
  year.plain_from = high;
  return year;
}

DepositFields::DepositFields(std::vector<double> own) {
  for (const double d : own) years_.push_back(year_of(d));
  plain_end_ = std::numeric_limits<double>::infinity();
  for (const Year& year : years_) {
    if (year.plain_from > 0 || year.plain_from > year.plain_to) plain_end_ = -1;
    plain_end_ = std::min(plain_end_, year.plain_to);
  }
  if (years_.empty() || plain_end_ < 0) plain_end_ = -1;
}

std::optional<std::string> DepositFields::field_text(std::size_t i, double deposit) const {
  const double total = years_[i].own + deposit;
  // A whole total in plain digits is written as its digits: what the
  // encoder's shortest text gives for it (tested over the whole range),
  // without its search through the precisions.
  if (is_whole(total) && total >= kLowestPlain && total <= kLargestPlain) {
    return std::to_string(static_cast<long>(total));
  }
  if (std::fabs(total) > kLargestTotal) return std::nullopt;
  return single_field_text(total, kWidth);
}

bool DepositFields::write(std::string& funding, int c, int first_plan_year, double deposit) const {
  const std::size_t record = static_cast<std::size_t>(c - 1) * kFundingRecordLength;
  for (std::size_t i = 0; i < years_.size(); ++i) {
    const std::optional<std::string> text = field_text(i, deposit);
    if (!text) return false;
    const FieldSpan field = funding_layout::annual_deposit_field(first_plan_year + static_cast<int>(i));
    const std::size_t at = record + static_cast<std::size_t>(field.first - 1);
    const std::size_t blanks = static_cast<std::size_t>(field.width) - text->size();
    funding.replace(at, text->size(), *text);
    funding.replace(at + text->size(), blanks, blanks, ' ');
  }
  return true;
}

bool DepositFields::holds(double deposit) const {
  for (std::size_t i = 0; i < years_.size(); ++i) {
    if (!field_text(i, deposit)) return false;
  }
  return true;
}

std::optional<double> DepositFields::next_in_year(const Year& year, double x) {
  std::optional<double> best;
  if (year.plain_from <= year.plain_to && x <= year.plain_to) {
    if (x >= year.plain_from) return x;
    best = year.plain_from;
  }
  const std::vector<RoundTotal>& table = round_totals();
  // Below 2^23 a single's neighbours are 1 or less apart, so the totals
  // stored as a round amount are within half a unit of it: none of them is
  // an own deposit with a fraction plus a whole deposit.
  const double from = is_whole(year.own) ? year.own + x : std::max(year.own + x, kFractionsAbsorbed);
  auto it = std::lower_bound(table.begin(), table.end(), from,
                             [](const RoundTotal& r, double t) { return r.highest < t; });
  for (; it != table.end(); ++it) {
    const double d = std::max(x, std::ceil(it->lowest - year.own));
    if (best && d > *best) break;
    if (const std::optional<double> onto = first_onto(*it, year.own, d)) {
      if (!best || *onto < *best) best = onto;
      break;
    }
  }
  return best;
}

std::optional<double> DepositFields::last_in_year(const Year& year, double x) {
  if (x < 0) return std::nullopt;
  std::optional<double> best;
  if (year.plain_from <= year.plain_to && x >= year.plain_from) {
    if (x <= year.plain_to) return x;
    best = year.plain_to;
  }
  const std::vector<RoundTotal>& table = round_totals();
  const double up_to = year.own + x;
  auto it = std::upper_bound(table.begin(), table.end(), up_to,
                             [](double t, const RoundTotal& r) { return t < r.lowest; });
  while (it != table.begin()) {
    --it;
    const double d = std::min(x, std::floor(it->highest - year.own));
    if (d < 0 || (best && d < *best)) break;
    if (const std::optional<double> onto = last_onto(*it, year.own, d)) {
      if (*onto >= 0 && (!best || *onto > *best)) best = onto;
      break;
    }
  }
  return best;
}

// Each year's next (or last) held deposit from the one so far, until every
// year holds the same one: a year that does not hold the deposit moves it
// on to the next one it holds, which the others then check.
std::optional<double> DepositFields::next_from(double x) const {
  if (years_.empty()) return std::nullopt;
  double d = std::max(0.0, std::ceil(x));
  for (;;) {
    bool moved = false;
    for (const Year& year : years_) {
      const std::optional<double> next = next_in_year(year, d);
      if (!next) return std::nullopt;
      if (*next > d) {
        d = *next;
        moved = true;
      }
    }
    if (!moved) {
      if (holds(d)) return d;
      d += 1;  // the encoder has the last word on every field
    }
  }
}

std::optional<double> DepositFields::last_up_to(double x) const {
  if (years_.empty() || x < 0) return std::nullopt;
  double d = std::floor(x);
  for (;;) {
    bool moved = false;
    for (const Year& year : years_) {
      const std::optional<double> last = last_in_year(year, d);
      if (!last) return std::nullopt;
      if (*last < d) {
        d = *last;
        moved = true;
      }
    }
    if (!moved) {
      if (holds(d)) return d;
      d -= 1;
    }
  }
}

std::optional<double> DepositFields::largest() const {
  if (years_.empty()) return std::nullopt;
  double lowest_own = years_.front().own;
  for (const Year& year : years_) lowest_own = std::min(lowest_own, year.own);
  return last_up_to(kLargestTotal - lowest_own);
}

double DepositFields::step_at(double deposit) const {
  double step = 1;
  for (const Year& year : years_) {
    const double total = std::fabs(year.own + deposit);
    if (total <= kLargestPlain && year.own + deposit >= kLowestPlain) continue;
    double round_step = 1000;
    while (total >= round_step * 1000) round_step *= 10;
    step = std::max(step, round_step);
  }
  return step;
}

bool DepositFields::at_top(double deposit) const {
  return std::any_of(years_.begin(), years_.end(), [&](const Year& year) {
    return static_cast<float>(year.own + deposit) == static_cast<float>(kLargestTotal);
  });
}

}  // namespace zor::planning
