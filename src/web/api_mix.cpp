/*
 * Builds the JSON list of named mixes from the risk layer's profiles, one object for each, in the
 * order mix_profiles gives them.
 */
#include "web/api_mix.h"

#include "risk/mix_profiles.h"

namespace zor::web {

namespace {

nlohmann::ordered_json mix_json(const PlanMix& mix) {
  return {{"stocks", mix.stocks}, {"bonds", mix.bonds}, {"cash", mix.cash}};
}

}  // namespace

nlohmann::ordered_json mix_profiles_json() {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const risk::MixProfile& profile : risk::mix_profiles()) {
    // Starts as JSON null and becomes an object at the first key set, so a path value that is
    // absent leaves its key out, and a profile with none of the three gives null.
    nlohmann::ordered_json risk;
    if (profile.path.start_mix) risk["start_mix"] = mix_json(*profile.path.start_mix);
    if (profile.path.final_mix) risk["final_mix"] = mix_json(*profile.path.final_mix);
    if (profile.path.glide_years) risk["glide_years"] = *profile.path.glide_years;
    out.push_back({{"key", profile.key}, {"label", profile.label}, {"description", profile.description}, {"risk", risk}});
  }
  return out;
}

}  // namespace zor::web
