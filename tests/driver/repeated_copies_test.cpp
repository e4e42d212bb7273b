// Further copies printed again from the record of an earlier one must be
// indistinguishable from copies computed afresh: the same bytes in the same
// pieces to the printer, the same looks at the keyboard, the same end after
// the escape key or a failing printer, and a copy computed again when its
// records changed.

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "driver/run_driver.h"
#include "input/plan.h"
#include "support/memory_platform.h"
#include "support/golden_run.h"

namespace zor {
namespace {

// A memory printer that also notes every call, so that the pieces the
// bytes came in and the page ends are compared too.
class CallNotingPrinter : public MemoryPrinter {
 public:
  std::vector<std::string> calls;
  void write(std::string_view data) override {
    calls.push_back("write " + std::to_string(data.size()));
    MemoryPrinter::write(data);
  }
  void page_end() override {
    calls.push_back("page end");
    MemoryPrinter::page_end();
  }
};

struct Outcome {
  int exit_status = 0;
  std::string bytes;
  std::vector<std::string> printer_calls;
  std::string errors;
  int polls = 0;
  std::size_t keys_left = 0;
  std::map<std::string, std::string> files;
  std::vector<std::string> opened;
};

struct RunSetup {
  Plan plan;
  std::deque<std::string> keys;
  std::optional<std::int64_t> fail_at_byte;
  std::map<std::string, std::string> documents;
  // Called between copies with the files, e.g. to change one.
  std::function<void(std::map<std::string, std::string>&, int copy)> between_copies;
};

// How often a run carried out the steps of a copy.
struct StepCounts {
  int projections = 0;
  int report_passes = 0;
};

Outcome run(const RunSetup& setup, bool repeat_copies, StepCounts* counts = nullptr) {
  const PlanFiles files = encode_plan(setup.plan);
  MemoryPlatform memory;
  CallNotingPrinter printer;
  memory.files.files = {{kMasterFileName, files.master},
                        {kChildrenFileName, files.children},
                        {kFundingFileName, files.funding}};
  for (const auto& [name, bytes] : setup.documents) memory.files.files[name] = bytes;
  memory.clock.date = {2026, 3, 5};
  memory.keyboard.keys = setup.keys;
  printer.fail_at_byte = setup.fail_at_byte;

  RunSteps steps = default_run_steps();
  steps.copies_repeat_alike = repeat_copies;
  if (counts) {
    steps.project_child = [counts](ChildPlanTables& tables, int c, const FundingRecord& funding,
                                   std::string_view children, const ProjectionContext& context) {
      ++counts->projections;
      project_child(tables, c, funding, children, context);
    };
    steps.run_report_pass = [counts](ChildPlanTables& tables, ReportContext& report) {
      ++counts->report_passes;
      run_report_pass(tables, report);
    };
  }
  int copy = 1;
  if (setup.between_copies) {
    steps.clear_for_next_copy = [&](ChildPlanTables& tables) {
      clear_for_next_copy(tables);
      setup.between_copies(memory.files.files, ++copy);
    };
  }
  Platform platform{memory.files, printer, memory.keyboard, memory.screen, memory.clock, memory.program_starter};
  std::ostringstream errors;
  Outcome outcome;
  outcome.exit_status = run_report_to_exit_status(platform, steps, errors, {});
  outcome.bytes = printer.bytes;
  outcome.printer_calls = printer.calls;
  outcome.errors = errors.str();
  outcome.polls = memory.keyboard.polls;
  outcome.keys_left = memory.keyboard.keys.size();
  outcome.files = memory.files.files;
  outcome.opened = memory.files.opened;
  return outcome;
}

void expect_same(const Outcome& computed, const Outcome& repeated) {
  EXPECT_EQ(computed.exit_status, repeated.exit_status);
  EXPECT_EQ(zortest::readable_diff(computed.bytes, repeated.bytes), "");
  EXPECT_EQ(computed.printer_calls, repeated.printer_calls);
  EXPECT_EQ(computed.errors, repeated.errors);
  EXPECT_EQ(computed.polls, repeated.polls);
  EXPECT_EQ(computed.keys_left, repeated.keys_left);
  EXPECT_EQ(computed.files, repeated.files);
  EXPECT_EQ(computed.opened, repeated.opened);
}

Plan golden_plan(const std::string& name, std::int16_t copies) {
  Plan plan = zortest::load_golden_case(name).plan;
  plan.settings.copies = copies;
  return plan;
}

std::string document_of(int lines) {
  std::string text;
  for (int i = 1; i <= lines; ++i) text += "Line " + std::to_string(i) + " of the family's notes\r\n";
  return text;
}

// Plans with rollover, page footers, page breaks inside tables and
// summaries, seven children, and a final form feed.
TEST(RepeatedCopies, PrintWhatComputedCopiesPrint) {
  for (const auto& [name, copies] : std::vector<std::pair<std::string, std::int16_t>>{
           {"two_children_rollover", 3}, {"long_plan", 4}, {"seven_children", 2}, {"two_copies_form_feed_b", 5}}) {
    SCOPED_TRACE(name);
    RunSetup setup{golden_plan(name, copies), {}, {}, {}, {}};
    const Outcome computed = run(setup, false);
    ASSERT_EQ(computed.exit_status, 0) << computed.errors;
    expect_same(computed, run(setup, true));
  }
}

// The escape key at every page end of a three-copy run with background
// documents, and other keys taken before it.
TEST(RepeatedCopies, EscapeAtEveryPageEnd) {
  Plan plan = golden_plan("two_children_rollover", 3);
  plan.settings.print_background = 1;
  RunSetup setup{plan, {}, {}, {{"1.DOC", document_of(60)}}, {}};
  const int polls = run(setup, false).polls;
  ASSERT_GT(polls, 20);
  for (int escape_at = 1; escape_at <= polls; ++escape_at) {
    SCOPED_TRACE(escape_at);
    setup.keys.clear();
    for (int k = 1; k < escape_at; ++k) setup.keys.push_back(k % 3 == 0 ? "x" : "");
    setup.keys.push_back("\x1b");
    expect_same(run(setup, false), run(setup, true));
  }
}

// A printer failing at bytes spread over the second and third copies, and
// at each of their form feeds (the sink is still told of that page end).
TEST(RepeatedCopies, PrinterFailingInsideARepeatedCopy) {
  RunSetup setup{golden_plan("long_plan", 3), {}, {}, {}, {}};
  const std::string bytes = run(setup, false).bytes;
  const auto whole = static_cast<std::int64_t>(bytes.size());
  std::vector<std::int64_t> failing_bytes;
  for (std::int64_t k = whole / 3 - 5; k < whole; k += whole / 97) failing_bytes.push_back(k);
  for (std::size_t at = bytes.find('\f', bytes.size() / 3); at != std::string::npos; at = bytes.find('\f', at + 1)) {
    failing_bytes.push_back(static_cast<std::int64_t>(at));
  }
  for (const std::int64_t k : failing_bytes) {
    SCOPED_TRACE(k);
    setup.fail_at_byte = k;
    const Outcome computed = run(setup, false);
    ASSERT_EQ(computed.exit_status, 255);
    expect_same(computed, run(setup, true));
  }
}

// A funding or children file changed between copies: the changed copy is
// computed from its records (and differs from the first), and the copies
// after it follow it.
TEST(RepeatedCopies, ChangedRecordsAreComputedAgain) {
  const Plan plan = golden_plan("two_children_rollover", 4);
  Plan changed = plan;
  changed.children[1].trust_assets += 1000;
  changed.children[0].name = "Quentin";
  const PlanFiles changed_files = encode_plan(changed);
  const Outcome unchanged = run(RunSetup{plan, {}, {}, {}, {}}, false);
  for (const char* file : {kFundingFileName, kChildrenFileName}) {
    for (int at_copy : {2, 3}) {
      SCOPED_TRACE(std::string(file) + " changed before copy " + std::to_string(at_copy));
      RunSetup setup{plan, {}, {}, {}, {}};
      setup.between_copies = [&](std::map<std::string, std::string>& files, int copy) {
        if (copy != at_copy) return;
        files[file] = std::string(file) == kFundingFileName ? changed_files.funding : changed_files.children;
      };
      const Outcome computed = run(setup, false);
      ASSERT_EQ(computed.exit_status, 0) << computed.errors;
      expect_same(computed, run(setup, true));
      // The change shows: the run is not the one of the unchanged files.
      EXPECT_NE(computed.bytes, unchanged.bytes);
    }
  }
}

// Copies that read the records of the recorded one are printed from the
// record: of four copies only two are projected and reported. The second
// starts after the first one's pages, with another line count, and is
// recorded in its turn; the third and fourth start where it started.
TEST(RepeatedCopies, CopiesReadingTheSameRecordsAreNotComputedAgain) {
  const RunSetup setup{golden_plan("two_children_rollover", 4), {}, {}, {}, {}};
  StepCounts repeated, computed;
  expect_same(run(setup, false, &computed), run(setup, true, &repeated));
  EXPECT_EQ(computed.report_passes, 4);
  EXPECT_EQ(computed.projections, 4 * 2);
  EXPECT_EQ(repeated.report_passes, 2);
  EXPECT_EQ(repeated.projections, 2 * 2);
}

// A repeat leaves the printer channel's column alone, so a copy is kept
// only when the column at every look at the keyboard and at its end is the
// one it began in. Without page numbering the cash flow summary's page
// break comes with its row still open (the column far from 1): such copies
// are computed every time, and the escape key at any of their page ends
// leaves the printer where a computed copy leaves it.
TEST(RepeatedCopies, ACopyWithAPageBreakInsideAnOpenLineIsComputedEveryTime) {
  Plan plan = golden_plan("long_plan", 3);
  plan.settings.page_numbering = 'N';
  RunSetup setup{plan, {}, {}, {}, {}};
  StepCounts repeated;
  const Outcome computed = run(setup, false);
  expect_same(computed, run(setup, true, &repeated));
  EXPECT_EQ(repeated.report_passes, 3);
  for (int escape_at = 1; escape_at <= computed.polls; ++escape_at) {
    SCOPED_TRACE(escape_at);
    setup.keys.assign(static_cast<std::size_t>(escape_at - 1), "");
    setup.keys.push_back("\x1b");
    expect_same(run(setup, false), run(setup, true));
  }
}

}  // namespace
}  // namespace zor
