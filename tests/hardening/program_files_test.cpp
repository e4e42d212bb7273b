// The built program and the files around it: standard descriptors closed by
// the caller, a printer that names one of the run's input files, input files
// that are symbolic links to missing files. In each case the family's files
// stay byte for byte as they were and nothing is created outside the folder.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "program_runs.h"
#include "support/process.h"
#include "support/small_family.h"
#include "support/test_paths.h"

namespace zortest {
namespace {

namespace fs = std::filesystem;

// Every entry of a folder: a file's bytes, a link's target, "(folder)".
std::map<std::string, std::string> folder_contents(const std::string& path) {
  std::map<std::string, std::string> contents;
  for (const auto& entry : fs::directory_iterator(path)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_symlink()) {
      contents[name] = "-> " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      contents[name] = "(folder)";
    } else {
      contents[name] = file_bytes(entry.path().string());
    }
  }
  return contents;
}

// A family that prints its documents: 1.DOC of two lines, an empty 5.DOC.
struct Family {
  TempDir root;
  std::string folder = root.file("fam");

  Family() {
    fs::create_directory(folder);
    fs::create_directory(root.file("outside"));
    zor::Plan plan = small_family();
    plan.settings.print_background = 1;
    const zor::PlanFiles files = zor::encode_plan(plan);
    put_file(file("zor.mst"), files.master);
    put_file(file("children.zor"), files.children);
    put_file(file("funding.zor"), files.funding);
    put_file(file("1.DOC"), "First line\r\nSecond line\r\n");
    put_file(file("5.DOC"), "");
  }
  std::string file(const std::string& name) const { return folder + "/" + name; }

  // zorrep with these arguments, started by the shell with these
  // redirections (">&-" closes standard output) in the family's folder.
  ProcessResult run(const std::string& redirections, const std::vector<std::string>& args) const {
    std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" " + redirections, zorrep_binary(),
                                     "--date", "2026-03-05", "--no-main-program"};
    argv.insert(argv.end(), args.begin(), args.end());
    ProcessOptions options;
    options.working_directory = folder;
    options.stdin_null = true;
    return run_process(argv, options);
  }
};

// A closed standard descriptor is filled with /dev/null before anything is
// opened: no input file takes its number and becomes the printer, the
// screen or the keyboard. The keyboard and the screen so filled are absent
// (the run prints what it prints with neither); a printer on a closed
// standard output is unavailable.
TEST(ClosedStandardDescriptors, NeverTurnAnInputFileIntoThePrinterTheScreenOrTheKeyboard) {
  Family family;
  const ProcessResult reference = family.run("", {"--printer", "reference.prn"});
  ASSERT_EQ(reference.exit_status, 0) << reference.err;
  const std::string printed = file_bytes(family.file("reference.prn"));
  fs::remove(family.file("reference.prn"));
  put_file(family.file("5.DOC"), "");
  const auto before = folder_contents(family.folder);
  auto after_a_run = before;
  after_a_run.erase("5.DOC");  // an empty document is deleted by a run that reaches it

  const struct {
    const char* redirections;
    bool printer_file;
    int exit_status;
    const char* error_end;
  } cases[] = {
      {">&-", false, 255, "zorrep: standard output: cannot open for printing: Device unavailable\n"},
      {">&-", true, 0, ""},
      {"2>&-", true, 0, ""},
      {"<&-", true, 0, ""},
      {"<&- >&- 2>&-", true, 0, ""},
      {"<&- 2>&-", false, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.redirections) + (c.printer_file ? " --printer out.prn" : ""));
    put_file(family.file("5.DOC"), "");
    std::vector<std::string> args;
    if (c.printer_file) args = {"--printer", "out.prn"};
    const ProcessResult run = family.run(c.redirections, args);
    EXPECT_EQ(run.exit_status, c.exit_status) << run.err;
    EXPECT_TRUE(run.err.ends_with(c.error_end)) << run.err;
    auto after = folder_contents(family.folder);
    if (c.printer_file) {
      EXPECT_EQ(after["out.prn"], printed);
      after.erase("out.prn");
      fs::remove(family.file("out.prn"));
    } else if (c.exit_status == 0) {
      EXPECT_EQ(run.out, printed);
    }
    EXPECT_EQ(after, c.exit_status == 0 ? after_a_run : before);
  }
}

// A printer that is one of the run's input files (the same file through any
// link or spelling, or the name a missing one would be created under) is
// refused before anything is printed or created: status 2, a message naming
// both. A relative printer path is taken within the -C folder. The documents
// count as input files when they are printed.
TEST(PrinterNamingAnInputFile, IsRefusedBeforeAnythingIsPrinted) {
  const struct {
    const char* what;
    std::function<void(Family&)> arrange;
    std::string printer;  // "" for standard output
    const char* redirections;
    std::string input;
  } cases[] = {
      {"the master file", {}, "zor.mst", "", "zor.mst"},
      {"the children file", {}, "children.zor", "", "children.zor"},
      {"the funding file", {}, "funding.zor", "", "funding.zor"},
      {"another spelling", {}, "./../fam/funding.zor", "", "funding.zor"},
      {"a hard link", [](Family& f) { ::link(f.file("zor.mst").c_str(), f.file("hard.prn").c_str()); }, "hard.prn",
       "", "zor.mst"},
      {"a symbolic link", [](Family& f) { ::symlink("children.zor", f.file("soft.prn").c_str()); }, "soft.prn", "",
       "children.zor"},
      {"a missing children file", [](Family& f) { fs::remove(f.file("children.zor")); }, "children.zor", "",
       "children.zor"},
      {"a printed document", {}, "1.DOC", "", "1.DOC"},
      {"a missing document", {}, "12.DOC", "", "12.DOC"},
      {"a link to a missing document", [](Family& f) { ::symlink("30.DOC", f.file("later.prn").c_str()); },
       "later.prn", "", "30.DOC"},
      {"standard output appending to the funding file", {}, "", ">>funding.zor", "funding.zor"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Family family;
    if (c.arrange) c.arrange(family);
    const auto before = folder_contents(family.folder);
    std::vector<std::string> args = {"-C", family.folder};
    if (!c.printer.empty()) args.insert(args.end(), {"--printer", c.printer});
    // Started from the folder beside the family's, so that only -C makes the
    // relative printer paths name its files.
    std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" " + std::string(c.redirections),
                                     zorrep_binary(), "--date", "2026-03-05", "--no-main-program"};
    argv.insert(argv.end(), args.begin(), args.end());
    ProcessOptions options;
    options.working_directory = family.root.file("outside");
    options.stdin_null = true;
    if (c.printer.empty()) options.working_directory = family.folder;
    const ProcessResult run = run_process(argv, options);
    EXPECT_EQ(run.exit_status, 2) << run.err;
    const std::string device = c.printer.empty() ? "standard output" : c.printer;
    EXPECT_EQ(run.err, "zorrep: " + device + ": refused as the printer: it is the input file " + c.input + "\n");
    EXPECT_EQ(folder_contents(family.folder), before);
    EXPECT_TRUE(fs::is_empty(family.root.file("outside")));
  }

  // Documents that the plan does not print are no input of the run.
  Family family;
  zor::Plan plan = small_family();
  plan.settings.print_background = 0;
  put_file(family.file("zor.mst"), zor::encode_plan(plan).master);
  const ProcessResult run = family.run("", {"--printer", "1.DOC"});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_TRUE(file_bytes(family.file("1.DOC")).ends_with("\x1b@END"));
}

// An input file that is a symbolic link to a missing file is not created
// through the link (which could put a file anywhere): the run ends with an
// error naming it, and the link and everything else stay as they were.
TEST(DanglingLinkAsAnInputFile, IsAnErrorNamingItAndCreatesNothing) {
  const struct {
    std::string name;
    std::string target;
    bool report_printed;  // the link is reached after the report
  } cases[] = {
      {"zor.mst", "../outside/zor.mst", false},
      {"children.zor", "../outside/children.zor", false},
      {"funding.zor", "missing.zor", false},
      {"5.DOC", "../outside/5.DOC", true},
      {"7.DOC", "/nonexistent-folder/7.DOC", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + " -> " + c.target);
    Family family;
    fs::remove(family.file(c.name));
    ASSERT_EQ(::symlink(c.target.c_str(), family.file(c.name).c_str()), 0);
    auto before = folder_contents(family.folder);
    const ProcessResult run = family.run("", {"--printer", "out.prn"});
    EXPECT_EQ(run.exit_status, 255);
    EXPECT_TRUE(run.err.ends_with("zorrep: " + c.name + ": cannot create: it is a symbolic link to a missing file\n"))
        << run.err;
    auto after = folder_contents(family.folder);
    EXPECT_EQ(after.count("out.prn"), c.report_printed ? 1u : 0u);
    if (c.report_printed) {
      EXPECT_NE(after["out.prn"].find("EDUCATIONAL CASH FLOW SUMMARY"), std::string::npos);
      after.erase("out.prn");
      if (c.name != "5.DOC") before.erase("5.DOC");  // the empty document before the link is deleted
    }
    EXPECT_EQ(after, before);
    EXPECT_TRUE(fs::is_empty(family.root.file("outside")));
    EXPECT_FALSE(fs::exists(family.file("missing.zor")));
  }
}

}  // namespace
}  // namespace zortest
