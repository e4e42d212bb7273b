#include "planning/deposit_fields.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "input/plan.h"

namespace zor::planning {
namespace {

// Whether the encoder writes every year's total (own + d) in a 5-character
// field: the rule the deposit fields answer for, asked of the encoder alone.
bool encoder_holds(const std::vector<double>& own, double d) {
  return std::all_of(own.begin(), own.end(), [d](double o) { return single_field_text(o + d, 5).has_value(); });
}

// A whole total in plain digits is written as its digits, as the encoder's
// own search through the precisions writes it.
TEST(DepositFields, AWholeTotalInPlainDigitsIsWrittenAsTheEncoderWritesIt) {
  const DepositFields fields({-9999});
  for (double d = 0; d <= 99999 + 9999; ++d) {
    const std::optional<std::string> text = fields.field_text(0, d);
    ASSERT_TRUE(text.has_value()) << d;
    ASSERT_EQ(*text, *single_field_text(d - 9999, 5)) << d;
  }
  // One beyond at each end needs the exponent form: -10000 is "-1E4",
  // 100000 "1E5"; -10001 and 100001 do not fit.
  EXPECT_EQ(*fields.field_text(0, -1), "-1E4");
  EXPECT_FALSE(fields.field_text(0, -2).has_value());
  EXPECT_EQ(*fields.field_text(0, 99999 + 9999 + 1), "1E5");
  EXPECT_FALSE(fields.field_text(0, 99999 + 9999 + 2).has_value());
}

// The next held deposit from every x, the last one up to it and the
// largest are those of the encoder, found by walking the whole numbers;
// years mixing plain digits and round amounts, in either order.
TEST(DepositFields, TheHeldDepositsAreTheEncodersWhateverTheOrderOfTheYears) {
  struct Case {
    std::vector<double> own;
    double up_to;  // walked from 0
  };
  const std::vector<Case> cases = {
      {{0}, 260000},
      {{1200, 0}, 260000},
      {{0, 1200}, 260000},
      {{0, 0, 0, 0, 0, 614, 99, 377, 0, 99377}, 140000},
      {{500, 0, 250}, 200000},
      {{0, 99000, 0}, 210000},
      {{250000, 0}, 160000},       // an own deposit that is already a round amount
      {{12.5, 0, 300}, 110000},    // an own deposit with a fraction: "999.5" at most
      {{-20000, 0}, 120000},       // a negative round amount: "-2E4", then -9,999 on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.own));
    std::vector<double> reversed(c.own.rbegin(), c.own.rend());
    const DepositFields fields(c.own), backwards(reversed);
    // The encoder's held deposits up to `up_to`, by walking them.
    std::vector<double> held;
    for (double x = 0; x <= c.up_to; ++x) {
      if (encoder_holds(c.own, x)) held.push_back(x);
    }
    ASSERT_FALSE(held.empty());
    for (std::size_t i = 0; i < held.size(); ++i) {
      const double h = held[i];
      // Each held deposit is its own next and last; one beyond it the
      // next held one (or one past the walk), one before it the last one.
      ASSERT_EQ(fields.next_from(h), h);
      ASSERT_EQ(fields.last_up_to(h), h);
      ASSERT_EQ(backwards.next_from(h), h);
      if (i + 1 < held.size()) {
        ASSERT_EQ(fields.next_from(h + 1), held[i + 1]) << "from " << h + 1;
        ASSERT_EQ(fields.last_up_to(held[i + 1] - 1), h) << "up to " << held[i + 1] - 1;
        ASSERT_EQ(backwards.last_up_to(held[i + 1] - 1), h);
      } else {
        const std::optional<double> beyond = fields.next_from(h + 1);
        if (beyond) {
          ASSERT_GT(*beyond, c.up_to);
        }
        ASSERT_EQ(fields.last_up_to(c.up_to), h);
      }
    }
    if (held.front() > 0) {
      ASSERT_FALSE(fields.last_up_to(held.front() - 1).has_value());
    }
    for (double x = 0; x <= std::min(c.up_to, 3000.0); ++x) ASSERT_EQ(fields.holds(x), encoder_holds(c.own, x)) << x;
    EXPECT_EQ(fields.largest(), backwards.largest());
  }
}

TEST(DepositFields, TheLargestHeldDeposit) {
  // Worked from the fields: every year holds 999E6 less its own deposit
  // when the own deposits differ by round amounts of the top steps.
  EXPECT_EQ(DepositFields({0}).largest(), 999e6);
  EXPECT_EQ(DepositFields({0, 0, 0}).largest(), 999e6);
  EXPECT_EQ(DepositFields({1e6, 0}).largest(), 998e6);
  // 500 and 0 and 250: no two of them a round amount apart; 99,500 keeps
  // 99,500 and 99,750 in plain digits and makes 100,000 of the first.
  EXPECT_EQ(DepositFields({500, 0, 250}).largest(), 99500);
  // 1,200 and 0, either order: 101,000 and 99,800.
  EXPECT_EQ(DepositFields({1200, 0}).largest(), 99800);
  EXPECT_EQ(DepositFields({0, 1200}).largest(), 99800);
  // 1,000 and 0: the singles are 64 apart near 999E6 (1,000 is no
  // multiple of them), so the last pair of round amounts 1,000 apart:
  // 1,000,000 and 999,000 (from 1E6 on the steps are 10,000).
  EXPECT_EQ(DepositFields({1000, 0}).largest(), 999000);
  // 12.5 and 0: 999.5 is the longest text with the fraction in plain
  // digits, but near 999E6 the singles are 64 apart, so that 12.5 and 0
  // plus 998,999,987 are both stored as 999E6 (51 above the single below
  // it, 13 below it), the total as written at most 999E6.
  EXPECT_EQ(DepositFields({12.5, 0}).plain_end(), 987);
  EXPECT_EQ(DepositFields({12.5, 0}).largest(), 998999987);

  EXPECT_TRUE(DepositFields({0}).at_top(999e6));
  EXPECT_FALSE(DepositFields({1200, 0}).at_top(99800));
  EXPECT_EQ(DepositFields({1200, 0}).step_at(99800), 1000);
  EXPECT_EQ(DepositFields({1200, 0}).step_at(98798), 1);
  EXPECT_EQ(DepositFields({0, 99377}).step_at(10623), 1000);
  EXPECT_EQ(DepositFields({0}).step_at(1.5e6), 10000);
  EXPECT_EQ(DepositFields({0, 1200}).plain_end(), 98799);
  EXPECT_EQ(DepositFields({250000, 0}).plain_end(), -1);
}

// Above 2^24 a single holds every whole number no more: the totals that
// round to the round amount's single are held as it (the encoder writes
// the round amount's text for them).
TEST(DepositFields, TotalsThatAreStoredAsTheRoundAmountAreHeld) {
  const DepositFields fields({0});
  const std::optional<double> d = fields.next_from(123e6 - 100);
  ASSERT_TRUE(d.has_value());
  EXPECT_EQ(static_cast<float>(*d), 123e6f);
  EXPECT_TRUE(single_field_text(*d, 5).has_value());
  EXPECT_FALSE(single_field_text(*d - 1, 5).has_value());
  EXPECT_EQ(fields.last_up_to(*d - 1), fields.last_up_to(122e6 + 100));
}

// A level deposit written into the files' deposit fields gives the bytes
// of the encoder's files for the plan with the deposit added, byte for
// byte: years in plain digits, round amounts, fractions, a child after the
// first, a window that ends before the plan's own deposits do.
TEST(DepositFields, WrittenDepositsAreTheEncodersBytes) {
  Plan plan;
  for (int c = 0; c < 3; ++c) {
    PlanChild child;
    child.name = "K" + std::to_string(c + 1);
    child.school_start_year = std::to_string(2030 + c);
    child.cost_groups[0] = {20000, 0, 0, 4};
    child.annual_deposits = {0, 614, 99.5, 377, 0, 99377, 250000, 12.25};
    plan.children.push_back(child);
  }
  const PlanFiles files = encode_plan(plan);
  struct Window {
    int c, first, last;  // plan years
  };
  for (const Window& w : {Window{1, 1, 5}, Window{2, 2, 10}, Window{3, 6, 6}, Window{3, 1, 51}}) {
    std::vector<double> own;
    for (int y = w.first; y <= w.last; ++y) {
      const std::vector<double>& deposits = plan.children[static_cast<std::size_t>(w.c - 1)].annual_deposits;
      own.push_back(static_cast<std::size_t>(y - 1) < deposits.size() ? deposits[static_cast<std::size_t>(y - 1)] : 0);
    }
    const DepositFields fields(own);
    for (const double d : {0.0, 1.0, 386.0, 622.0, 623.0, 1623.0, 5000.0, 10623.0, 99999.0, 150000.0}) {
      SCOPED_TRACE("child " + std::to_string(w.c) + " from " + std::to_string(w.first) + ", " + std::to_string(d));
      Plan with = plan;
      std::vector<double>& deposits = with.children[static_cast<std::size_t>(w.c - 1)].annual_deposits;
      if (static_cast<int>(deposits.size()) < w.last) deposits.resize(static_cast<std::size_t>(w.last), 0.0);
      for (int y = w.first; y <= w.last; ++y) deposits[static_cast<std::size_t>(y - 1)] += d;
      std::optional<PlanFiles> encoded;
      try {
        encoded = encode_plan(with);
      } catch (const PlanError&) {
      }
      PlanFiles written = files;
      ASSERT_EQ(fields.write(written.funding, w.c, w.first, d), encoded.has_value());
      if (encoded) {
        EXPECT_EQ(written.funding, encoded->funding);
        EXPECT_EQ(written.children, encoded->children);
        EXPECT_EQ(written.master, encoded->master);
      }
    }
  }
}

}  // namespace
}  // namespace zor::planning
