// The model per child: the projection of one child of the largest plan (49
// school years, 51 deposits) into the child plan tables, and its funding
// account simulation heard by a recording listener.

#include <benchmark/benchmark.h>

#include "input/input_files.h"
#include "model/child_plan_tables.h"
#include "model/projection.h"
#include "model/recording_listener.h"
#include "model/simulation.h"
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
  child.funding = zor::FundingRecord(files.funding.substr(0, zor::kFundingRecordLength));
  child.children_record = files.children.substr(0, zor::kChildRecordLength);
  return child;
}

// The tables as a copy starts them: cleared, with the run values set.
void start_copy(zor::ChildPlanTables& tables, const zor::ProjectionContext& context) {
  zor::clear_for_next_copy(tables);
  tables.number_of_children = 1;
  tables.current_year = context.current_year;
}

void BM_ProjectOneChild(benchmark::State& state) {
  const OneChild child = first_child_of_the_largest_plan();
  auto tables = std::make_unique<zor::ChildPlanTables>();
  for (auto _ : state) {
    start_copy(*tables, child.context);
    zor::project_child(*tables, 1, child.funding, child.children_record, child.context);
    benchmark::DoNotOptimize(tables->child[1].total_future_costs);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ProjectOneChild);

// The same and then the report-pass adjustments and the simulation of every
// plan year, each call recorded.
void BM_ProjectAndSimulateOneChild(benchmark::State& state) {
  const OneChild child = first_child_of_the_largest_plan();
  auto tables = std::make_unique<zor::ChildPlanTables>();
  zor::RecordingListener listener;
  for (auto _ : state) {
    start_copy(*tables, child.context);
    zor::project_child(*tables, 1, child.funding, child.children_record, child.context);
    zor::prepare_report(*tables);
    zor::adjust_first_school_year(*tables, 1, child.context.fall_spring);
    zor::take_off_years_until_school(*tables, 1);
    listener.clear();
    zor::simulate_child(*tables, 1, child.context.fall_spring, listener);
    benchmark::DoNotOptimize(listener.events().data());
  }
  state.counters["events"] = static_cast<double>(listener.events().size());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ProjectAndSimulateOneChild);

}  // namespace
