/*
 * Checks which mix of stocks, bonds and cash a glide path gives in a plan year, and which paths
 * are refused. The mix depends on the years left until the first school year: the start mix before
 * the glide, a straight line during it, the final mix from school on. A last group feeds bad
 * shares and a negative glide length to the check and looks for the label and reason in the
 * message.
 */
#include "risk/account_mix.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace zor::risk {
namespace {

TEST(GlidePath, StartUntilTheGlideThenStraightToFinalAtSchoolThenFlat) {
  const GlidePath path{AssetMix{0.9, 0.1, 0.0}, AssetMix{0.1, 0.5, 0.4}, 4};
  const int school = 10;  // first school year
  struct Case {
    int plan_year;
    AssetMix mix;
  };
  const Case cases[] = {
      {1, {0.9, 0.1, 0.0}},  {6, {0.9, 0.1, 0.0}},  // 4 or more years to go
      {7, {0.7, 0.2, 0.1}},                         // 3 to go: final + 3/4 of the way back
      {8, {0.5, 0.3, 0.2}},  {9, {0.3, 0.4, 0.3}},  //
      {10, {0.1, 0.5, 0.4}}, {14, {0.1, 0.5, 0.4}}, {51, {0.1, 0.5, 0.4}},
  };
  for (const Case& c : cases) {
    const AssetMix mix = mix_in_year(path, c.plan_year, school);
    // The interpolated shares carry rounding, hence a tolerance. In year 8, 2 of 4 glide years
    // remain: stocks 0.1 + 2/4 x 0.8 = 0.5.
    EXPECT_NEAR(mix.stocks, c.mix.stocks, 1e-15) << c.plan_year;
    EXPECT_NEAR(mix.bonds, c.mix.bonds, 1e-15) << c.plan_year;
    EXPECT_NEAR(mix.cash, c.mix.cash, 1e-15) << c.plan_year;
  }
}

TEST(GlidePath, ChildInSchoolHoldsTheFinalMixAndNoGlideSteps) {
  const GlidePath glide{AssetMix{1, 0, 0}, AssetMix{0, 1, 0}, 5};
  EXPECT_EQ(mix_in_year(glide, 1, 1), (AssetMix{0, 1, 0}));
  // A first school year of zero or less means that school began before the plan did.
  EXPECT_EQ(mix_in_year(glide, 3, -2), (AssetMix{0, 1, 0}));
  const GlidePath step{AssetMix{1, 0, 0}, AssetMix{0, 1, 0}, 0};
  // With zero glide years there is no span to divide by: year 4 still holds the start mix and year
  // 5 jumps to the final one.
  EXPECT_EQ(mix_in_year(step, 4, 5), (AssetMix{1, 0, 0}));
  EXPECT_EQ(mix_in_year(step, 5, 5), (AssetMix{0, 1, 0}));
  const GlidePath fixed = GlidePath::fixed(AssetMix{0.6, 0.4, 0});
  // The comparison is exact, so interpolating between two equal mixes must not disturb the shares.
  for (int y = 1; y <= 51; ++y) EXPECT_EQ(mix_in_year(fixed, y, 20), (AssetMix{0.6, 0.4, 0}));
}

TEST(GlidePath, DefaultIsTheStatedAgeBasedShape) {
  const GlidePath path = default_glide_path();
  EXPECT_EQ(path.start, (AssetMix{0.8, 0.2, 0.0}));
  EXPECT_EQ(path.final, (AssetMix{0.2, 0.6, 0.2}));
  EXPECT_EQ(path.glide_years, 15);
  EXPECT_NO_THROW(check_glide_path(path, "default"));
}

TEST(GlidePath, RefusesSharesOutsideTheirRange) {
  // The shares 1.2 and -0.2 add up to 1, so only the range check can refuse the second path.
  const struct {
    GlidePath path;
    const char* message;
  } cases[] = {
      {GlidePath{AssetMix{0.5, 0.4, 0}, AssetMix{0, 1, 0}, 3}, "child 2 (starting mix): the shares of stocks"},
      {GlidePath{AssetMix{1, 0, 0}, AssetMix{1.2, -0.2, 0}, 3}, "child 2 (final mix): a share must lie in 0 to 1"},
      {GlidePath{AssetMix{1, 0, 0}, AssetMix{0, 1, 0}, -1}, "child 2: the glide years must not be negative"},
  };
  for (const auto& c : cases) {
    try {
      check_glide_path(c.path, "child 2");
      ADD_FAILURE() << c.message;
    } catch (const std::invalid_argument& error) {
      EXPECT_THAT(error.what(), ::testing::HasSubstr(c.message));
    }
  }
}

}  // namespace
}  // namespace zor::risk
