#pragma once

// Which level deposits the record files hold in a window of years.
//
// A child's deposit of a plan year is a 5-character field of its funding
// record, written by the one encoder (single_field_text): a total the field
// holds in plain digits (every whole number from -9,999 to 99,999), or a
// round amount in the exponent form the report program reads ("123E3" =
// 123,000, "1E6", "-12E3"). A level deposit d is added to each window
// year's own deposit, so each year holds a set of deposits of its own: every
// whole d up to 99,999 less its own deposit, then only the d that bring its
// total onto a round amount. The deposits the window holds are the whole
// numbers held by every year at once: a set, searched here by value (the
// next one from x, the last one up to x, the largest), never by walking
// the years' totals in the order of the plan's deposits.
//
// The solver tries totals up to 999,000,000 a year (999E6) and no more: a
// deposit above that is "more than the record files hold".

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace zor::planning {

class DepositFields {
 public:
  // The largest total a year's field is tried with.
  static constexpr double kLargestTotal = 999e6;

  // The plan's own deposits of the window's years, in order of the years.
  explicit DepositFields(std::vector<double> own);

  std::size_t years() const { return years_.size(); }
  double own(std::size_t i) const { return years_[i].own; }

  // Whether every year's field holds its own deposit plus `deposit`.
  bool holds(double deposit) const;
  // The text of year i's field with `deposit` added to its own deposit,
  // as the encoder writes it (without padding); nothing when the field
  // does not hold it.
  std::optional<std::string> field_text(std::size_t i, double deposit) const;

  // Writes every year's text with `deposit` into the deposit fields of
  // child c's (from 1) record in the funding file's bytes, the first year
  // being plan year `first_plan_year`: the same bytes as the encoder's
  // for the plan with the deposit added. False (some fields written) when
  // a year's field does not hold its total.
  bool write(std::string& funding, int c, int first_plan_year, double deposit) const;

  // The largest whole deposit d that keeps every year's total in plain
  // digits, as every whole deposit from 0 to d does; below 0 when 0 does
  // not (an own deposit that is already a round amount beyond them).
  double plain_end() const { return plain_end_; }
  // The smallest whole deposit from `x` on (x >= 0) that every year holds.
  std::optional<double> next_from(double x) const;
  // The largest whole deposit from 0 up to `x` that every year holds.
  std::optional<double> last_up_to(double x) const;
  // The largest whole deposit every year holds.
  std::optional<double> largest() const;

  // The steps of the round amounts at `deposit`: the largest step (1,000
  // from 100,000, 10,000 from 1,000,000, ...) among the years whose total
  // is beyond plain digits; 1 when every total is in plain digits.
  double step_at(double deposit) const;
  // Whether some year's total at `deposit` is the largest tried (999E6).
  bool at_top(double deposit) const;

 private:
  // One year's field: its own deposit, and the whole deposits [plain_from,
  // plain_to] that keep its total within plain digits (empty when
  // plain_from > plain_to).
  struct Year {
    double own = 0;
    double plain_from = 0;
    double plain_to = -1;
  };
  static Year year_of(double own);
  static std::optional<double> next_in_year(const Year& year, double x);
  static std::optional<double> last_in_year(const Year& year, double x);

  std::vector<Year> years_;
  double plain_end_ = -1;
};

}  // namespace zor::planning
