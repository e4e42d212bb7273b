// What zorplan and zorprint accept as input, how they treat closed standard
// descriptors and failing standard output, and how their messages name files
// and show a plan's bytes.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "input/input_files.h"
#include "planfile/plan_document.h"
#include "planfile/plan_toml.h"
#include "support/tool_runs.h"
#include "tool_processes.h"

namespace {

namespace fs = std::filesystem;
using zortest::ProcessResult;

// Runs the two built programs as child processes and judges them by exit status, by the text they
// print and by the files they leave behind. Each test builds its own Family, which has zorplan
// write a plan set and keeps a copy of the bytes, so that a later unchanged() tells whether a run
// altered them. The table tests give arguments and expected text in rows, and one loop runs the
// rows in order against the same folder, so whatever one row leaves there is seen by the next.
// Messages are matched as substrings, while file contents and sample output are compared byte for
// byte.
std::string zorplan() { return zortest::tool_binary("zorplan"); }
std::string zorprint() { return zortest::tool_binary("zorprint"); }

// A folder with the sample plan written into it, the plan text beside it
// (plan.toml) and a printer stream of two pages (in.prn).
struct Family {
  // Must stay above folder: members are initialised in the order of their declaration, and folder
  // reads temp.path().
  zortest::TempDir temp;
  fs::path folder = temp.path();
  std::string master, children, funding;

  // The checks in here can only be EXPECT, since ASSERT returns from the function and does not
  // compile in a constructor. A failed set-up is therefore recorded, but the test goes on with
  // whatever the folder holds.
  Family() {
    zortest::put_file(folder / "plan.toml", zor::write_plan_toml(zor::sample_plan(zor::CalendarDate{2026, 3, 5})));
    // A form feed ends each page, so the two here give two pages.
    zortest::put_file(folder / "in.prn", "FIRST PAGE\r\n\fSECOND PAGE\r\n\f");
    // The fixed date matters: PipesAndFifosAreStreams writes the same plan again with this date
    // and expects the very same bytes.
    const auto run = zortest::run_tool("zorplan", {"write", folder / "plan.toml", "-C", folder, "--date", "2025-09-01"});
    EXPECT_EQ(run.exit_status, 0) << run.err;
    master = zortest::file_bytes(folder / zor::kMasterFileName);
    children = zortest::file_bytes(folder / zor::kChildrenFileName);
    funding = zortest::file_bytes(folder / zor::kFundingFileName);
  }
  // Compares contents only. A file rewritten with equal bytes counts as unchanged, and extra files
  // in the folder go unnoticed.
  bool unchanged() const {
    return zortest::file_bytes(folder / zor::kMasterFileName) == master &&
           zortest::file_bytes(folder / zor::kChildrenFileName) == children &&
           zortest::file_bytes(folder / zor::kFundingFileName) == funding;
  }
  // An empty name gives the folder itself with a trailing slash, which is how the tests pass it to
  // -C. An absolute name would replace the folder altogether.
  std::string path(const std::string& name) const { return folder / name; }
};

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(ToolInputs, AnInputThatIsNoRegularFileOrPipeIsRefusedAndNothingIsWritten) {
  const Family family;
  fs::create_directory(family.folder / "folder");
  // Shared by the zorprint rows. If one row did create it, the rows after it would fail their
  // check too.
  const std::string pdf = family.path("out.pdf");
  // The write rows aim at the family's own folder, so an input wrongly accepted could show up as
  // changed files. A closed standard input is expected to give the same words as a device.
  const struct {
    const char* what;
    std::vector<std::string> argv;
    std::string redirections;
    std::string message;
  } cases[] = {
      {"a folder as the plan", {zorplan(), "write", family.path("folder"), "-C", family.path("")}, "",
       family.path("folder") + ": cannot read: Is a directory"},
      {"a folder on standard input", {zorplan(), "write", "-", "-C", family.path("")}, "< " + family.path("folder"),
       "standard input: cannot read: Is a directory"},
      {"a device as the plan", {zorplan(), "write", "/dev/null", "-C", family.path("")}, "",
       "/dev/null: cannot read: not a regular file or a pipe"},
      {"a device on standard input", {zorplan(), "write", "-", "-C", family.path("")}, "< /dev/null",
       "standard input: cannot read: not a regular file or a pipe"},
      {"a closed standard input", {zorplan(), "write", "-", "-C", family.path("")}, "<&-",
       "standard input: cannot read: not a regular file or a pipe"},
      {"a missing plan", {zorplan(), "write", family.path("missing.toml"), "-C", family.path("")}, "",
       family.path("missing.toml") + ": cannot read: No such file or directory"},
      {"a folder as the stream", {zorprint(), family.path("folder"), "-o", pdf}, "",
       family.path("folder") + ": cannot read: Is a directory"},
      {"a folder on standard input", {zorprint(), "-o", pdf}, "< " + family.path("folder"),
       "standard input: cannot read: Is a directory"},
      {"a device as the stream", {zorprint(), "/dev/null", "-o", pdf}, "",
       "/dev/null: cannot read: not a regular file or a pipe"},
      {"a closed standard input", {zorprint(), "-o", pdf}, "<&-",
       "standard input: cannot read: not a regular file or a pipe"},
  };
  for (const auto& c : cases) {
    const ProcessResult run = zortest::run_redirected(c.argv, c.redirections);
    EXPECT_EQ(run.exit_status, 1) << c.what << "\n" << run.err;
    EXPECT_TRUE(has(run.err, c.message)) << c.what << "\n" << run.err;
    EXPECT_TRUE(family.unchanged()) << c.what;
    EXPECT_FALSE(fs::exists(pdf)) << c.what;
  }
}

// In the sh -c call the words after the script become $0, $1 and $2: the program, the plan and the
// folder.
TEST(ToolInputs, PipesAndFifosAreStreams) {
  const Family family;
  // The plan through a pipe, the printer stream through a named FIFO.
  auto run = zortest::run_process({"/bin/sh", "-c", "cat \"$1\" | \"$0\" write - -C \"$2\" --date 2025-09-01",
                                   zorplan(), family.path("plan.toml"), family.path("")});
  // A pipeline's status is that of its last command, so this is zorplan's result and not cat's.
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_TRUE(family.unchanged());

  ASSERT_EQ(::mkfifo(family.path("stream").c_str(), 0600), 0);
  // Opening a FIFO for writing blocks until a reader opens it, so the writer has to run beside
  // zorprint and be started first.
  auto writer = zortest::write_fifo_in_background(family.path("stream"), "ONE\r\n\fTWO\r\n\fTHREE\r\n\f");
  run = zortest::run_process({zorprint(), family.path("stream"), "-o", family.path("out.pdf")});
  // Collected before the ASSERT below, which may leave the test early.
  writer.get();
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const auto info = zortest::run_process({"/usr/bin/pdfinfo", family.path("out.pdf")});
  // Three form feeds make three pages: the last one ends page three and opens no empty fourth. The
  // run of blanks is pdfinfo's own column layout and must match exactly.
  EXPECT_TRUE(has(info.out, "Pages:           3")) << info.out;
}

// An open takes the lowest free descriptor number. With 0, 1 and 2 closed, a program that takes no
// care would get its plan files under those numbers and print its messages into them.
TEST(ToolInputs, ClosedStandardDescriptorsAreNeverTakenForFiles) {
  const Family family;
  // With the three closed, the programs still do their work, and no file
  // they open becomes their output or their messages.
  const std::string changed_plan = family.path("changed.toml");
  zor::Plan plan = zor::sample_plan(zor::CalendarDate{2026, 3, 5});
  // A name other than the family's makes the new children file tell apart from the old one.
  plan.children[0].name = "Ida";
  zortest::put_file(changed_plan, zor::write_plan_toml(plan));
  auto run = zortest::run_redirected({zorplan(), "write", changed_plan, "-C", family.path(""), "--date", "2025-09-01"},
                                     "<&- >&- 2>&-");
  EXPECT_EQ(run.exit_status, 0);
  // With standard error closed there is no message to read, so the file has to prove the work was
  // done. Text printed into its start would displace these four bytes.
  EXPECT_EQ(zortest::file_bytes(family.folder / zor::kChildrenFileName).substr(0, 4), "Ida ");
  // The whole listing is compared, so a stray file fails as well. It has to come before the
  // zorprint run, which adds out.pdf.
  EXPECT_EQ(zortest::folder_names(family.folder),
            (std::vector<std::string>{"changed.toml", "children.zor", "funding.zor", "in.prn", "plan.toml", "zor.mst"}));

  run = zortest::run_redirected({zorprint(), family.path("in.prn"), "-o", family.path("out.pdf")}, "<&- >&- 2>&-");
  EXPECT_EQ(run.exit_status, 0);
  const auto text = zortest::run_process({"/usr/bin/pdftotext", family.path("out.pdf"), "-"});
  EXPECT_TRUE(has(text.out, "FIRST PAGE") && has(text.out, "SECOND PAGE")) << text.out;

  // A closed standard output is one that takes nothing: show and new
  // succeed, with nothing written anywhere.
  for (const std::vector<std::string>& argv : std::vector<std::vector<std::string>>{
           {zorplan(), "show", "-C", family.path("")}, {zorplan(), "new"}}) {
    // Only standard output is closed here, so standard error can still explain a failure.
    run = zortest::run_redirected(argv, ">&-");
    EXPECT_EQ(run.exit_status, 0) << argv[1] << ": " << run.err;
  }
  EXPECT_EQ(zortest::file_bytes(family.folder / zor::kChildrenFileName).substr(0, 4), "Ida ");
}

TEST(ToolInputs, AFailedWriteOfTheOutputIsAnError) {
  const Family family;
  // The one-member struct is why each row has double braces: the outer pair is the row, the inner
  // one the vector.
  const struct {
    std::vector<std::string> argv;
  } cases[] = {
      {{zorplan(), "--help"}},
      {{zorplan(), "new"}},
      {{zorplan(), "new", "-"}},
      {{zorplan(), "show", "-C", family.path("")}},
      {{zorplan(), "export", "-C", family.path(""), "--format", "csv", "--date", "2025-09-01"}},
      {{zorprint(), "--help"}},
  };
  for (const auto& c : cases) {
    // /dev/full opens normally and fails each write with "No space left on device". Short output
    // that is buffered may meet that error only at the final flush, so the status has to reflect
    // that flush too.
    const ProcessResult run = zortest::run_redirected(c.argv, ">/dev/full");
    EXPECT_EQ(run.exit_status, 1) << c.argv[1] << " " << run.err;
    EXPECT_TRUE(has(run.err, "standard output: cannot write: No space left on device")) << run.err;
  }
}

TEST(ToolInputs, NewWithADashWritesToStandardOutput) {
  const Family family;
  zortest::ProcessOptions in_the_folder;
  // Were the dash taken for a file name, the file would land in the working directory, which is
  // where the last check looks for it.
  in_the_folder.working_directory = family.path("");
  const auto run = zortest::run_process({zorplan(), "new", "--date", "2026-03-05", "-"}, in_the_folder);
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out, zor::write_plan_document(zor::sample_document(zor::CalendarDate{2026, 3, 5})));
  EXPECT_FALSE(fs::exists(family.folder / "-"));
}

TEST(ToolInputs, MessagesShowControlBytesEscaped) {
  const Family family;
  // A name holding ESC [2J (clear the screen) in a plan that does not fit,
  // in one that the model refuses, and in a file name.
  zor::Plan too_long = zor::sample_plan(zor::CalendarDate{2026, 3, 5});
  too_long.children[0].name = "Nell\x1B[2J and far too long a name!";
  zor::Plan refused = zor::sample_plan(zor::CalendarDate{2026, 3, 5});
  // Goes in as "Osk" and is expected back as "OSK": the message shows the name in capitals, with
  // the escape byte still written out.
  refused.children[1].name = "Osk\x1B[2J";
  refused.children[1].cost_groups[0].years = 60;
  zortest::put_file(family.path("long.toml"), zor::write_plan_toml(too_long));
  zortest::put_file(family.path("refused.toml"), zor::write_plan_toml(refused));
  // Both plan files are called plan.toml and both sit in a folder called again. The PDF is named
  // after that folder, so the two collide on again.pdf.
  fs::create_directory(family.folder / "again");
  zortest::put_file(family.path("again/plan.toml"), zor::write_plan_toml(zor::sample_plan(zor::CalendarDate{2026, 3, 5})));
  fs::create_directories(family.folder / "other" / "again");
  zortest::put_file(family.path("other/again/plan.toml"), zor::write_plan_toml(zor::sample_plan(zor::CalendarDate{2026, 3, 5})));
  // The literal after \x9B is split because a hex escape takes every hex digit that follows, and
  // the 1 would otherwise become part of it.
  const struct {
    std::vector<std::string> argv;
    std::string shown;
  } cases[] = {
      {{zorplan(), "write", family.path("long.toml"), "-C", family.path(""), "--date", "2025-09-01"},
       "Nell\\u001B[2J and far"},
      {{zorplan(), "write", family.path("refused.toml"), "-C", family.path(""), "--date", "2025-09-01"},
       "OSK\\u001B[2J"},
      {{zorprint(), family.path("in\x1B[2J\x9B" "1m.prn"), "-o", family.path("out.pdf")}, "in\\u001B[2J"},
      {{zorplan(), "frob\x1B]0;title\x07"}, "frob\\u001B]0;title\\u0007"},
      // The client report: a plan that cannot be read, two plans that would
      // make one PDF in a folder named with the same controls.
      {{zorplan(), "report", family.path("no\x1B[2J.toml"), "-o", family.path("out.pdf"), "--date", "2025-09-01"},
       "no\\u001B[2J.toml: cannot read"},
      {{zorplan(), "report", family.path("again/plan.toml"), family.path("other/again/plan.toml"), "-o",
        family.path("out\x1B[2J"), "--date", "2025-09-01"},
       "makes again.pdf in " + family.path("out\\u001B[2J")},
  };
  for (const auto& c : cases) {
    const ProcessResult run = zortest::run_process(c.argv);
    EXPECT_NE(run.exit_status, 0);
    EXPECT_TRUE(has(run.err, c.shown)) << run.err;
    for (char byte : run.err) {
      // Where char is signed, byte 0x9B reads as -101 and would fail the range test. As unsigned
      // it is 155 and passes, as do all bytes above 127, so that byte gets its own check after the
      // loop.
      const auto b = static_cast<unsigned char>(byte);
      // Newline is the only control byte let through. int{b} prints the number, where b itself
      // would be printed as a raw character.
      EXPECT_TRUE(b == '\n' || (b >= 32 && b != 127)) << "byte " << int{b} << " in " << run.err;
    }
    EXPECT_FALSE(has(run.err, "\x9B")) << "a C1 control byte";
    EXPECT_TRUE(family.unchanged());
  }
}

TEST(ToolInputs, FileErrorsNameTheFileAndWhatWasBeingDone) {
  const Family family;
  // A folder stands where the funding file belongs, so both reading and replacing that name fail.
  // Its parent, sub, later serves as an output path that is itself a folder.
  fs::create_directories(family.folder / "sub" / "funding.zor");
  const struct {
    std::vector<std::string> argv;
    std::string message;
  } cases[] = {
      {{zorplan(), "show", "-C", family.path("sub")}, family.path("sub") + "/funding.zor: cannot read: Is a directory"},
      {{zorplan(), "write", family.path("plan.toml"), "-C", family.path("sub"), "--date", "2025-09-01"},
       family.path("sub") + "/funding.zor: cannot replace: Is a directory"},
      {{zorplan(), "export", "-C", family.path(""), "--format", "csv", "-o", family.path("missing/out.csv")},
       family.path("missing/out.csv") + ": cannot write: No such file or directory"},
      {{zorprint(), family.path("in.prn"), "-o", family.path("sub")}, family.path("sub") + ": cannot write: Is a directory"},
      {{zorprint(), family.path("in.prn"), "-o", family.path("in.prn/x.pdf")},
       family.path("in.prn/x.pdf") + ": cannot write: Not a directory"},
  };
  for (const auto& c : cases) {
    const ProcessResult run = zortest::run_process(c.argv);
    EXPECT_EQ(run.exit_status, 1) << c.message;
    EXPECT_TRUE(has(run.err, c.message)) << run.err;
  }
  // Checked once after all rows, so a failure here does not tell which row caused it. It covers
  // the family's three files, not those written into sub.
  EXPECT_TRUE(family.unchanged());
}

}  // namespace
