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

Outcome run(const RunSetup& setup, bool repeat_copies) {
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

// A printer failing at bytes spread over the second and third copies.
TEST(RepeatedCopies, PrinterFailingInsideARepeatedCopy) {
  RunSetup setup{golden_plan("long_plan", 3), {}, {}, {}, {}};
  const auto whole = static_cast<std::int64_t>(run(setup, false).bytes.size());
  for (std::int64_t k = whole / 3 - 5; k < whole; k += whole / 97) {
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

}  // namespace
}  // namespace zor
