#include "risk/mix_profiles.h"

namespace zor::risk {

namespace {

// A mix kept from the start to the end: start and final the same, no glide.
PlanGlidePath fixed_mix(double stocks, double bonds, double cash) {
  const PlanMix mix{stocks, bonds, cash};
  return PlanGlidePath{mix, mix, 0, std::nullopt, std::nullopt, std::nullopt};
}

}  // namespace

const std::vector<MixProfile>& mix_profiles() {
  static const std::vector<MixProfile> profiles = {
      {"conservative", "Conservative", "30 % stocks, 50 % bonds and 20 % cash, kept until the last school year.",
       fixed_mix(30, 50, 20)},
      {"balanced", "Balanced", "60 % stocks and 40 % bonds, kept until the last school year.", fixed_mix(60, 40, 0)},
      {"growth", "Growth", "90 % stocks and 10 % bonds, kept until the last school year.", fixed_mix(90, 10, 0)},
      // The default glide path (default_glide_path), written out.
      {"age_based", "Age-based glide path",
       "80 % stocks and 20 % bonds until 15 years before school, then evenly to 20 % stocks, 60 % bonds and "
       "20 % cash in the first school year.",
       PlanGlidePath{PlanMix{80, 20, 0}, PlanMix{20, 60, 20}, 15, std::nullopt, std::nullopt, std::nullopt}},
  };
  return profiles;
}

}  // namespace zor::risk
