// The named investment mixes: each a glide path the simulation takes, the
// fixed ones the same mix in every year, and the age-based one the glide
// path a plan without mix keys runs.

#include <gtest/gtest.h>

#include <set>

#include "risk/account_mix.h"
#include "risk/mix_profiles.h"
#include "risk/risk_settings.h"

namespace zor::risk {
namespace {

TEST(MixProfiles, EachIsAGlidePathTheSimulationTakes) {
  std::set<std::string> keys;
  for (const MixProfile& profile : mix_profiles()) {
    SCOPED_TRACE(profile.key);
    EXPECT_TRUE(keys.insert(profile.key).second) << "keys are unique";
    EXPECT_FALSE(profile.label.empty());
    EXPECT_NO_THROW(check_glide_path(parental_glide_path(profile.path), profile.key));
    // Every key of the parental glide is written, so that nothing of a
    // plan's earlier mix stays under a chosen profile.
    EXPECT_TRUE(profile.path.start_mix && profile.path.final_mix && profile.path.glide_years);
    EXPECT_FALSE(profile.path.student_start_mix || profile.path.student_final_mix || profile.path.student_glide_years);
  }
  EXPECT_EQ(keys, (std::set<std::string>{"conservative", "balanced", "growth", "age_based"}));
}

TEST(MixProfiles, FixedMixesHoldInEveryYearAndAgeBasedIsTheDefault) {
  const struct {
    const char* key;
    AssetMix ten_years_before, two_years_before, in_school;
  } cases[] = {
      {"conservative", {0.3, 0.5, 0.2}, {0.3, 0.5, 0.2}, {0.3, 0.5, 0.2}},
      {"balanced", {0.6, 0.4, 0}, {0.6, 0.4, 0}, {0.6, 0.4, 0}},
      {"growth", {0.9, 0.1, 0}, {0.9, 0.1, 0}, {0.9, 0.1, 0}},
      // 15 glide years from 80/20/0 to 20/60/20: 10 years before school
      // two thirds of the way back from the final mix (60/40/0 ... ).
      {"age_based", {0.6, 0.33333333333333337, 0.06666666666666668}, {0.28, 0.5466666666666666, 0.17333333333333334},
       {0.2, 0.6, 0.2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    const MixProfile* found = nullptr;
    for (const MixProfile& profile : mix_profiles()) {
      if (profile.key == c.key) found = &profile;
    }
    ASSERT_NE(found, nullptr);
    const GlidePath path = parental_glide_path(found->path);
    const int school = 20;
    for (const auto& [year, mix] : {std::pair{school - 10, c.ten_years_before}, std::pair{school - 2, c.two_years_before},
                                    std::pair{school, c.in_school}}) {
      const AssetMix got = mix_in_year(path, year, school);
      EXPECT_NEAR(got.stocks, mix.stocks, 1e-12) << year;
      EXPECT_NEAR(got.bonds, mix.bonds, 1e-12) << year;
      EXPECT_NEAR(got.cash, mix.cash, 1e-12) << year;
    }
  }
  for (const MixProfile& profile : mix_profiles()) {
    if (profile.key == "age_based") {
      EXPECT_EQ(parental_glide_path(profile.path), default_glide_path());
    }
  }
}

}  // namespace
}  // namespace zor::risk
