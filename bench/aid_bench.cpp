// The aid layer: the Student Aid Index of one application, over the 145
// published 2026-27 test records that give one (an application's formula
// and figures, the Pell indicators), side by side with reading the same
// records from their text (the layout's fields looked up by path), and the
// Pell Grant on top of the SAI.

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

#include "aid/isir_application.h"
#include "aid/pell_grant.h"
#include "aid/student_aid_index.h"

namespace {

// The records file of the repository, found from this source's own place.
std::vector<std::string> record_lines() {
  std::string source = __FILE__;
  const std::string folder = source.substr(0, source.find_last_of('/'));
  std::ifstream in(folder + "/../data/aid-2026-27/test-records.txt", std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<zor::aid::SaiInputs> applications(const std::vector<std::string>& lines) {
  std::vector<zor::aid::SaiInputs> out;
  for (const std::string& line : lines) {
    const zor::aid::IsirApplication a = zor::aid::read_application(zor::aid::IsirRecord(zor::aid::record_layout_2026_27(), line));
    if (a.state == zor::aid::ApplicationState::complete || a.state == zor::aid::ApplicationState::provisional) {
      out.push_back(a.inputs);
    }
  }
  return out;
}

void BM_SaiPerRecord(benchmark::State& state) {
  const std::vector<zor::aid::SaiInputs> inputs = applications(record_lines());
  const zor::aid::AwardYear& year = zor::aid::award_year_2026_27();
  for (auto _ : state) {
    for (const zor::aid::SaiInputs& in : inputs) benchmark::DoNotOptimize(zor::aid::student_aid_index(in, year));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(inputs.size()));
  state.counters["records"] = static_cast<double>(inputs.size());
}
BENCHMARK(BM_SaiPerRecord);

void BM_SaiAndPellPerRecord(benchmark::State& state) {
  const std::vector<zor::aid::SaiInputs> inputs = applications(record_lines());
  const zor::aid::AwardYear& year = zor::aid::award_year_2026_27();
  for (auto _ : state) {
    for (const zor::aid::SaiInputs& in : inputs) {
      benchmark::DoNotOptimize(zor::aid::pell_grant(zor::aid::student_aid_index(in, year), 30000, year));
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(inputs.size()));
}
BENCHMARK(BM_SaiAndPellPerRecord);

void BM_ReadRecord(benchmark::State& state) {
  const std::vector<std::string> lines = record_lines();
  for (auto _ : state) {
    for (const std::string& line : lines) {
      benchmark::DoNotOptimize(zor::aid::read_application(zor::aid::IsirRecord(zor::aid::record_layout_2026_27(), line)));
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lines.size()));
}
BENCHMARK(BM_ReadRecord);

}  // namespace
