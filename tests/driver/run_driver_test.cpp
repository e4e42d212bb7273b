#include "driver/run_driver.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "base/run_error.h"
#include "input/plan.h"
#include "support/memory_platform.h"
#include "print/printer_output.h"

namespace zor {
namespace {

// Stand-ins for the subsystems: each records what the driver hands it; the
// report pass prints one page per child (and the summary page), ending each
// with the real page-break routine, so that the escape key and page numbers
// behave as in a real run.
struct StandIns {
  std::vector<std::string> calls;
  std::vector<std::string> project_names;
  std::vector<float> project_trust_assets;
  std::vector<std::string> projected_children_records;
  std::vector<ProjectionContext> projection_contexts;
  std::vector<std::int16_t> page_numbers_at_pass;
  std::vector<std::string> date_texts;
  std::vector<char> pass_fall_spring;
  // True when the driver handed the documents step a function for closing the child files.
  bool background_child_files_closer = false;

  // The returned functions hold a pointer to this object, which must outlive the run. The caller
  // gets its own RunSteps and may replace one step while the others go on recording.
  RunSteps steps() {
    RunSteps s;
    s.project_child = [this](ChildPlanTables& tables, int c, const FundingRecord& funding, std::string_view record,
                             const ProjectionContext& context) {
      calls.push_back("project " + std::to_string(c));
      project_names.push_back(decode_child_name(record));
      project_trust_assets.push_back(funding.trust_assets());
      // The record arrives as a view that does not own its bytes, so they are copied for checks
      // made after the run.
      projected_children_records.emplace_back(record);
      projection_contexts.push_back(context);
      tables.child[static_cast<std::size_t>(c)].report_flag = 'Y';
    };
    s.prepare_report = [this](ChildPlanTables& tables) {
      calls.push_back("prepare " + std::to_string(tables.number_of_children));
    };
    s.run_report_pass = [this](ChildPlanTables&, ReportContext& context) {
      calls.push_back("pass");
      page_numbers_at_pass.push_back(context.pagination.page_number);
      date_texts.push_back(context.date_text);
      pass_fall_spring.push_back(context.fall_spring);
      // One page more than there are children: two children give PAGE 1 to PAGE 3.
      for (int c = 1; c <= context.tables.number_of_children + 1; ++c) {
        context.printer.print().text("PAGE " + std::to_string(c)).end();
        context.pagination.line_counter = 48;  // no fill lines
        // The loop does not test for the escape key itself, so stopping depends on page_break
        // leaving the loop from inside. After an escape at the first page end, PAGE 2 is not
        // printed.
        page_break(context.printer, context.pagination, context.keyboard);
      }
    };
    s.print_background_documents = [this](BackgroundContext& context) {
      calls.push_back("background");
      background_child_files_closer = static_cast<bool>(context.close_child_files);
      // Called only when one was given, because calling an empty std::function throws.
      if (context.close_child_files) context.close_child_files();
      // The line is ended, so a closing string after it starts in the first column.
      context.printer.print().text("DOCS").end();
    };
    s.clear_for_next_copy = [this](ChildPlanTables&) { calls.push_back("clear"); };
    return s;
  }
};

PlanSettings analysis_settings() {
  PlanSettings s;
  s.closing_string = "CLOSE";
  s.page_numbering = 'N';
  s.final_form_feed = 'N';
  return s;
}

PlanChild named_child(const std::string& name, double trust) {
  PlanChild c;
  c.name = name;
  c.trust_assets = trust;
  return c;
}

// A memory platform holding the plan's three files.
void store_plan(MemoryPlatform& platform, const Plan& plan) { zortest::put_plan(platform.files, plan); }

// Holds one run's devices, recordings and result. Calls and printed bytes add up, so use a fresh
// object for each run.
struct DriverRun {
  MemoryPlatform platform;
  StandIns stand_ins;
  std::ostringstream errors;
  // Not a status the tests expect, so a check made without go() fails.
  int status = -1;

  void go() {
    Platform view = platform.view();
    status = run_report_to_exit_status(view, stand_ins.steps(), errors, [this] { platform.printer.flush(); });
  }
};

// Takes 0 to 7 children, the length of the name table. Child n has trust assets of 1000 * n, which
// shows later whose funding record was read; these values are exact in a float, so they can be
// compared with ==.
Plan family_of(int children, PlanSettings settings = analysis_settings()) {
  Plan plan;
  plan.settings = settings;
  const char* names[] = {"ann", "Ben", "cleo", "Dov", "Eve", "Fay", "Gus"};
  for (int c = 0; c < children; ++c) plan.children.push_back(named_child(names[c], 1000.0 * (c + 1)));
  return plan;
}

TEST(RunDriver, OneChildOneCopy) {
  DriverRun run;
  store_plan(run.platform, family_of(1));
  run.go();
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.stand_ins.calls, (std::vector<std::string>{"project 1", "prepare 1", "pass"}));
  EXPECT_EQ(run.platform.printer.bytes, "PAGE 1\r\n\fPAGE 2\r\n\fCLOSE");
  EXPECT_EQ(run.platform.screen.calls, (std::vector<std::string>{"colours 7 1 0", "clear", "foreground 15",
                                                                 "locate 8 22",
                                                                 "line Processing Education Funding Analysis"}));
  EXPECT_EQ(run.platform.program_starter.starts, 1);
  // Stored as "ann", the name comes back in capitals.
  EXPECT_EQ(run.stand_ins.project_names, std::vector<std::string>{"ANN"});
  EXPECT_TRUE(run.errors.str().empty());
}

// A setting of 0 copies still prints one. The tables are cleared between copies and not before the
// first, so three copies have two clears.
TEST(RunDriver, CopiesZeroGivesOneCopyAndThreeGiveThreeFromTheSameState) {
  for (int copies : {0, 3}) {
    DriverRun run;
    PlanSettings settings = analysis_settings();
    settings.copies = copies;
    settings.page_numbering = 'Y';
    store_plan(run.platform, family_of(2, settings));
    run.go();
    const int expected = copies == 0 ? 1 : copies;
    std::vector<std::string> calls;
    for (int k = 1; k <= expected; ++k) {
      if (k > 1) calls.push_back("clear");
      for (const char* c : {"project 1", "project 2", "prepare 2", "pass"}) calls.push_back(c);
    }
    EXPECT_EQ(run.stand_ins.calls, calls) << copies;
    // Every copy's pages are numbered from 1.
    EXPECT_EQ(run.stand_ins.page_numbers_at_pass, std::vector<std::int16_t>(static_cast<std::size_t>(expected), 1));
    std::string one_copy;
    for (int page = 1; page <= 3; ++page) {
      // With page numbering on, each page ends in a footer of 37 blanks and the number between
      // hyphens, then the form feed.
      one_copy += "PAGE " + std::to_string(page) + "\r\n" + std::string(37, ' ') + "- " + std::to_string(page) +
                  " -\r\n\f";
    }
    std::string all;
    for (int k = 0; k < expected; ++k) all += one_copy;
    EXPECT_EQ(run.platform.printer.bytes, all + "CLOSE");
    // The status line once per run; the child files opened once per copy.
    int status_lines = 0;
    // The comparison counts as 1 or 0. The blank in "line " keeps the match to printed lines.
    for (const auto& call : run.platform.screen.calls) status_lines += call.starts_with("line ");
    EXPECT_EQ(status_lines, 1);
    int children_opens = 0;
    for (const auto& name : run.platform.files.opened) children_opens += name == "children.zor";
    EXPECT_EQ(children_opens, expected);
  }
}

// With the analysis off, no child file is opened, no status line is shown and the final form feed
// is left out even though 'B' asks for it. The documents, when wanted, and the closing string
// still print, and the main program is still started.
TEST(RunDriver, PrintAnalysisZeroGoesStraightToTheEndStep) {
  for (int background : {0, 1}) {
    DriverRun run;
    PlanSettings settings = analysis_settings();
    settings.print_analysis = 0;
    settings.print_background = background;
    settings.foreground_colour = 14;
    settings.background_colour = 4;
    settings.border_colour = 2;
    settings.final_form_feed = 'B';
    store_plan(run.platform, family_of(2, settings));
    run.go();
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.platform.screen.calls, (std::vector<std::string>{"colours 14 4 2", "clear"}));
    EXPECT_EQ(run.platform.printer.bytes, background ? "DOCS\r\nCLOSE" : "CLOSE");
    EXPECT_EQ(run.stand_ins.calls, background ? std::vector<std::string>{"background"} : std::vector<std::string>{});
    EXPECT_EQ(run.platform.files.opened, std::vector<std::string>{"zor.mst"});
    EXPECT_EQ(run.platform.program_starter.starts, 1);
  }
}

// The comparison is case-sensitive: 'n' counts as 'Y', not as 'N'. The projection and the report
// must both get the corrected value, or they would disagree about the same plan.
TEST(RunDriver, FallSpringOtherThanYOrNIsY) {
  const struct {
    char in, out;
  } cases[] = {{'Y', 'Y'}, {'N', 'N'}, {' ', 'Y'}, {'n', 'Y'}, {'\0', 'Y'}};
  for (const auto& c : cases) {
    DriverRun run;
    PlanSettings settings = analysis_settings();
    settings.fall_spring = c.in;
    store_plan(run.platform, family_of(1, settings));
    run.go();
    ASSERT_EQ(run.stand_ins.projection_contexts.size(), 1u);
    // The character is shown as a number on failure, because a zero byte or a blank could not be
    // read in the message.
    EXPECT_EQ(run.stand_ins.projection_contexts[0].fall_spring, c.out) << int(c.in);
    EXPECT_EQ(run.stand_ins.pass_fall_spring, std::vector<char>{c.out});
  }
}

// The date text and the projection's current year come from the same clock, which is set before
// the run. Days are padded to two digits, as in "MAR-05-2026".
TEST(RunDriver, DateTextAndCurrentYearFromTheSystemDate) {
  const struct {
    CalendarDate date;
    const char* text;
  } cases[] = {{{2026, 3, 5}, "MAR-05-2026"}, {{1999, 12, 31}, "DEC-31-1999"}, {{2030, 1, 1}, "JAN-01-2030"}};
  for (const auto& c : cases) {
    DriverRun run;
    run.platform.clock.date = c.date;
    store_plan(run.platform, family_of(1));
    run.go();
    EXPECT_EQ(run.stand_ins.date_texts, std::vector<std::string>{c.text});
    ASSERT_EQ(run.stand_ins.projection_contexts.size(), 1u);
    EXPECT_EQ(run.stand_ins.projection_contexts[0].current_year, c.date.year);
  }
  const char* months[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  for (int m = 1; m <= 12; ++m) EXPECT_EQ(date_text({2026, m, 9}), std::string(months[m - 1]) + "-09-2026");
}

TEST(RunDriver, ChildCountFromTheChildrenFileLength) {
  // The count is the length divided by the 128-byte record, rounded with halves going to the even
  // number: 384 gives 3, 192 is 1.5 and gives 2, 64 is 0.5 and gives 0.
  const struct {
    std::size_t length;
    int children;
  } cases[] = {{384, 3}, {192, 2}, {64, 0}, {0, 0}};
  for (const auto& c : cases) {
    DriverRun run;
    store_plan(run.platform, family_of(3));
    run.platform.files.files["children.zor"].resize(c.length);
    run.go();
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.stand_ins.project_names.size(), static_cast<std::size_t>(c.children)) << c.length;
    // Without children not even the prepare and report steps are called, yet the run ends normally
    // with its closing string.
    if (c.children == 0) {
      // The copy prints nothing.
      EXPECT_TRUE(run.stand_ins.calls.empty());
      EXPECT_EQ(run.platform.printer.bytes, "CLOSE");
    } else {
      EXPECT_EQ(run.stand_ins.calls.back(), "pass");
    }
    // Funding record n goes with children record n.
    for (std::size_t i = 0; i < run.stand_ins.project_trust_assets.size(); ++i) {
      EXPECT_EQ(run.stand_ins.project_trust_assets[i], 1000.0f * static_cast<float>(i + 1));
    }
  }
  // The second of two children from 192 bytes: 64 real bytes, 64 zero bytes.
  DriverRun run;
  store_plan(run.platform, family_of(3));
  run.platform.files.files["children.zor"].resize(192);
  run.go();
  ASSERT_EQ(run.stand_ins.projected_children_records.size(), 2u);
  const std::string& second = run.stand_ins.projected_children_records[1];
  // Record 2 starts at byte 128 and the file ends at byte 192. The missing half must arrive as
  // zero bytes, not as leftovers of the first record.
  EXPECT_EQ(second.substr(0, 64), run.platform.files.files["children.zor"].substr(128, 64));
  EXPECT_EQ(second.substr(64), std::string(64, '\0'));
}

// The choice is compared exactly, so 'b' gives no form feed. When chosen, "\f\r\n" comes once,
// after both copies and before the closing string.
TEST(RunDriver, FinalFormFeedOnceAfterTheLastCopy) {
  const struct {
    char choice;
    bool form_feed;
  } cases[] = {{'B', true}, {'E', true}, {'N', false}, {'b', false}, {' ', false}};
  for (const auto& c : cases) {
    DriverRun run;
    PlanSettings settings = analysis_settings();
    settings.copies = 2;
    settings.final_form_feed = c.choice;
    store_plan(run.platform, family_of(1, settings));
    run.go();
    const std::string copy = "PAGE 1\r\n\fPAGE 2\r\n\f";
    EXPECT_EQ(run.platform.printer.bytes, copy + copy + (c.form_feed ? "\f\r\n" : "") + "CLOSE") << c.choice;
  }
}

// The escape key ends the whole report, not just the copy: no clear step, no second copy and no
// final form feed, though three copies and 'B' are set. It is a normal end, so the status is 0 and
// the documents, closing string and main program follow.
TEST(RunDriver, EscapeAtTheFirstPageEndOfCopyOneOfThree) {
  DriverRun run;
  PlanSettings settings = analysis_settings();
  settings.copies = 3;
  settings.final_form_feed = 'B';
  settings.print_background = 1;
  store_plan(run.platform, family_of(2, settings));
  run.platform.keyboard.keys = {"\x1b"};
  run.go();
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.stand_ins.calls, (std::vector<std::string>{"project 1", "project 2", "prepare 2", "pass",
                                                           "background"}));
  // The pass was left before its end, so the child files may still be open; the documents step is
  // given the means to close them.
  EXPECT_TRUE(run.stand_ins.background_child_files_closer);
  EXPECT_EQ(run.platform.printer.bytes, "PAGE 1\r\n\fDOCS\r\nCLOSE");
  EXPECT_EQ(run.platform.program_starter.starts, 1);
}

// The closing string is printed as a text: when the escape key stops the
// report at a page end that left a row open, a closing string that does not
// fit on the rest of that line starts a new one; the wrap alone would split
// it.
TEST(RunDriver, TheClosingStringAfterARowLeftOpenGoesOnTheNextLineWhenItDoesNotFit) {
  struct Case {
    int row_width;
    std::string closing_tail;
  };
  // Lines are 80 characters wide and CLOSE takes 5. After 74 characters it ends at 79, after 75 it
  // ends exactly at 80, and after 76 it would need 81, so it moves to a new line.
  const Case cases[] = {
      {0, "CLOSE"},
      {74, "CLOSE"},
      {75, "CLOSE\r\n"},    // fits, and its 80th character wraps the line
      {76, "\r\nCLOSE"},
      {78, "\r\nCLOSE"},  // a summary row ends in column 78
  };
  for (const Case& c : cases) {
    DriverRun run;
    store_plan(run.platform, family_of(1));
    run.platform.keyboard.keys = {"\x1b"};
    const std::string row(static_cast<std::size_t>(c.row_width), 'r');
    RunSteps steps = run.stand_ins.steps();
    steps.run_report_pass = [&row](ChildPlanTables&, ReportContext& context) {
      // keep() leaves the row without a line end, so the column stays behind it; end() would put
      // the closing string back at the first column. Width 0 prints nothing at all.
      if (!row.empty()) context.printer.print().text(row).keep();
      page_break(context.printer, context.pagination, context.keyboard);
    };
    Platform view = run.platform.view();
    run.status = run_report_to_exit_status(view, steps, run.errors, [] {});
    EXPECT_EQ(run.status, 0);
    // The form feed does not set the column back. The closing string is placed as if it still
    // followed the row, which is why "\r\n" can come after "\f".
    EXPECT_EQ(run.platform.printer.bytes, row + "\f" + c.closing_tail) << c.row_width;
  }
}

// Each page end takes one key. The "x" is used up at page 1, the escape is found at page 2, and
// the third page of this two-child plan is not printed.
TEST(RunDriver, ALetterKeyIsDroppedAndTheEscapeEndsAtTheNextPage) {
  DriverRun run;
  store_plan(run.platform, family_of(2));
  run.platform.keyboard.keys = {"x", "\x1b"};
  run.go();
  EXPECT_EQ(run.platform.printer.bytes, "PAGE 1\r\n\fPAGE 2\r\n\fCLOSE");
}

TEST(RunDriver, EightChildrenAreRefusedBeforeAnythingOfTheCopyIsPrinted) {
  DriverRun run;
  store_plan(run.platform, family_of(7));
  // 960 / 128 is 7.5, which rounds to 8, one more than the limit. The added bytes are blanks, and
  // their content does not matter because the count is checked before a child is projected.
  run.platform.files.files["children.zor"].resize(960, ' ');
  run.go();
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(run.errors.str(), "zorrep: children.zor gives 8 children; the limit is 7 children\n");
  EXPECT_TRUE(run.stand_ins.calls.empty());
  EXPECT_EQ(run.platform.printer.bytes, "");
  EXPECT_EQ(run.platform.program_starter.starts, 0);
  // Seven still fit (895 bytes round to 7).
  DriverRun seven;
  store_plan(seven.platform, family_of(7));
  // One byte short of seven full records: 895 / 128 is about 6.99 and rounds to 7.
  seven.platform.files.files["children.zor"].resize(895, ' ');
  seven.go();
  EXPECT_EQ(seven.status, 0);
  EXPECT_EQ(seven.stand_ins.project_names.size(), 7u);
}

TEST(RunDriver, ARunTimeErrorEndsTheRunWithoutTheFinishStep) {
  // A printer failing at any byte of the run: the message, status 255, no
  // closing string, no main program, and every byte before the failure kept.
  DriverRun clean;
  PlanSettings settings = analysis_settings();
  settings.print_background = 1;
  store_plan(clean.platform, family_of(2, settings));
  clean.go();
  // The undisturbed output is the reference. It includes the documents and the closing string, so
  // failures are tried in those parts as well as in the report.
  const std::string all = clean.platform.printer.bytes;
  for (std::size_t k = 0; k < all.size(); ++k) {
    DriverRun run;
    store_plan(run.platform, family_of(2, settings));
    run.platform.printer.fail_at_byte = static_cast<std::int64_t>(k);
    // Two messages take turns, so a fixed text in the driver could not pass.
    run.platform.printer.fail_message = k % 2 ? "Disk full" : "Device I/O error";
    run.go();
    EXPECT_EQ(run.status, 255) << k;
    EXPECT_EQ(run.errors.str(), "zorrep: " + run.platform.printer.fail_message + "\n") << k;
    // A failure at byte k keeps exactly the bytes 0 to k - 1.
    EXPECT_EQ(run.platform.printer.bytes, all.substr(0, k)) << k;
    EXPECT_EQ(run.platform.program_starter.starts, 0) << k;
  }
}

// A printer that is one of the named files: it refuses the run when asked
// about that name, and records every name it was asked about.
class PrinterAt : public MemoryPrinter {
 public:
  explicit PrinterAt(std::string file) : file_(std::move(file)) {}
  std::vector<std::string> asked;
  void refuse_inputs(const std::vector<std::string>& names) override {
    // The whole batch is noted before a name is compared, so the list is complete even when the
    // refusal throws.
    asked.insert(asked.end(), names.begin(), names.end());
    for (const auto& name : names) {
      if (name == file_) throw RunRefused("printer " + name + ": refused");
    }
  }

 private:
  std::string file_;
};

// The printer is asked about the three plan files before anything is opened
// and about the documents once the settings say they are printed; a printer
// that is one of them ends the run with status 2 before the screen or the
// printer are touched, and no main program is started.
TEST(RunDriver, APrinterThatIsAnInputFileIsRefusedBeforeAnythingIsPrinted) {
  const struct {
    const char* printer;
    int print_background;
    bool refused;
    bool documents_asked;
    // Empty for a plan file, because those names are asked about before the first open. For a
    // document it holds zor.mst, which has to be read to learn whether documents are printed. Rows
    // that are not refused leave it unused.
    std::vector<std::string> opened;  // before the refusal
  } cases[] = {
      {"zor.mst", 0, true, false, {}},
      {"children.zor", 0, true, false, {}},
      {"funding.zor", 1, true, false, {}},
      {"0.DOC", 1, true, true, {"zor.mst"}},
      {"39.DOC", 1, true, true, {"zor.mst"}},
      // Documents that are not printed are not read: such a printer is fine.
      {"0.DOC", 0, false, false, {}},
      {"out.prn", 1, false, true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.printer) + " documents " + std::to_string(c.print_background));
    MemoryPlatform memory;
    PlanSettings settings = analysis_settings();
    settings.print_background = c.print_background;
    store_plan(memory, family_of(2, settings));
    PrinterAt printer(c.printer);
    Platform view{memory.files, printer, memory.keyboard, memory.screen, memory.clock, memory.program_starter};
    StandIns stand_ins;
    std::ostringstream errors;
    const int status = run_report_to_exit_status(view, stand_ins.steps(), errors, [] {});
    std::vector<std::string> expected_asked = {"zor.mst", "children.zor", "funding.zor"};
    // In the funding.zor row documents are to be printed, but the first question already ends the
    // run, so their 40 names are not asked about.
    if (c.documents_asked) {
      for (int n = 0; n <= 39; ++n) expected_asked.push_back(std::to_string(n) + ".DOC");
    }
    EXPECT_EQ(printer.asked, expected_asked);
    if (c.refused) {
      EXPECT_EQ(status, 2);
      EXPECT_EQ(errors.str(), "zorrep: printer " + std::string(c.printer) + ": refused\n");
      EXPECT_EQ(printer.bytes, "");
      EXPECT_TRUE(memory.screen.calls.empty());
      EXPECT_EQ(memory.files.opened, c.opened);
      EXPECT_EQ(memory.program_starter.starts, 0);
    } else {
      EXPECT_EQ(status, 0) << errors.str();
      EXPECT_TRUE(printer.bytes.ends_with("CLOSE"));
    }
  }
}

// Whatever the message of a run-time error holds (a child's name from the
// plan, a file name), its control bytes reach the terminal escaped, and a
// byte of the plan's code page shows as its character.
TEST(RunDriver, TheMessageOfARunTimeErrorShowsControlBytesEscaped) {
  DriverRun run;
  store_plan(run.platform, family_of(1));
  RunSteps steps = run.stand_ins.steps();
  steps.project_child = [](ChildPlanTables&, int, const FundingRecord&, std::string_view, const ProjectionContext&) {
    // The literal is split before ANN because a hex escape takes as many hex digits as follow, and
    // the A would be read as part of it. Byte 0x9b must come out as the cent sign, while the
    // backslash at the end stays as it is.
    throw RunError("Overflow in the projection of \x1b[2J\x1b]0;x\x07" "ANN\x9b\\");
  };
  Platform view = run.platform.view();
  EXPECT_EQ(run_report_to_exit_status(view, steps, run.errors, [] {}), 255);
  EXPECT_EQ(run.errors.str(), "zorrep: Overflow in the projection of \\u001B[2J\\u001B]0;x\\u0007ANN\u00a2\\\n");
}

TEST(RunDriver, ColoursOutOfRangeAreAnIllegalFunctionCall) {
  // Each row puts one colour out of range: foreground 32, background 16, border 16, status 32. A
  // check that is left out makes just its own row fail.
  const struct {
    int foreground, background, border, status;
  } cases[] = {{32, 0, 0, 0}, {7, 16, 0, 0}, {7, 1, 16, 0}, {7, 1, 0, 32}};
  for (const auto& c : cases) {
    DriverRun run;
    PlanSettings settings = analysis_settings();
    settings.foreground_colour = c.foreground;
    settings.background_colour = c.background;
    settings.border_colour = c.border;
    settings.status_colour = c.status;
    store_plan(run.platform, family_of(1, settings));
    run.go();
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.errors.str(), "zorrep: Illegal function call\n");
    EXPECT_EQ(run.platform.printer.bytes, "");
    EXPECT_EQ(run.platform.program_starter.starts, 0);
  }
  // Blinking foregrounds 16 to 31 are accepted.
  DriverRun run;
  PlanSettings settings = analysis_settings();
  settings.foreground_colour = 31;
  settings.status_colour = 16;
  store_plan(run.platform, family_of(1, settings));
  run.go();
  EXPECT_EQ(run.status, 0);
}

// A missing master file is not an error. The settings read as zero, so neither the analysis nor
// the documents run, and the end step still prints the closing string and starts the main program.
TEST(RunDriver, AMissingMasterFileGivesZeroSettings) {
  DriverRun run;
  run.go();
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.platform.screen.calls, (std::vector<std::string>{"colours 0 0 0", "clear"}));
  // The closing string is five characters long in the record. Read as zeros, it is printed as five
  // zero bytes, neither trimmed nor skipped.
  EXPECT_EQ(run.platform.printer.bytes, std::string(5, '\0'));
  EXPECT_EQ(run.platform.program_starter.starts, 1);
  // The open created it empty; nothing else was touched.
  EXPECT_EQ(run.platform.files.files.at("zor.mst"), "");
  EXPECT_EQ(run.platform.files.files.size(), 1u);
}

TEST(RunDriver, InputFilesAreNeverWritten) {
  DriverRun run;
  PlanSettings settings = analysis_settings();
  settings.copies = 2;
  settings.print_background = 1;
  store_plan(run.platform, family_of(3, settings));
  // A copy of the whole map, so the comparison finds files added or removed as well as changed
  // bytes. Two copies make the driver open the child files twice.
  const auto before = run.platform.files.files;
  run.go();
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.platform.files.files, before);
}

}  // namespace
}  // namespace zor
