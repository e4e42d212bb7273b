#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

#include "risk/path_run.h"
#include "risk/risk_plans.h"

namespace zor::risk {
namespace {

// The bits of a single, so that -0 and 0 (and two NaNs) count as different.
std::uint32_t bits(float value) {
  std::uint32_t b;
  std::memcpy(&b, &value, sizeof b);
  return b;
}

void expect_same_bits(const PathOutcome& alone, const PathOutcome& lane, const std::string& what) {
  for (std::size_t y = 0; y < alone.fund_ending_balance.size(); ++y) {
    ASSERT_EQ(bits(alone.fund_ending_balance[y]), bits(lane.fund_ending_balance[y])) << what << " plan year " << y;
  }
  EXPECT_EQ(bits(alone.negative_balance_total), bits(lane.negative_balance_total)) << what;
  EXPECT_EQ(alone.paid_in_full, lane.paid_in_full) << what;
  EXPECT_EQ(bits(alone.remaining_fund_ending_balance), bits(lane.remaining_fund_ending_balance)) << what;
}

// K paths run side by side in `form` give every child's figures of each
// path, bit for bit, as the path run alone (one path, scalar) does; also
// for a group of fewer paths than lanes.
template <int K>
void expect_lanes_as_alone(const zortest::LoadedFamily& loaded, const MarketPaths& market, VectorForm form,
                           const std::string& what) {
  PathLanes<K> lanes(loaded.family, market);
  lanes.set_form(form);
  PathRunner alone(loaded.family, market);
  const int children = loaded.family.number_of_children;
  for (const int count : {K, K - 1}) {
    for (std::uint64_t first = 0; first < 2 * K; first += K) {
      std::uint64_t paths[K];
      for (int k = 0; k < K; ++k) paths[k] = first + static_cast<std::uint64_t>(k);
      lanes.start(paths, count);
      for (int c = 1; c <= children; ++c) lanes.run_child(c);
      for (int k = 0; k < count; ++k) {
        alone.start(paths[k]);
        for (int c = 1; c <= children; ++c) {
          const PathOutcome& a = alone.run_child(c, ExtraDeposit{});
          expect_same_bits(a, lanes.lane(k).outcome(c),
                           what + " lanes " + std::to_string(K) + " path " + std::to_string(paths[k]) + " child " +
                               std::to_string(c));
        }
      }
    }
  }
}

std::vector<VectorForm> available_forms() {
  std::vector<VectorForm> forms{VectorForm::baseline};
  if (form_available(VectorForm::avx2)) forms.push_back(VectorForm::avx2);
  return forms;
}

std::string name_of(VectorForm form) { return form_name(form); }

// Generated families (every choice: which account pays first, rollovers,
// deposits to the student account, negative and zero amounts, short
// years), four and eight lanes, in every form this processor has.
TEST(PathLanes, EveryFormGivesThePathsFiguresBitForBit) {
  zortest::GeneratedPlans plans(20261221);
  std::array<GlidePath, kChildSlots> mixes;
  mixes.fill(default_glide_path());
  int short_lanes = 0;
  for (int n = 0; n < 12; ++n) {
    const zortest::LoadedFamily loaded = zortest::load_family(plans.next(), 2026);
    const MarketPaths market(loaded.family.market_plan(mixes, mixes), MarketSettings{});
    for (const VectorForm form : available_forms()) {
      const std::string what = "plan " + std::to_string(n) + " " + name_of(form);
      expect_lanes_as_alone<4>(loaded, market, form, what);
      expect_lanes_as_alone<8>(loaded, market, form, what);
    }
    PathRunner runner(loaded.family, market);
    runner.start(0);
    for (int c = 1; c <= loaded.family.number_of_children; ++c) {
      short_lanes += runner.run_child(c, ExtraDeposit{}).paid_in_full ? 0 : 1;
    }
  }
  EXPECT_GT(short_lanes, 0) << "some child of the plans has a short year";
}

// A child whose lanes leave the range of the unchecked stores (a huge
// growth rate) in some lanes and not in others, and one with a shortage
// in every lane, the student account paying first.
TEST(PathLanes, LanesOutOfRangeAndShortLanesInEveryForm) {
  for (const double rate : {9000.0, 6.0}) {
    Plan plan;
    plan.children = {zortest::plain_child("ANNA", "2030", 20000, 4, 3000, 8),
                     zortest::plain_child("BEN", "2035", 22000, 4, 20, 12)};
    plan.children[1].rollover_choice = 'B';
    plan.children[1].first_withdrawal_account = 'N';
    plan.children[1].student_starting_balance = 1500;
    plan.children[0].parental_growth_rate = rate;
    const zortest::LoadedFamily loaded = zortest::load_family(plan, 2026);
    std::array<GlidePath, kChildSlots> mixes;
    mixes.fill(default_glide_path());
    const MarketPaths market(loaded.family.market_plan(mixes, mixes), MarketSettings{});
    for (const VectorForm form : available_forms()) {
      const std::string what = "rate " + std::to_string(rate) + " " + name_of(form);
      expect_lanes_as_alone<4>(loaded, market, form, what);
      expect_lanes_as_alone<8>(loaded, market, form, what);
    }
  }
}

// Eight paths' evaluations of one child with an extra deposit of each
// lane's own (as the deposit searches run their candidates side by side)
// give each path's answer, lowest balance of the years with a cost and sum
// of the shortages, bit for bit, as the path's own
// PathRunner::shortfall_free, whose figures are the path's run of the
// child with that deposit: after the rollover of the child before,
// with deposits from none to more than any year needs, in every form; the
// runners given by address (any eight distinct ones of the family) the same
// as the lanes' own.
TEST(PathLanes, EachLanesOwnExtraDepositGivesThePathsOwnEvaluation) {
  zortest::GeneratedPlans plans(4242);
  std::array<GlidePath, kChildSlots> mixes;
  mixes.fill(default_glide_path());
  int paid = 0, short_ones = 0, compared = 0;
  for (int n = 0; n < 10; ++n) {
    const zortest::LoadedFamily loaded = zortest::load_family(plans.next(), 2026);
    const PathFamily& family = loaded.family;
    const MarketPaths market(family.market_plan(mixes, mixes), MarketSettings{});
    for (const VectorForm form : available_forms()) {
      PathLanes<8> lanes(family, market);
      lanes.set_form(form);
      PathRunner alone(family, market);
      std::uint64_t paths[8];
      for (int k = 0; k < 8; ++k) paths[k] = 3 + 5 * static_cast<std::uint64_t>(k);
      lanes.start(paths, 8);
      for (int c = 1; c <= family.number_of_children; ++c) {
        ExtraDeposit extras[8];
        for (int k = 0; k < 8; ++k) extras[k] = ExtraDeposit{k * 1500.0 + (k % 3) * 0.25, 1, 1 + k % 5};
        bool lane_paid[8];
        float lane_lowest[8];
        float lane_negative[8];
        PathRunner* runners[8];
        for (int k = 0; k < 8; ++k) runners[k] = &lanes.lane(7 - k);
        const bool side_by_side = lanes.shortfall_free(c, extras, lane_paid, lane_lowest, lane_negative);
        bool given_paid[8];
        float given_lowest[8];
        ExtraDeposit reversed[8];
        for (int k = 0; k < 8; ++k) reversed[k] = extras[7 - k];
        const bool given = PathLanes<8>::shortfall_free(runners, form, c, reversed, given_paid, given_lowest);
        EXPECT_EQ(given, side_by_side);
        compared += side_by_side ? 1 : 0;
        for (int k = 0; k < 8; ++k) {
          alone.start(paths[k]);
          for (int p = 1; p < c; ++p) alone.run_child(p, ExtraDeposit{});
          float lowest = 0, negative = 1;
          const bool ok = alone.shortfall_free(c, extras[k], lowest, &negative);
          const std::string what = "plan " + std::to_string(n) + " " + name_of(form) + " child " + std::to_string(c) + " lane " + std::to_string(k);
          // The same child's run with that deposit: its years with a cost
          // and its shortages.
          const PathOutcome run = alone.run_child(c, extras[k]);
          float run_lowest = std::numeric_limits<float>::infinity();
          for (int y = 1; y <= family.child[static_cast<std::size_t>(c)].last; ++y) {
            const auto i = static_cast<std::size_t>(y);
            if (alone.costs(c)[i] > 0) run_lowest = std::min(run_lowest, run.fund_ending_balance[i]);
          }
          EXPECT_EQ(ok, run.paid_in_full) << what;
          EXPECT_EQ(bits(lowest), bits(run_lowest)) << what;
          EXPECT_EQ(bits(negative), bits(run.negative_balance_total)) << what;
          if (side_by_side) {
            EXPECT_EQ(lane_paid[k], ok) << what;
            EXPECT_EQ(bits(lane_lowest[k]), bits(lowest)) << what;
            EXPECT_EQ(bits(lane_negative[k]), bits(negative)) << what;
            EXPECT_EQ(given_paid[7 - k], ok) << what;
            EXPECT_EQ(bits(given_lowest[7 - k]), bits(lowest)) << what;
          }
          (ok ? paid : short_ones) += 1;
        }
        lanes.run_child(c);  // the rollover for the next child
      }
    }
  }
  EXPECT_GT(paid, 0);
  EXPECT_GT(short_ones, 0);
  EXPECT_GT(compared, 20);
}

// The processor's form is the widest one available; a build of the
// baseline forms only has no AVX2 form, whatever the processor.
TEST(PathLanes, TheProcessorsFormIsTheWidestItHas) {
  EXPECT_TRUE(form_available(VectorForm::baseline));
  EXPECT_TRUE(form_available(processor_form()));
  EXPECT_EQ(processor_form() == VectorForm::avx2, form_available(VectorForm::avx2));
  const PathFamily none;
  const MarketPaths market(FamilyMarketPlan{}, MarketSettings{}, built_in_market_data());
  EXPECT_EQ(PathLanes<8>(none, market).form(), processor_form());
#if !ZOR_RISK_AVX2_FORMS
  EXPECT_FALSE(form_available(VectorForm::avx2));
#endif
  if (!form_available(VectorForm::avx2)) {
    PathLanes<8> lanes(none, market);
    EXPECT_THROW(lanes.set_form(VectorForm::avx2), std::logic_error);
  }
}

}  // namespace
}  // namespace zor::risk
