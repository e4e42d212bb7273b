#pragma once

// The named investment mixes as GET /api/limits gives them to the page:
// each one's key, label, description and the [risk] keys it writes.

#include <nlohmann/json.hpp>

namespace zor::web {

nlohmann::ordered_json mix_profiles_json();

}  // namespace zor::web
