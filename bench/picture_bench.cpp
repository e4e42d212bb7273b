// Numbers through pictures per second: the work of every amount and rate on
// a report line.

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "print/printer_output.h"

namespace {

// Amounts as the reports print them: whole dollars to a few million, some
// negative, some with cents; rates of a few percent.
std::vector<float> sample_amounts() {
  std::mt19937 random(42);
  std::vector<float> values;
  for (int i = 0; i < 4096; ++i) {
    const double magnitude = std::pow(10.0, std::uniform_real_distribution<double>(0.0, 6.5)(random));
    values.push_back(static_cast<float>(random() % 5 == 0 ? -magnitude : magnitude));
  }
  return values;
}

std::vector<float> sample_rates() {
  std::mt19937 random(7);
  std::vector<float> values;
  for (int i = 0; i < 4096; ++i) values.push_back(std::uniform_real_distribution<float>(0.0f, 15.0f)(random));
  return values;
}

void amounts_through(benchmark::State& state, const zor::Picture& picture, const std::vector<float>& values) {
  std::string out;
  std::size_t i = 0;
  for (auto _ : state) {
    out.clear();
    zor::append_through_picture(out, picture, values[i++ & 4095]);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_WholeAmountPicture(benchmark::State& state) {
  amounts_through(state, zor::whole_amount_picture(), sample_amounts());
}
BENCHMARK(BM_WholeAmountPicture);

void BM_WideAmountPicture(benchmark::State& state) {
  amounts_through(state, zor::wide_amount_picture(), sample_amounts());
}
BENCHMARK(BM_WideAmountPicture);

void BM_PercentPicture(benchmark::State& state) {
  amounts_through(state, zor::percent_picture(), sample_rates());
}
BENCHMARK(BM_PercentPicture);

void BM_DoubleThroughWideAmountPicture(benchmark::State& state) {
  const std::vector<float> singles = sample_amounts();
  std::string out;
  std::size_t i = 0;
  for (auto _ : state) {
    out.clear();
    zor::append_through_picture_double(out, zor::wide_amount_picture(), singles[i++ & 4095] * 1.0000001);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DoubleThroughWideAmountPicture);

// A sink that only counts, so that the channel's own work is measured.
class CountingSink : public zor::PrinterSink {
 public:
  std::size_t bytes = 0;
  void write(std::string_view data) override { bytes += data.size(); }
  void flush() override {}
  void close() override {}
};

// A funding account row: eight numbers at their columns, one statement.
void BM_FundingAccountRow(benchmark::State& state) {
  const std::vector<float> values = sample_amounts();
  CountingSink sink;
  zor::PrinterChannel printer(sink);
  std::size_t i = 0;
  for (auto _ : state) {
    const float* v = &values[(i += 8) & 4088];
    printer.print()
        .text("2031")
        .at(5).amount(zor::wide_amount_picture(), v[0])
        .at(15).amount(zor::whole_amount_picture(), v[1])
        .at(24).amount(zor::whole_amount_picture(), v[2])
        .at(33).amount(zor::wide_amount_picture(), v[3])
        .at(43).amount(zor::whole_amount_picture(), v[4])
        .at(52).amount(zor::whole_amount_picture(), v[5])
        .at(60).amount(zor::wide_amount_picture(), v[6])
        .at(70).amount(zor::wide_amount_picture(), v[7])
        .end();
  }
  benchmark::DoNotOptimize(sink.bytes);
  state.SetItemsProcessed(state.iterations() * 8);
}
BENCHMARK(BM_FundingAccountRow);

}  // namespace
