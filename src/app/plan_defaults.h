#pragma once

// The rates a new plan starts from, from the published figures built into
// the program (data/): the yearly rise of school costs of the in-state
// public four-year preset, and the expected yearly return of the risk
// simulation's default mix at its start in the capital-markets outlook, for
// both accounts. A parent sees them as the new family's rates and changes
// them; a plan that leaves a rate out still takes 0, and its checks warn.

#include <string>
#include <vector>

#include "app/named_settings.h"

namespace zor::app {

struct PublishedRate {
  double percent = 0;  // a year, to one decimal
  std::string basis;   // where it comes from, in words
};

struct PlanDefaults {
  PublishedRate inflation_rate;  // the family's cost inflation
  PublishedRate growth_rate;     // the student account's (the parental account takes it)
};

const PlanDefaults& plan_defaults();

// The defaults as an answer: `format` (text or json) is its only setting.
extern const std::vector<std::string> kDefaultsFormats;  // text, json

struct DefaultsRequest {
  std::string format = "text";
};
DefaultsRequest defaults_request(const NamedSettings& settings);

struct DefaultsAnswer {
  PlanDefaults defaults;

  // {"inflation_rate": {"percent", "basis", "display"}, "growth_rate":
  // {...}, "family": {"inflation_rate", "student_growth_rate"}}: display
  // is the rate as a person reads it ("4 %"), family the [family] table of
  // a new plan.
  std::string json() const;
  std::string text() const;
  std::string form(const std::string& format) const;
};
DefaultsAnswer defaults(const DefaultsRequest& request);

}  // namespace zor::app
