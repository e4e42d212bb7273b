/*
 * Works out the two rates a new plan starts from, using the school presets and market data built
 * into the program, and writes them as JSON or text. published_defaults does the arithmetic,
 * plan_defaults keeps its result for the rest of the process, and defaults copies that into the
 * answer. The format in the request plays no part in the figures; the caller passes it to form
 * once the answer is made.
 */
#include "app/plan_defaults.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <stdexcept>

#include "app/settings.h"
#include "planning/number_forms.h"
#include "planning/school_presets.h"
#include "risk/account_mix.h"
#include "risk/market_data.h"

namespace zor::app {

namespace {

constexpr const char* kCostPreset = "public-four-year-in-state";

// Halves round away from zero: 5.25 becomes 52.5, then 53, then 5.3.
double one_decimal(double percent) { return std::round(percent * 10) / 10; }

PlanDefaults published_defaults() {
  PlanDefaults out;
  const planning::SchoolPreset* preset = planning::find_school_preset(kCostPreset);
  // The preset name is fixed in the program, so a miss is a fault in the built-in data and not in
  // a user's input; hence logic_error and not a SettingError.
  if (!preset) throw std::logic_error(std::string("the built-in school costs have no ") + kCostPreset);
  out.inflation_rate = {one_decimal(preset->yearly_growth_percent),
                        "the typical yearly rise of published tuition and fees at public four-year colleges "
                        "in state (College Board, Trends in College Pricing; data/school-costs.csv)"};

  const risk::AssetMix mix = risk::default_glide_path().start;
  const auto& assets = risk::built_in_market_data().capital_markets.outlook;
  const auto shares = mix.shares();
  double expected = 0;
  // Shares and assets are matched by index alone, so both must list the assets in the same order.
  // Shares of 0.6 and 0.4 with returns of 7 and 4 percent give 4.2 + 1.6 = 5.8.
  for (std::size_t a = 0; a < shares.size(); ++a) expected += shares[a] * assets[a].expected_return_percent;
  // The shares in the text go through lround because a bare cast truncates: 0.29 * 100 is a little
  // under 29 in a double and would print as 28.
  out.growth_rate = {one_decimal(expected),
                     "the expected yearly return, before tax, of the risk simulation's starting mix (" +
                         std::to_string(static_cast<int>(std::lround(mix.stocks * 100))) + " % stocks, " +
                         std::to_string(static_cast<int>(std::lround(mix.bonds * 100))) +
                         " % bonds) in the capital-markets outlook (data/capital-markets.csv)"};
  return out;
}

}  // namespace

const PlanDefaults& plan_defaults() {
  // Built on the first call, and by one thread only if several arrive together. If the building
  // throws, nothing is kept and the next call tries again.
  static const PlanDefaults defaults = published_defaults();
  return defaults;
}

const std::vector<std::string> kDefaultsFormats = {"text", "json"};

DefaultsRequest defaults_request(const NamedSettings& settings) {
  return {choice_in(settings, "format", kDefaultsFormats, kDefaultsFormats.front())};
}

std::string DefaultsAnswer::json() const {
  const auto rate = [](const PublishedRate& r) {
    return nlohmann::ordered_json{
        {"percent", r.percent}, {"basis", r.basis}, {"display", planning::percent_text(r.percent)}};
  };
  nlohmann::ordered_json out;
  out["inflation_rate"] = rate(defaults.inflation_rate);
  out["growth_rate"] = rate(defaults.growth_rate);
  // The same two rates as bare numbers, without basis or display.
  out["family"] = {{"inflation_rate", defaults.inflation_rate.percent},
                   {"student_growth_rate", defaults.growth_rate.percent}};
  return out.dump(2) + "\n";
}

std::string DefaultsAnswer::text() const {
  return "Cost inflation:  " + planning::percent_text(defaults.inflation_rate.percent) + " a year, " +
         defaults.inflation_rate.basis + "\nAccount growth:  " + planning::percent_text(defaults.growth_rate.percent) +
         " a year, " + defaults.growth_rate.basis + "\n";
}

std::string DefaultsAnswer::form(const std::string& format) const { return format == "json" ? json() : text(); }

DefaultsAnswer defaults(const DefaultsRequest&) { return {plan_defaults()}; }

}  // namespace zor::app
