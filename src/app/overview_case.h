#pragma once

// A family's line of the overview of all families as a use case: for the
// checked plan on a date, the family's funded share, its shortfall, the
// monthly amount that closes it and the chance that every school year is
// paid: the figures `zorplan summary` and `zorplan risk --no-deposits`
// give the family, each with the text a person reads it in.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/named_settings.h"
#include "base/calendar_date.h"
#include "input/plan.h"
#include "planfile/plan_document.h"

namespace zor::app {

extern const std::vector<std::string> kOverviewFormats;  // json, text

// `date` (default `today`) and `format`. The front end gives the risk
// run's `threads` (0: one per core; no figure depends on it) and its bound
// on the paths a plan's [risk] table may ask for (it runs that many then).
struct OverviewRequest {
  CalendarDate date;
  std::string format = "json";
  int threads = 0;
  std::optional<std::uint64_t> most_paths;
};
OverviewRequest overview_request(const NamedSettings& settings, const CalendarDate& today);

struct OverviewAnswer {
  std::optional<double> funded_share;  // percent; none without school costs
  bool shortfall = false;
  double unpaid = 0;                   // what is left unpaid (0 without a shortfall)
  // The level deposit a year that closes the shortfall (none when no
  // deposit can; 0 without a shortfall).
  std::optional<double> yearly;
  double chance = 0;                   // of every school year paid, without extra deposits

  // {"funded_share_percent", "outcome", "shortfall", "monthly",
  // "chance_paid_in_full", "display": {the same but outcome as texts}},
  // monthly the yearly deposit as the budget's twelfth.
  std::string json() const;
  std::string text() const;
  std::string form(const std::string& format) const;
};

// Throws what the summary and the risk run throw (PlanError, RunError,
// std::invalid_argument for risk settings the simulation refuses).
OverviewAnswer overview(const PlanDocument& document, const Plan& plan, const OverviewRequest& request);

}  // namespace zor::app
