/*
 * Builds the RiskSettings of a run by laying the keys a plan document gives over the built-in
 * defaults. The document overload gathers the children's tables, passes them with the [risk] table
 * to the other overload, and then adds the saving years. The document's lists count from 0 and the
 * settings' per-child arrays from 1, so child k always lands in slot k + 1. scenario_document
 * works a step earlier, on the document itself.
 */
#include "risk/risk_settings.h"

#include <stdexcept>
#include <string>

#include "planning/family_summary.h"
#include "planning/scenarios.h"

namespace zor::risk {

namespace {

// The plan gives shares in percent and the mix holds fractions: 60 becomes 0.6.
AssetMix mix_of(const PlanMix& mix) { return AssetMix{mix.stocks / 100, mix.bonds / 100, mix.cash / 100}; }

}  // namespace

GlidePath parental_glide_path(const PlanGlidePath& path) {
  GlidePath glide = default_glide_path();
  if (path.start_mix) glide.start = mix_of(*path.start_mix);
  if (path.final_mix) glide.final = mix_of(*path.final_mix);
  if (path.glide_years) glide.glide_years = *path.glide_years;
  return glide;
}

GlidePath student_glide_path(const PlanGlidePath& path) {
  // Starting from the finished parental path gives each key three levels: the student's, else the
  // parental, else the default. With glide_years 10 and no student_glide_years, the student path
  // also takes 10.
  GlidePath glide = parental_glide_path(path);
  if (path.student_start_mix) glide.start = mix_of(*path.student_start_mix);
  if (path.student_final_mix) glide.final = mix_of(*path.student_final_mix);
  if (path.student_glide_years) glide.glide_years = *path.student_glide_years;
  return glide;
}

RiskSettings risk_settings_of(const PlanRiskSettings& risk, const std::vector<PlanGlidePath>& children) {
  // Slot 0 stands for no child, so one child more than this would be written past the end of the
  // arrays below.
  if (children.size() > static_cast<std::size_t>(kChildSlots - 1)) {
    throw std::invalid_argument("a plan has at most 7 children");
  }
  RiskSettings settings;
  if (risk.paths) settings.paths = static_cast<std::uint64_t>(*risk.paths);
  if (risk.seed) settings.market.seed = static_cast<std::uint64_t>(*risk.seed);
  if (risk.target_chance) settings.target = *risk.target_chance / 100;
  if (risk.mode) settings.market.mode = *risk.mode == "historical" ? MarketMode::historical : MarketMode::lognormal;
  if (risk.mean) settings.market.mean_source = *risk.mean == "capital_markets" ? MeanSource::capital_markets : MeanSource::plan;
  if (risk.capital_markets) {
    settings.market.capital_market_set =
        *risk.capital_markets == "history" ? CapitalMarketSet::history : CapitalMarketSet::outlook;
  }
  if (risk.block_years) settings.market.block_years = *risk.block_years;
  // Copied even when empty, since an empty value tells the run to use the data file's figure.
  settings.cost_inflation_volatility_percent = risk.cost_inflation_volatility;
  for (std::size_t k = 0; k < children.size(); ++k) {
    const PlanGlidePath path = overlaid(risk.glide, children[k]);
    settings.parental_mix[k + 1] = parental_glide_path(path);
    settings.student_mix[k + 1] = student_glide_path(path);
  }
  // Slots without a child take the [risk] table's paths; with 2 children these are slots 3 to 7.
  for (std::size_t k = children.size() + 1; k < kChildSlots; ++k) {
    settings.parental_mix[k] = parental_glide_path(risk.glide);
    settings.student_mix[k] = student_glide_path(risk.glide);
  }
  return settings;
}

RiskSettings risk_settings_of(const PlanDocument& document) {
  std::vector<PlanGlidePath> children;
  for (const PlanDocumentChild& child : document.children) children.push_back(child.risk);
  RiskSettings settings = risk_settings_of(document.risk, children);
  const std::vector<planning::SavingYears> saving = planning::saving_years(document);
  for (std::size_t k = 0; k < saving.size(); ++k) settings.saving_years[k + 1] = saving[k];
  return settings;
}

PlanDocument scenario_document(const PlanDocument& document, const std::string& name) {
  // The first scenario of that name is taken if two share it.
  for (std::size_t s = 0; s < document.scenarios.size(); ++s) {
    if (document.scenarios[s].name == name) return planning::with_scenario(document, s);
  }
  std::string names;
  const std::size_t n = document.scenarios.size();
  for (std::size_t s = 0; s < n; ++s) {
    // The separator depends on the position: "a" and "b" for two names, "a", "b" and "c" for
    // three.
    names += (s == 0 ? "" : s + 1 == n ? " and " : ", ") + ("\"" + document.scenarios[s].name + "\"");
  }
  throw UnknownScenario("the plan has no scenario named \"" + name + "\" (" +
                        (n == 0 ? std::string("it has no scenarios") : "its scenarios: " + names) + ")");
}

}  // namespace zor::risk
