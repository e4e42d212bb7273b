// The background documents inside a whole run: reached from the end step
// also when the escape key stopped the report, and followed by the finish
// step.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "driver/run_driver.h"
#include "input/plan.h"
#include "support/memory_platform.h"
#include "recording_file_system.h"

namespace zor {
namespace {

struct WholeRun {
  RecordingFileSystem files;
  MemoryPrinter printer;
  ScriptedKeyboard keyboard;
  MemoryScreen screen;
  FixedClock clock{CalendarDate{2026, 3, 5}};
  RecordingProgramStarter program_starter;
  Platform platform{files, printer, keyboard, screen, clock, program_starter};
  int report_passes = 0;

  explicit WholeRun(const PlanSettings& settings) {
    Plan plan;
    plan.settings = settings;
    PlanChild child;
    child.name = "Robin Example";
    plan.children.push_back(child);
    const PlanFiles encoded = encode_plan(plan);
    files.memory.files["zor.mst"] = encoded.master;
    files.memory.files["children.zor"] = encoded.children;
    files.memory.files["funding.zor"] = encoded.funding;
  }

  // The real background documents; a stand-in report pass that prints one
  // line and ends its page with the page-break routine.
  void run() {
    RunSteps steps = default_run_steps();
    steps.project_child = [](ChildPlanTables&, int, const FundingRecord&, std::string_view,
                             const ProjectionContext&) {};
    steps.prepare_report = [](ChildPlanTables&) {};
    steps.run_report_pass = [this](ChildPlanTables&, ReportContext& report) {
      ++report_passes;
      report.printer.print().text("Report page").end();
      page_break(report.printer, report.pagination, report.keyboard);
      report.printer.print().text("Rest of the report").end();
    };
    run_report(platform, steps);
  }

  std::size_t call_index(const std::string& call) const {
    return static_cast<std::size_t>(std::find(files.calls.begin(), files.calls.end(), call) - files.calls.begin());
  }
};

PlanSettings settings_with_documents() {
  PlanSettings settings;
  settings.print_background = 1;
  settings.copies = 3;
  settings.final_form_feed = 'B';
  settings.page_numbering = 'N';
  settings.status_colour = 14;
  settings.closing_string = "#END#";
  return settings;
}

TEST(RunWithDocuments, EscapeStopsTheReportAndTheDocumentsStillPrint) {
  WholeRun run(settings_with_documents());
  run.files.memory.files["1.DOC"] = "Tuition\r\nBooks\r\n";
  run.files.memory.files["4.DOC"] = "";
  run.keyboard.keys = {"\x1b"};  // waiting at the report's first page break
  run.run();

  // The report's page and form feed; no further copy and no final form feed;
  // the blank line, the one document page with footer 1, the closing string.
  const std::string blanks7(7, ' ');
  std::string expected = "Report page\r\n\f";
  expected += "\r\n" + blanks7 + "Tuition\r\n" + blanks7 + "Books\r\n";
  for (int line = 3; line <= 58; ++line) expected += "\r\n";
  expected += std::string(36, ' ') + "-  1  -\r\n\r\n\r\n\f";
  expected += "#END#";
  EXPECT_EQ(run.printer.bytes, expected);
  EXPECT_EQ(run.report_passes, 1);
  EXPECT_EQ(run.program_starter.starts, 1);
  EXPECT_EQ(run.files.memory.files.count("4.DOC"), 0u);
  EXPECT_EQ(run.files.memory.files.count("1.DOC"), 1u);

  // The child files, left open by the escape key, are closed before the
  // first document is looked at.
  const std::size_t first_probe = run.call_index("open records 0.DOC 5");
  EXPECT_LT(run.call_index("close children.zor"), first_probe);
  EXPECT_LT(run.call_index("close funding.zor"), first_probe);
  EXPECT_EQ(std::count(run.screen.calls.begin(), run.screen.calls.end(), "line Printing Background Information"), 1);
}

TEST(RunWithDocuments, WithoutTheSettingNoDocumentIsTouched) {
  PlanSettings settings = settings_with_documents();
  for (int setting : {0, 2, 9}) {
    SCOPED_TRACE(setting);
    settings.print_background = setting;
    WholeRun run(settings);
    run.files.memory.files["4.DOC"] = "";
    run.run();
    EXPECT_EQ(run.call_index("open records 0.DOC 5"), run.files.calls.size());
    EXPECT_EQ(run.files.memory.files.count("4.DOC"), 1u);
  }
}

}  // namespace
}  // namespace zor
