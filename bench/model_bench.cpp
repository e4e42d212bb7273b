// The model: the projection of one child of the largest plan (49 school
// years, 51 deposits) into the child plan tables, and the whole model of one
// copy of the largest plan (seven such children loaded, projected and
// prepared, their simulations, rollovers, alternatives and funding analyses,
// and the cash flow summary) heard by a listener that counts the years.

#include <benchmark/benchmark.h>

#include "input/input_files.h"
#include "model/child_plan_tables.h"
#include "model/copy_run.h"
#include "model/projection.h"
#include "support/bench_runs.h"

namespace {

struct OneChild {
  zor::ProjectionContext context;
  zor::FundingRecord funding{std::string(zor::kFundingRecordLength, ' ')};
  std::string children_record;
};

OneChild first_child_of_the_largest_plan() {
  const zor::Plan plan = zorbench::plan("largest");
  const zor::PlanFiles files = zorbench::files_of(plan);
  OneChild child;
  child.context = zorbench::projection_context(plan);
  child.funding = zor::FundingRecord(zor::record_of(files.funding, 1, zor::kFundingRecordLength));
  child.children_record = zor::record_of(files.children, 1, zor::kChildRecordLength);
  return child;
}

void BM_ProjectOneChild(benchmark::State& state) {
  const OneChild child = first_child_of_the_largest_plan();
  auto tables = std::make_unique<zor::ChildPlanTables>();
  for (auto _ : state) {
    // The tables as a copy starts them: cleared, with the run values set.
    zor::clear_for_next_copy(*tables);
    tables->number_of_children = 1;
    tables->current_year = child.context.current_year;
    zor::project_child(*tables, 1, child.funding, child.children_record, child.context);
    benchmark::DoNotOptimize(tables->child[1].total_future_costs);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ProjectOneChild);

// Counts the simulated years.
class YearCounter final : public zor::CopyListener {
 public:
  void year_row(const zor::YearRow&) override { ++years; }
  long years = 0;
};

void BM_ModelOfTheLargestPlan(benchmark::State& state) {
  const zor::PlanFiles files = zorbench::files_of(zorbench::plan("largest"));
  auto tables = std::make_unique<zor::ChildPlanTables>();
  YearCounter counter;
  for (auto _ : state) {
    zor::clear_for_next_copy(*tables);
    zor::run_model(*tables, files, static_cast<std::int16_t>(zorbench::kRunDate.year), counter);
    benchmark::DoNotOptimize(tables->summary.cash_flow_grand_total);
  }
  state.counters["years"] = static_cast<double>(counter.years) / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ModelOfTheLargestPlan)->Unit(benchmark::kMicrosecond);

}  // namespace
