// Runs of the built zorrep program in a temporary directory.

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "input/plan.h"
#include "platform/posix_platform.h"
#include "support/process.h"
#include "support/small_family.h"
#include "support/test_paths.h"

namespace {

using zortest::ProcessOptions;
using zortest::ProcessResult;
using zortest::file_bytes;
using zortest::run_process;
using zortest::TempDir;
using zortest::put_file;

void write_plan(const TempDir& dir, const zor::Plan& plan) {
  const zor::PlanFiles files = zor::encode_plan(plan);
  put_file(dir.file("zor.mst"), files.master);
  put_file(dir.file("children.zor"), files.children);
  put_file(dir.file("funding.zor"), files.funding);
}

std::map<std::string, std::string> directory_contents(const std::string& path) {
  std::map<std::string, std::string> contents;
  for (const auto& entry : std::filesystem::directory_iterator(path)) {
    contents[entry.path().filename().string()] = file_bytes(entry.path().string());
  }
  return contents;
}

void write_script(const std::string& path, const std::string& body) {
  put_file(path, "#!/bin/sh\n" + body);
  ::chmod(path.c_str(), 0755);
}

std::vector<std::string> zorrep(std::vector<std::string> args) {
  args.insert(args.begin(), zortest::zorrep_binary());
  return args;
}

ProcessOptions no_input() {
  ProcessOptions options;
  options.stdin_null = true;
  return options;
}
ProcessOptions no_input_in(const std::string& directory) {
  ProcessOptions options = no_input();
  options.working_directory = directory;
  return options;
}
ProcessOptions no_input_to(int stdout_fd) {
  ProcessOptions options = no_input();
  options.stdout_fd = stdout_fd;
  return options;
}
ProcessOptions input(const std::string& bytes) {
  ProcessOptions options;
  options.stdin_bytes = bytes;
  return options;
}

int count_of(const std::string& bytes, char c) { return static_cast<int>(std::count(bytes.begin(), bytes.end(), c)); }

TEST(ZorrepProgram, AWholeRunLeavesTheInputFilesAsTheyWere) {
  TempDir dir;
  zor::Plan plan = zortest::small_family();
  plan.settings.print_background = 1;
  plan.settings.final_form_feed = 'B';
  write_plan(dir, plan);
  put_file(dir.file("1.DOC"), "First line of the document\r\nSecond line\r\n");
  put_file(dir.file("5.DOC"), "");  // an empty document: deleted by the run
  auto before = directory_contents(dir.path());

  const ProcessResult run = run_process(
      zorrep({"-C", dir.path(), "--printer", "out.prn", "--date", "2026-03-05", "--no-main-program"}),
      no_input());
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  // Not a terminal: the status lines only, no escape codes.
  EXPECT_EQ(run.err, "Processing Education Funding Analysis\nPrinting Background Information\n");

  auto after = directory_contents(dir.path());
  const std::string printed = after["out.prn"];
  after.erase("out.prn");
  before.erase("5.DOC");
  EXPECT_EQ(after, before);  // every input byte-identical, nothing else left behind

  EXPECT_TRUE(printed.ends_with("\x1b@END"));
  for (const char* text : {"EDUCATIONAL COST PROJECTION FOR", "EDUCATIONAL FUNDING ACCOUNT - ",
                           "EDUCATIONAL FUNDING ANALYSIS FOR", "EDUCATIONAL CASH FLOW SUMMARY", "IVO", "LOTTE",
                           "MAR-05-2026", "       First line of the document\r\n"}) {
    EXPECT_NE(printed.find(text), std::string::npos) << text;
  }

  // The same run with the printer on standard output gives the same bytes.
  put_file(dir.file("5.DOC"), "");
  const ProcessResult to_stdout = run_process(zorrep({"--date", "2026-03-05", "--no-main-program"}),
                                              no_input_in(dir.path()));
  ASSERT_EQ(to_stdout.exit_status, 0) << to_stdout.err;
  EXPECT_EQ(to_stdout.out, printed);
}

TEST(ZorrepProgram, UsageErrorsExitWithStatus2) {
  const std::vector<std::vector<std::string>> cases = {
      {"--date", "2026-02-30"}, {"--date"},          {"--bogus"},
      {"extra"},                {"--printer", ""},   {"--main-program", "x", "--no-main-program"},
      {"--help=yes"},           {"-C"},
      // The one strict reading of a date: four, two and two digits, nothing else.
      {"--date", " 202-01-01"}, {"--date", "+026-03-05"}, {"--date", "2026-+3-05"},
      {"--date", "2026-03-05 "}, {"--date", "2026-03--5"},
  };
  for (const auto& args : cases) {
    const ProcessResult run = run_process(zorrep(args), no_input());
    EXPECT_EQ(run.exit_status, 2) << args[0];
    EXPECT_NE(run.err.find("Usage: zorrep"), std::string::npos) << args[0];
    EXPECT_EQ(run.out, "");
  }
  const ProcessResult help = run_process(zorrep({"--help"}));
  EXPECT_EQ(help.exit_status, 0);
  for (const char* option : {"--directory", "--printer", "--date", "--main-program", "--no-main-program", "--version"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
  const ProcessResult version = run_process(zorrep({"--version"}));
  EXPECT_EQ(version.exit_status, 0);
  EXPECT_TRUE(version.out.starts_with("zorrep "));
  const ProcessResult no_dir = run_process(zorrep({"-C", "/no/such/directory"}));
  EXPECT_EQ(no_dir.exit_status, 2);
}

// A failed write of the help or the version is an error: status 1 and a
// message, not a silent success.
TEST(ZorrepProgram, HelpAndVersionToAFullDiskExitWithStatus1) {
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  for (const char* option : {"--help", "--version"}) {
    SCOPED_TRACE(option);
    const int full = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    const ProcessResult run = run_process(zorrep({option}), no_input_to(full));
    ::close(full);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.err, "zorrep: standard output: cannot write: " + std::string(std::strerror(ENOSPC)) + "\n");
    // A closed standard output cannot take them either.
    const ProcessResult closed = run_process({"/bin/sh", "-c", "exec \"$0\" \"$1\" >&-", zortest::zorrep_binary(), option});
    EXPECT_EQ(closed.exit_status, 1);
    EXPECT_EQ(closed.err, "zorrep: standard output: cannot write: " + std::string(std::strerror(EBADF)) + "\n");
  }
}

// Bytes of the command line reach the terminal escaped in every message.
TEST(ZorrepProgram, ControlBytesInMessagesAreShownEscaped) {
  TempDir dir;
  write_plan(dir, zortest::small_family());
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--bogus\x1b[2J"}, "zorrep: unknown option --bogus\\u001B[2J\n"},
      {{"-C", dir.file("no\x1b]0;title\x07")}, "zorrep: " + dir.file("no\\u001B]0;title\\u0007") +
                                                   ": cannot work in this directory: No such file or directory\n"},
      {{"-C", dir.path(), "--no-main-program", "--printer", "no/\x9b" "2J"},
       "zorrep: no/\u00a2" "2J: cannot open for printing: Device unavailable\n"},
  };
  for (const auto& c : cases) {
    const ProcessResult run = run_process(zorrep(c.args), no_input());
    EXPECT_NE(run.exit_status, 0);
    EXPECT_TRUE(run.err.find(c.message) != std::string::npos) << run.err;
    EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << run.err;
  }
}

TEST(ZorrepProgram, PrinterFailuresEndTheRunWithStatus255) {
  TempDir dir;
  write_plan(dir, zortest::small_family());
  // A main program that would leave a mark if it were started.
  write_script(dir.file("ZOR.EXE"), "echo started > started.txt\n");
  const auto run_with = [&](std::vector<std::string> printer, int stdout_fd = -1) {
    std::vector<std::string> args = {"-C", dir.path(), "--date", "2026-03-05"};
    args.insert(args.end(), printer.begin(), printer.end());
    return run_process(zorrep(args), no_input_to(stdout_fd));
  };

  const ProcessResult unavailable = run_with({"--printer", dir.file("no/such/dir/printer")});
  EXPECT_EQ(unavailable.exit_status, 255);
  EXPECT_TRUE(unavailable.err.ends_with("zorrep: " + dir.file("no/such/dir/printer") +
                                        ": cannot open for printing: Device unavailable\n"))
      << unavailable.err;

  if (::access("/dev/full", W_OK) == 0) {
    const ProcessResult full = run_with({"--printer", "/dev/full"});
    EXPECT_EQ(full.exit_status, 255);
    EXPECT_TRUE(full.err.ends_with("zorrep: /dev/full: cannot print: Disk full\n")) << full.err;
  }

  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);  // nobody reads: a closed pipe
  const ProcessResult closed_pipe = run_with({}, fds[1]);
  ::close(fds[1]);
  EXPECT_EQ(closed_pipe.exit_status, 255);
  EXPECT_EQ(closed_pipe.signal, 0);
  EXPECT_TRUE(closed_pipe.err.ends_with("zorrep: standard output: cannot print: Device I/O error\n"))
      << closed_pipe.err;

  EXPECT_FALSE(std::filesystem::exists(dir.file("started.txt")));
}

TEST(ZorrepProgram, TheMainProgramStartsInPlaceOfTheReportProgram) {
  TempDir dir;
  write_plan(dir, zortest::small_family());
  // The main program sees the whole printer output, closing string included.
  write_script(dir.file("ZOR.EXE"), "tail -c 5 out.prn > seen.txt\necho \"$#\" > arguments.txt\nexit 7\n");
  const ProcessResult by_default = run_process(zorrep({"-C", dir.path(), "--printer", "out.prn"}),
                                               no_input());
  EXPECT_EQ(by_default.exit_status, 7);  // exec: its status is the run's
  EXPECT_EQ(file_bytes(dir.file("seen.txt")), "\x1b@END");
  EXPECT_EQ(file_bytes(dir.file("arguments.txt")), "0\n");

  write_script(dir.file("other.sh"), "exit 9\n");
  const ProcessResult named = run_process(
      zorrep({"-C", dir.path(), "--printer", "out.prn", "--main-program", dir.file("other.sh")}),
      no_input());
  EXPECT_EQ(named.exit_status, 9);

  const ProcessResult cannot = run_process(
      zorrep({"-C", dir.path(), "--printer", "out.prn", "--main-program", dir.file("missing.exe")}),
      no_input());
  EXPECT_EQ(cannot.exit_status, 255);
  // The closing string belongs to the finished report: it has been sent when
  // the main program turns out not to start.
  EXPECT_TRUE(file_bytes(dir.file("out.prn")).ends_with("\x1b@END"));
  EXPECT_NE(cannot.err.find("zorrep: " + dir.file("missing.exe") + ": cannot start the main program: "),
            std::string::npos)
      << cannot.err;

  std::filesystem::remove(dir.file("ZOR.EXE"));
  const ProcessResult missing = run_process(zorrep({"-C", dir.path(), "--printer", "out.prn"}),
                                            no_input());
  EXPECT_EQ(missing.exit_status, 0);
  EXPECT_NE(missing.err.find(zor::kNoMainProgramMessage), std::string::npos) << missing.err;
}

TEST(ZorrepProgram, KeysFromAPipeDropTheLetterAndStopAtTheEscape) {
  TempDir dir;
  write_plan(dir, zortest::small_family());
  const std::vector<std::string> args = {"-C", dir.path(), "--date", "2026-03-05", "--no-main-program"};
  const ProcessResult full = run_process(zorrep(args), no_input());
  ASSERT_EQ(full.exit_status, 0) << full.err;
  ASSERT_GT(count_of(full.out, '\f'), 2);

  const ProcessResult stopped = run_process(zorrep(args), input("x\x1b"));
  ASSERT_EQ(stopped.exit_status, 0) << stopped.err;
  // The x is dropped at the first page break, the escape stops the report at
  // the second; then only the closing string follows.
  const std::size_t first = full.out.find('\f');
  const std::size_t second = full.out.find('\f', first + 1);
  EXPECT_EQ(stopped.out, full.out.substr(0, second + 1) + "\x1b@END");
}

TEST(ZorrepProgram, ASignalDeliversWhatWasPrintedAndExitsWith128PlusTheSignal) {
  TempDir dir;
  zor::Plan plan = zortest::small_family();
  plan.settings.copies = 9;
  while (plan.children.size() < 7) plan.children.push_back(plan.children[plan.children.size() % 2]);
  write_plan(dir, plan);
  const std::vector<std::string> args = {"-C", dir.path(), "--date", "2026-03-05", "--no-main-program"};
  const ProcessResult full = run_process(zorrep(args), no_input());
  ASSERT_EQ(full.exit_status, 0) << full.err;
  ASSERT_GT(full.out.size(), 4u * 65536);

  // The printer is a pipe that nobody reads at first: the run blocks on it.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(fds[0]);
    ::dup2(fds[1], STDOUT_FILENO);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDERR_FILENO);
    std::vector<std::string> all = zorrep(args);
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  // Let the run fill the pipe and block on it; what the pipe then holds is
  // all the run could deliver so far.
  ::usleep(300000);
  int held = 0;
  ASSERT_EQ(::ioctl(fds[0], FIONREAD, &held), 0);
  std::string received;
  char buffer[65536];
  ::kill(pid, SIGTERM);
  // Let the signal arrive before the pipe has room again.
  ::usleep(200000);
  for (;;) {
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    received.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
  EXPECT_LT(received.size(), full.out.size());
  // The bytes the run held when the signal came were delivered after it.
  EXPECT_GT(received.size(), static_cast<std::size_t>(held));
  EXPECT_EQ(received, full.out.substr(0, received.size()));
}

}  // namespace

namespace {

// The example family in examples/ is the small family through the one
// encoder; `make demo` prints it.
TEST(ExampleFamily, TheCommittedFilesAreTheEncodedSmallFamily) {
  const std::string examples = zortest::source_dir() + "/examples/small-family";
  const zor::PlanFiles files = zor::encode_plan(zortest::small_family());
  EXPECT_EQ(file_bytes(examples + "/zor.mst"), files.master);
  EXPECT_EQ(file_bytes(examples + "/children.zor"), files.children);
  EXPECT_EQ(file_bytes(examples + "/funding.zor"), files.funding);
}

}  // namespace
