#pragma once

// The named investment mixes a planner picks from instead of typing the
// shares: each is the glide path it writes into the plan's [risk] table
// (start_mix, final_mix, glide_years, percent), so that the plan file
// says the mix itself and runs the same without the name.

#include <string>
#include <vector>

#include "planfile/plan_document.h"

namespace zor::risk {

struct MixProfile {
  std::string key;          // "conservative", ...; stable, for the page and tests
  std::string label;        // as the page names it
  std::string description;  // one sentence of what it holds
  PlanGlidePath path;       // the [risk] keys it writes (no student keys: they follow)
};

// Conservative, balanced and growth (fixed mixes) and the age-based glide
// path, which is the default glide path a plan without mix keys runs.
const std::vector<MixProfile>& mix_profiles();

}  // namespace zor::risk
