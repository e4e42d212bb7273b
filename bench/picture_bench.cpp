// Numbers through pictures per second: the work of every amount and rate on
// a report line, picture by picture, and of the plain number text.

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/posix_platform.h"
#include "print/printer_output.h"
#include "support/counting_sink.h"

namespace {

constexpr std::size_t kSamples = 4096;  // a power of two

// Amounts as the reports print them: whole dollars to a few million, some
// negative, some with cents.
std::vector<float> sample_amounts() {
  std::mt19937 random(42);
  std::vector<float> values;
  for (std::size_t i = 0; i < kSamples; ++i) {
    const double magnitude = std::pow(10.0, std::uniform_real_distribution<double>(0.0, 6.5)(random));
    values.push_back(static_cast<float>(random() % 5 == 0 ? -magnitude : magnitude));
  }
  return values;
}

// Values evenly spread from 0 to `most`: rates, years of school.
std::vector<float> sample_up_to(float most, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<float> values;
  for (std::size_t i = 0; i < kSamples; ++i) values.push_back(std::uniform_real_distribution<float>(0.0f, most)(random));
  return values;
}

void through(benchmark::State& state, const zor::Picture& picture, const std::vector<float>& values) {
  std::string out;
  std::size_t i = 0;
  for (auto _ : state) {
    out.clear();
    zor::append_through_picture(out, picture, values[i++ & (kSamples - 1)]);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_WholeAmountPicture(benchmark::State& state) { through(state, zor::whole_amount_picture(), sample_amounts()); }
BENCHMARK(BM_WholeAmountPicture);

void BM_WideAmountPicture(benchmark::State& state) { through(state, zor::wide_amount_picture(), sample_amounts()); }
BENCHMARK(BM_WideAmountPicture);

void BM_PercentPicture(benchmark::State& state) { through(state, zor::percent_picture(), sample_up_to(15, 7)); }
BENCHMARK(BM_PercentPicture);

void BM_SmallPercentPicture(benchmark::State& state) {
  through(state, zor::small_percent_picture(), sample_up_to(9.99f, 8));
}
BENCHMARK(BM_SmallPercentPicture);

void BM_TwoDigitPicture(benchmark::State& state) { through(state, zor::two_digit_picture(), sample_up_to(99, 9)); }
BENCHMARK(BM_TwoDigitPicture);

// The pictures built while printing: the trust picture "$ " and N "#", the
// rollover picture " $", N "#" and ",".
void BM_TrustPicture(benchmark::State& state) { through(state, zor::Picture("$ #######"), sample_amounts()); }
BENCHMARK(BM_TrustPicture);

void BM_RolloverPicture(benchmark::State& state) { through(state, zor::Picture(" $#######,"), sample_amounts()); }
BENCHMARK(BM_RolloverPicture);

// The narrative's double-precision values.
void BM_DoubleThroughWideAmountPicture(benchmark::State& state) {
  const std::vector<float> singles = sample_amounts();
  std::string out;
  std::size_t i = 0;
  for (auto _ : state) {
    out.clear();
    zor::append_through_picture_double(out, zor::wide_amount_picture(), singles[i++ & (kSamples - 1)] * 1.0000001);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DoubleThroughWideAmountPicture);

// Number text: of a single (inside captions) and of a 16-bit integer (page
// numbers, years).
void BM_NumberTextOfASingle(benchmark::State& state) {
  const std::vector<float> values = sample_amounts();
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(zor::number_text(values[i++ & (kSamples - 1)]));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NumberTextOfASingle);

void BM_NumberTextOfAnInteger(benchmark::State& state) {
  std::int16_t value = 0;
  for (auto _ : state) benchmark::DoNotOptimize(zor::number_text(static_cast<std::int16_t>(value++ & 4095)));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NumberTextOfAnInteger);


// A funding account row: eight numbers at their columns, one statement.
void BM_FundingAccountRow(benchmark::State& state) {
  const std::vector<float> values = sample_amounts();
  zorbench::CountingSink sink;
  zor::PrinterChannel printer(sink);
  std::size_t i = 0;
  for (auto _ : state) {
    const float* v = &values[(i += 8) & (kSamples - 8)];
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

// A background document line: seven blanks, the text, the line end.
void BM_DocumentLine(benchmark::State& state) {
  const std::string line = "tuition family deposit yield trust rate parental student growth";
  zorbench::CountingSink sink;
  zor::PrinterChannel printer(sink);
  for (auto _ : state) printer.print_line_at(8, line, true);
  benchmark::DoNotOptimize(sink.bytes);
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(line.size() + 9));
}
BENCHMARK(BM_DocumentLine);

// The same lines into the run's own printer sink (to /dev/null), with a
// page end every 56 lines as the documents' pages have: the sink's buffer
// and its deliveries as in a run.
void BM_DocumentLineIntoThePrinterSink(benchmark::State& state) {
  const std::string line = "tuition family deposit yield trust rate parental student growth";
  zor::PosixPrinterSink sink("/dev/null", zor::PosixPrinterSink::kPageInterval);
  zor::PrinterChannel printer(sink);
  int lines = 0;
  for (auto _ : state) {
    printer.print_line_at(8, line, true);
    if (++lines == 56) {
      printer.print().form_feed().keep();
      lines = 0;
    }
  }
  printer.close();
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(line.size() + 9));
}
BENCHMARK(BM_DocumentLineIntoThePrinterSink);

}  // namespace
