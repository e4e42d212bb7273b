// A family's plan over market paths (zorplan risk), next to one run of the
// deterministic model of the same plan: 10,000 paths of the largest plan
// (7 children of 51 plan years) and of a typical two-child family on one
// core, the figures alone and with the deposits for the target chance;
// then 1,000,000 paths of the largest plan with 1, 2, 4 and 8 workers and
// of the typical family with its deposits, and the peak memory of the
// process. ZOR_BENCH_QUICK=1 (bench/run-all --quick) runs the million
// paths as 20,000, to check that everything runs.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>
#include <memory>

#include "model/copy_run.h"
#include "risk/risk_report.h"
#include "support/bench_runs.h"

namespace {

using namespace zor::risk;

RiskSettings settings(std::uint64_t paths, int workers, bool deposits) {
  RiskSettings s;
  s.paths = paths;
  s.workers = workers;
  s.solve_deposits = deposits;
  return s;
}

// One deterministic model run of the plan (its whole copy: projection,
// simulations, rollovers, alternatives, summary), as the exact report has it.
void model_run(benchmark::State& state, const std::string& name) {
  const zor::PlanFiles files = zorbench::files_of(zorbench::plan(name));
  auto tables = std::make_unique<zor::ChildPlanTables>();
  zor::CopyListener quiet;
  for (auto _ : state) {
    zor::clear_for_next_copy(*tables);
    zor::run_model(*tables, files, static_cast<std::int16_t>(zorbench::kRunDate.year), quiet);
    benchmark::DoNotOptimize(tables->summary.cash_flow_grand_total);
  }
}

void risk_run(benchmark::State& state, const std::string& name, std::uint64_t paths, int workers, bool deposits) {
  const zor::Plan plan = zorbench::plan(name);
  const RiskSettings s = settings(paths, workers, deposits);
  for (auto _ : state) {
    const RiskReport report = run_risk(plan, zorbench::kRunDate, s);
    benchmark::DoNotOptimize(report.family.chance);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(paths));  // paths per second
}

void BM_Model_Largest(benchmark::State& state) { model_run(state, "largest"); }
void BM_Model_Typical(benchmark::State& state) { model_run(state, "typical"); }
void BM_Risk10000_Largest(benchmark::State& state) { risk_run(state, "largest", 10000, 1, false); }
void BM_Risk10000_Typical(benchmark::State& state) { risk_run(state, "typical", 10000, 1, false); }
void BM_Risk10000WithDeposits_Largest(benchmark::State& state) { risk_run(state, "largest", 10000, 1, true); }
void BM_Risk10000WithDeposits_Typical(benchmark::State& state) { risk_run(state, "typical", 10000, 1, true); }

double peak_rss_mib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024;
}

// Arguments: workers, 1 with the deposits.
void BM_MillionPaths_Largest(benchmark::State& state) {
  const bool quick = std::getenv("ZOR_BENCH_QUICK") != nullptr;
  const std::uint64_t paths = quick ? 20000 : 1000000;
  risk_run(state, "largest", paths, static_cast<int>(state.range(0)), state.range(1) != 0);
  state.counters["peak_rss_MiB"] = peak_rss_mib();
}

// The typical family with its deposits: the required deposits of the
// million paths in sketches.
void BM_MillionPaths_Typical(benchmark::State& state) {
  const bool quick = std::getenv("ZOR_BENCH_QUICK") != nullptr;
  const std::uint64_t paths = quick ? 20000 : 1000000;
  risk_run(state, "typical", paths, static_cast<int>(state.range(0)), state.range(1) != 0);
  state.counters["peak_rss_MiB"] = peak_rss_mib();
}

}  // namespace

BENCHMARK(BM_Model_Largest)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Model_Typical)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Risk10000_Largest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Risk10000_Typical)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Risk10000WithDeposits_Largest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Risk10000WithDeposits_Typical)->Unit(benchmark::kMillisecond);
// Peak memory is the process's: run one case alone to read it, e.g.
// --benchmark_filter=Million.*/8/0.
BENCHMARK(BM_MillionPaths_Largest)
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({4, 0})
    ->Args({8, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK(BM_MillionPaths_Typical)
    ->Args({1, 1})
    ->Args({8, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
