// The risk simulation's vector code in each form of the processor, per
// market path, side by side, for the largest plan (7 children of 51 plan
// years) and the typical two-child family (bench/plans):
//  - Draw/<plan>/<form>: one path's rates drawn (MarketPaths::draw), its
//    exps and rates in the baseline form (pairs) and in AVX2 lanes;
//  - Years/<plan>/scalar: one path's children run alone (PathRunner), on
//    rates drawn before and kept, so that only the years are timed;
//  - Years/<plan>/baseline and /avx2: eight paths' children side by side
//    (PathLanes<8>) in that form, on the same kept rates.
// Each line's per_path is the time of one path. A form the processor or
// the build does not have (ZOR_RISK_BASELINE_ONLY) is skipped, saying so.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/copy_run.h"
#include "risk/market_paths.h"
#include "risk/path_run.h"
#include "risk/risk_report.h"
#include "support/bench_runs.h"

namespace {

using namespace zor::risk;

constexpr std::uint64_t kPaths = 1024;  // a multiple of the lanes
constexpr int kLanes = 8;

// A plan's paths' family and market, as the risk run has them, and the
// rates of kPaths paths drawn once and kept.
struct Family {
  explicit Family(const std::string& name) {
    const zor::PlanFiles files = zorbench::files_of(zorbench::plan(name));
    auto tables = std::make_unique<zor::ChildPlanTables>();
    const zor::ProjectionContext context =
        zor::load_copy(*tables, files, static_cast<std::int16_t>(zorbench::kRunDate.year));
    family = path_family(*tables, context.fall_spring);
    const RiskSettings settings;
    market = std::make_unique<MarketPaths>(family.market_plan(settings.parental_mix, settings.student_mix),
                                           settings.market, built_in_market_data());
    kept = std::make_unique<KeptRates>(*market, family.number_of_children);
    rates.resize(kept->per_path() * kPaths);
    MarketPaths::SlotValues values{};
    for (std::uint64_t p = 0; p < kPaths; ++p) {
      market->draw(p, values);
      kept->keep(values, rates.data() + p * kept->per_path());
    }
  }
  PathFamily family;
  std::unique_ptr<MarketPaths> market;
  std::unique_ptr<KeptRates> kept;
  std::vector<float> rates;
};

const Family& family_of(const std::string& name) {
  static const Family largest("largest");
  static const Family typical("typical");
  return name == "largest" ? largest : typical;
}

void per_path(benchmark::State& state, std::uint64_t paths) {
  state.counters["per_path"] = benchmark::Counter(static_cast<double>(paths),
                                                  benchmark::Counter::kIsIterationInvariantRate |
                                                      benchmark::Counter::kInvert);
}

bool skipped_without(benchmark::State& state, VectorForm form) {
  if (form_available(form)) return false;
  state.SkipWithError((std::string("this processor or build has no ") + form_name(form) + " form").c_str());
  return true;
}

void draw(benchmark::State& state, const std::string& name, VectorForm form) {
  if (skipped_without(state, form)) return;
  const Family& f = family_of(name);
  MarketPaths::SlotValues values{};
  for (auto _ : state) {
    for (std::uint64_t p = 0; p < kPaths; ++p) {
      f.market->draw(p, values, form);
      benchmark::DoNotOptimize(values.data());
    }
  }
  per_path(state, kPaths);
}

void years_alone(benchmark::State& state, const std::string& name) {
  const Family& f = family_of(name);
  PathRunner runner(f.family, *f.market);
  for (auto _ : state) {
    for (std::uint64_t p = 0; p < kPaths; ++p) {
      runner.start(p, *f.kept, f.rates.data() + p * f.kept->per_path());
      for (int c = 1; c <= f.family.number_of_children; ++c) {
        benchmark::DoNotOptimize(runner.run_child(c, ExtraDeposit{}).negative_balance_total);
      }
    }
  }
  per_path(state, kPaths);
}

void years_in_lanes(benchmark::State& state, const std::string& name, VectorForm form) {
  if (skipped_without(state, form)) return;
  const Family& f = family_of(name);
  PathLanes<kLanes> lanes(f.family, *f.market);
  lanes.set_form(form);
  for (auto _ : state) {
    for (std::uint64_t first = 0; first < kPaths; first += kLanes) {
      std::uint64_t paths[kLanes];
      for (int k = 0; k < kLanes; ++k) paths[k] = first + static_cast<std::uint64_t>(k);
      lanes.start(paths, kLanes, *f.kept, f.rates.data());
      for (int c = 1; c <= f.family.number_of_children; ++c) lanes.run_child(c);
      benchmark::DoNotOptimize(lanes.lane(0).outcome(1).negative_balance_total);
    }
  }
  per_path(state, kPaths);
}

}  // namespace

BENCHMARK_CAPTURE(draw, largest/baseline, "largest", VectorForm::baseline)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(draw, largest/avx2, "largest", VectorForm::avx2)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(draw, typical/baseline, "typical", VectorForm::baseline)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(draw, typical/avx2, "typical", VectorForm::avx2)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(years_alone, largest/scalar, "largest")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(years_in_lanes, largest/baseline, "largest", VectorForm::baseline)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(years_in_lanes, largest/avx2, "largest", VectorForm::avx2)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(years_alone, typical/scalar, "typical")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(years_in_lanes, typical/baseline, "typical", VectorForm::baseline)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(years_in_lanes, typical/avx2, "typical", VectorForm::avx2)->Unit(benchmark::kMicrosecond);
