#pragma once

// The overview of all families: for one revision of a family's plan on a
// date, the overview's line of the family (app/overview_case.h).
// A revision's figures do not change, so the server keeps them by family,
// revision and date (OverviewCache) and works out only what is new.

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>

#include "app/overview_case.h"
#include "base/calendar_date.h"
#include "web/api_plan.h"

namespace zor::web {

// The overview's answer of the plan (app/overview_case.h) and "error":
// null; a plan that cannot be worked out on the date has nulls and the
// reason in "error" (its figures are not made up).
PlanJson overview_figures(const PlanJson& stored_plan, const app::OverviewRequest& request);

// The figures already worked out, by family, revision and date; at most
// kMostEntries (then it starts again empty).
class OverviewCache {
 public:
  static constexpr std::size_t kMostEntries = 4096;

  std::optional<PlanJson> find(std::int64_t family, std::int64_t revision, const CalendarDate& date) const;
  void put(std::int64_t family, std::int64_t revision, const CalendarDate& date, const PlanJson& figures);

 private:
  using Key = std::tuple<std::int64_t, std::int64_t, int, int, int>;
  mutable std::mutex mutex_;
  std::map<Key, PlanJson> figures_;
};

}  // namespace zor::web
