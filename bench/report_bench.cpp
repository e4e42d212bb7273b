// The printed reports in memory: one whole report pass of the largest plan
// (seven children, every table and narrative, the cash flow summary), the
// largest run without its documents (nine copies, loading and projection
// included), and the forty background documents of 5000 lines read from disk,
// each to a printer that only counts.

#include <benchmark/benchmark.h>

#include "background/background_documents.h"
#include "driver/run_driver.h"
#include "driver/report_in_memory.h"
#include "platform/posix_platform.h"
#include "print/printer_output.h"
#include "reports/report_pass.h"
#include "support/bench_runs.h"

namespace {

void BM_ReportPassOfTheLargestPlan(benchmark::State& state) {
  const zor::Plan plan = zorbench::plan("largest");
  const zor::ProjectionContext context = zorbench::projection_context(plan);
  const auto prepared = zorbench::prepared_tables(zorbench::files_of(plan), context);
  auto tables = std::make_unique<zor::ChildPlanTables>();
  zorbench::CountingSink sink;
  zorbench::NoKeys keyboard;
  zor::PrinterChannel printer(sink);
  for (auto _ : state) {
    *tables = *prepared;
    zor::Pagination pagination;
    pagination.page_length = zor::kPageLength;
    pagination.page_numbering = plan.settings.page_numbering;
    zor::ReportContext report{printer, pagination, keyboard, *tables, zor::date_text(zorbench::kRunDate),
                              context.fall_spring};
    zor::run_report_pass(*tables, report);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(sink.bytes));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReportPassOfTheLargestPlan)->Unit(benchmark::kMicrosecond);

// The whole largest run but its documents, in memory.
void BM_LargestRunWithoutDocuments(benchmark::State& state) {
  zor::Plan plan = zorbench::plan("largest");
  plan.settings.print_background = 0;
  const zor::PlanFiles files = zorbench::files_of(plan);
  std::int64_t bytes = 0;
  std::string printed;
  for (auto _ : state) {
    zor::run_report_in_memory(files, zorbench::kRunDate, printed);
    bytes += static_cast<std::int64_t>(printed.size());
  }
  state.SetBytesProcessed(bytes);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LargestRunWithoutDocuments)->Unit(benchmark::kMillisecond);

// The POSIX file system inside one folder.
class FolderFiles : public zor::FileSystem {
 public:
  explicit FolderFiles(std::string folder) : folder_(std::move(folder)) {}
  std::unique_ptr<zor::RecordFile> open_records(const std::string& name, int record_length) override {
    return files_.open_records(folder_ + "/" + name, record_length);
  }
  std::unique_ptr<zor::ByteReader> open_input(const std::string& name) override {
    return files_.open_input(folder_ + "/" + name);
  }
  void remove(const std::string& name) override { files_.remove(folder_ + "/" + name); }

 private:
  zor::PosixFileSystem files_;
  std::string folder_;
};

void BM_FortyDocumentsOf5000Lines(benchmark::State& state) {
  const zorbench::DocumentFolder folder(zor::kLastDocumentNumber, 5000);
  FolderFiles files(folder.path());
  zorbench::CountingSink sink;
  zorbench::NoKeys keyboard;
  zorbench::NoScreen screen;
  zor::PrinterChannel printer(sink);
  for (auto _ : state) {
    zor::Pagination pagination;
    zor::BackgroundContext background{printer, pagination, keyboard, files, screen, 15, {}};
    zor::print_background_documents(background);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(sink.bytes));
  state.SetItemsProcessed(state.iterations() * (zor::kLastDocumentNumber + 1) * 5000);  // document lines
}
BENCHMARK(BM_FortyDocumentsOf5000Lines)->Unit(benchmark::kMillisecond);

}  // namespace
