// The planning layer: the results of one model run, the deposit solver for
// one child, and the whole family summary (results, then every child
// solved twice in file order: one sum now and the level deposit), for a
// typical family (two children, bench/plans/two_children.toml) and for the
// largest plan (seven children of 49 school years). Next to them, for
// scale, one run of the model alone (model_bench's
// BM_ModelOfTheLargestPlan) and one encoding of the plan; and the summary
// with the aid estimate beside it.
//
// BM_SummaryRequest is what POST /api/summary does in process with the
// typical plan (bench/plans/typical.toml): the plan text read, its checks
// (the report run in memory, once per plan text), the summary and its
// JSON; BM_Results/typical beside it is one model run of the same plan.

#include <benchmark/benchmark.h>

#include "planning/aid_estimate.h"
#include "planning/deposit_solver.h"
#include "planning/family_summary.h"
#include "planfile/plan_document.h"
#include "planning/plan_checks.h"
#include "planning/results.h"
#include "planning/summary_forms.h"
#include "support/bench_runs.h"

namespace {

void BM_EncodePlan(benchmark::State& state, const char* name) {
  const zor::Plan plan = zorbench::plan(name);
  for (auto _ : state) benchmark::DoNotOptimize(zor::encode_plan(plan));
}
BENCHMARK_CAPTURE(BM_EncodePlan, two_children, "two_children");
BENCHMARK_CAPTURE(BM_EncodePlan, largest, "largest");

void BM_Results(benchmark::State& state, const char* name) {
  const zor::PlanFiles files = zorbench::files_of(zorbench::plan(name));
  for (auto _ : state) benchmark::DoNotOptimize(zor::planning::results_of(files, zorbench::kRunDate.year));
}
BENCHMARK_CAPTURE(BM_Results, two_children, "two_children");
BENCHMARK_CAPTURE(BM_Results, typical, "typical");
BENCHMARK_CAPTURE(BM_Results, largest, "largest");

void BM_SolveYoungerChild(benchmark::State& state) {
  const zor::Plan plan = zorbench::plan("two_children");
  int runs = 0;
  for (auto _ : state) {
    const zor::planning::SolvedDeposit solved = zor::planning::solve_deposit(plan, zorbench::kRunDate.year, 2);
    runs = solved.model_runs;
    benchmark::DoNotOptimize(solved.yearly);
  }
  state.counters["model_runs"] = runs;
}
BENCHMARK(BM_SolveYoungerChild)->Unit(benchmark::kMicrosecond);

void BM_FamilySummary(benchmark::State& state, const char* name) {
  const zor::Plan plan = zorbench::plan(name);
  for (auto _ : state) benchmark::DoNotOptimize(zor::planning::summarize(plan, zorbench::kRunDate));
}
BENCHMARK_CAPTURE(BM_FamilySummary, two_children, "two_children")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FamilySummary, typical, "typical")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FamilySummary, largest, "largest")->Unit(benchmark::kMillisecond);

void BM_SummaryRequest(benchmark::State& state, const char* name) {
  const std::string text = zorbench::plan_text(name);
  for (auto _ : state) {
    const zor::PlanDocument document = zor::read_plan_document_any(text);
    const zor::planning::CheckedPlan checked = zor::planning::check_plan(document, zorbench::kRunDate);
    benchmark::DoNotOptimize(zor::planning::summary_json(
        zor::planning::summarize(checked.plan, zorbench::kRunDate, zor::planning::saving_years(document))));
  }
}
BENCHMARK_CAPTURE(BM_SummaryRequest, typical, "typical")->Unit(benchmark::kMicrosecond);

// The request's checks alone (the report run in memory among them).
void BM_PlanChecks(benchmark::State& state, const char* name) {
  const zor::PlanDocument document = zor::read_plan_document_any(zorbench::plan_text(name));
  for (auto _ : state) benchmark::DoNotOptimize(zor::planning::check_plan(document, zorbench::kRunDate));
}
BENCHMARK_CAPTURE(BM_PlanChecks, typical, "typical")->Unit(benchmark::kMicrosecond);
// The summary with the reading after the expected grants, beside
// BM_FamilySummary (the same plan without finances): a made-up family of
// modest income, so that every child has grants; the grants are estimated
// again on the deposits found until they settle, each round a summary.
void BM_FamilySummaryWithAid(benchmark::State& state, const char* name) {
  const zor::Plan plan = zorbench::plan(name);
  zor::planning::AidFinances finances;
  finances.parent_earnings = 38000;
  finances.other_parent_earnings = 21000;
  finances.adjusted_gross_income = 59000;
  finances.income_tax = 2100;
  finances.family_size = 2 + static_cast<int>(plan.children.size());
  finances.income_growth_percent = 2;
  int rounds = 0;
  for (auto _ : state) {
    const zor::planning::FamilySummary summary = zor::planning::summarize(plan, zorbench::kRunDate);
    const zor::planning::AfterGrants aid =
        zor::planning::after_expected_grants(finances, plan, zorbench::kRunDate, {});
    rounds = aid.rounds;
    benchmark::DoNotOptimize(summary.family.level.yearly);
    benchmark::DoNotOptimize(aid.summary.family.level.yearly);
  }
  state.counters["rounds"] = rounds;
}
BENCHMARK_CAPTURE(BM_FamilySummaryWithAid, two_children, "two_children")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FamilySummaryWithAid, largest, "largest")->Unit(benchmark::kMillisecond);

}  // namespace
