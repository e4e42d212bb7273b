// The three plan files replaced as one set by `zorplan write`: whatever
// happens to a write (refused, failed, killed at any instant, racing other
// writers), the folder then holds the three old files or the three new ones,
// once the next zorplan or zorrep has undone an interrupted write, and
// nothing else.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "input/input_files.h"
#include "planfile/plan_toml.h"
#include "platform/plan_file_set.h"
#include "support/test_paths.h"
#include "support/tool_runs.h"
#include "tool_processes.h"

namespace {

namespace fs = std::filesystem;
using zortest::ProcessResult;

const std::vector<std::string> kPlanNames = {zor::kMasterFileName, zor::kChildrenFileName, zor::kFundingFileName};

struct FileSet {
  std::string master, children, funding;
  bool operator==(const FileSet&) const = default;
  bool operator<(const FileSet& o) const {
    return std::tie(master, children, funding) < std::tie(o.master, o.children, o.funding);
  }
};

FileSet set_of(const fs::path& folder) {
  return {zortest::file_bytes(folder / zor::kMasterFileName), zortest::file_bytes(folder / zor::kChildrenFileName),
          zortest::file_bytes(folder / zor::kFundingFileName)};
}

void put_set(const fs::path& folder, const FileSet& set) {
  zortest::put_file(folder / zor::kMasterFileName, set.master);
  zortest::put_file(folder / zor::kChildrenFileName, set.children);
  zortest::put_file(folder / zor::kFundingFileName, set.funding);
}

std::vector<std::string> plan_folder_names() {
  return {zor::kChildrenFileName, zor::kFundingFileName, zor::kMasterFileName};
}

// The sample plan with its first child's name and deposit set from `n`, so
// that every variant gives other bytes in all three files.
std::string variant(int n) {
  zor::Plan plan = zor::sample_plan(zor::CalendarDate{2026, 3, 5});
  plan.settings.copies = 1 + n % 9;
  plan.children[0].name = "Child" + std::to_string(n);
  plan.children[1].annual_deposits.assign(3, 100.0 * (n + 1));
  return zor::write_plan_toml(plan);
}

// A folder whose old set is made from variant 0 over some unused bytes,
// with the plans of the variants beside it (outside the folder).
struct Trial {
  zortest::TempDir temp;
  fs::path plans = temp.path();
  fs::path folder = plans / "family";
  FileSet old_set;
  std::vector<FileSet> new_sets;  // what each variant writes over old_set

  explicit Trial(int variants) {
    fs::create_directory(folder);
    for (int n = 0; n <= variants; ++n) zortest::put_file(plan(n), variant(n));
    // Unused bytes the write keeps: a longer master file, a funding record
    // beyond the children.
    zortest::put_file(folder / zor::kMasterFileName, std::string(1024, '~'));
    zortest::put_file(folder / zor::kFundingFileName, std::string(3 * 512, '#'));
    write(0);
    old_set = set_of(folder);
    for (int n = 1; n <= variants; ++n) {
      write(n);
      new_sets.push_back(set_of(folder));
      put_set(folder, old_set);
    }
  }
  std::string plan(int n) const { return (plans / ("plan-" + std::to_string(n) + ".toml")).string(); }
  std::vector<std::string> write_command(int n) const {
    return {zortest::tool_binary("zorplan"), "write", plan(n), "-C", folder.string(), "--date", "2025-09-01"};
  }
  void write(int n) const {
    const ProcessResult run = zortest::run_process(write_command(n));
    ASSERT_EQ(run.exit_status, 0) << run.err;
  }
  bool whole(const FileSet& now, int variant_written) const {
    return now == old_set || now == new_sets.at(static_cast<std::size_t>(variant_written - 1));
  }
};

// Undoes what a killed write left, by the next zorplan (show) or zorrep.
void recover_by(bool zorrep, const fs::path& folder) {
  zortest::ProcessOptions no_keyboard;
  no_keyboard.stdin_null = true;
  const ProcessResult run =
      zorrep ? zortest::run_process({zortest::zorrep_binary(), "-C", folder.string(), "--no-main-program", "--printer",
                                     "/dev/null", "--date", "2025-09-01"},
                                    no_keyboard)
             : zortest::run_tool("zorplan", {"show", "-C", folder.string()});
  EXPECT_EQ(run.exit_status, 0) << (zorrep ? "zorrep: " : "zorplan show: ") << run.err;
}

std::string kill_library() { return zortest::binary_dir() + "/tools/libzor_kill_at_call.so"; }

// The environment of a run with the killing library preloaded (the
// sanitizers' runtime then does not come first, which it is told to allow).
std::vector<std::string> killing_environment(long at_call, const std::string& count_file = "") {
  std::string asan = "ASAN_OPTIONS=verify_asan_link_order=0";
  if (const char* given = std::getenv("ASAN_OPTIONS")) asan += std::string(":") + given;
  std::vector<std::string> environment = {"LD_PRELOAD=" + kill_library(), asan,
                                          "ZOR_KILL_AT_CALL=" + std::to_string(at_call)};
  if (!count_file.empty()) environment.push_back("ZOR_COUNT_CALLS_TO=" + count_file);
  return environment;
}

// How many more runs than the default a trial makes (ZOR_PLAN_WRITE_TRIALS,
// for a larger trial by hand).
int trial_scale() {
  const char* text = std::getenv("ZOR_PLAN_WRITE_TRIALS");
  return text ? std::max(1, std::atoi(text)) : 1;
}

TEST(PlanFileSet, EveryTargetIsCheckedBeforeAnyFileIsReplaced) {
  const Trial trial(1);
  fs::remove(trial.folder / zor::kFundingFileName);
  fs::create_directory(trial.folder / zor::kFundingFileName);
  const ProcessResult run = zortest::run_process(trial.write_command(1));
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_NE(run.err.find("funding.zor: cannot replace: Is a directory"), std::string::npos) << run.err;
  EXPECT_EQ(zortest::file_bytes(trial.folder / zor::kMasterFileName), trial.old_set.master);
  EXPECT_EQ(zortest::file_bytes(trial.folder / zor::kChildrenFileName), trial.old_set.children);
  EXPECT_EQ(zortest::folder_names(trial.folder), plan_folder_names());
}

TEST(PlanFileSet, AWriteThatFailsHalfWayPutsTheOldFilesBack) {
  if (zortest::running_as_root()) {
    const std::string closed = zortest::closed_to_unprivileged(std::filesystem::temp_directory_path());
    if (!closed.empty()) GTEST_SKIP() << closed;
  }
  // The folder of a linked funding file is closed to the writer: its new
  // file cannot be made after the other two were. As root, who may write
  // anywhere, the run drops to another user.
  const Trial trial(1);
  fs::create_directory(trial.plans / "closed");
  fs::rename(trial.folder / zor::kFundingFileName, trial.plans / "closed" / "funding.zor");
  fs::create_symlink("../closed/funding.zor", trial.folder / zor::kFundingFileName);
  for (const fs::path& p : {trial.plans, trial.folder}) ::chmod(p.c_str(), 0777);
  for (const std::string& name : kPlanNames) ::chmod((trial.folder / name).c_str(), 0666);
  ::chmod((trial.plans / "plan-1.toml").c_str(), 0644);
  ::chmod((trial.plans / "closed").c_str(), 0555);
  const ProcessResult run = zortest::running_as_root() ? zortest::run_unprivileged(trial.write_command(1))
                                                       : zortest::run_process(trial.write_command(1));
  ::chmod((trial.plans / "closed").c_str(), 0755);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_NE(run.err.find("funding.zor: cannot create: Permission denied"), std::string::npos) << run.err;
  EXPECT_EQ(set_of(trial.folder), trial.old_set);
  EXPECT_EQ(zortest::folder_names(trial.folder), plan_folder_names());
  EXPECT_EQ(zortest::folder_names(trial.plans / "closed"), std::vector<std::string>{"funding.zor"});
}

// Stops the write just before each of its calls that change a file in turn,
// as kill -9 at that instant would, then undoes it by the next program; and,
// for a write stopped while it replaces the files, also stops that undo at
// each of its steps.
TEST(PlanFileSet, AWriteKilledAtAnyStepIsUndoneByTheNextProgram) {
  for (const bool linked : {false, true}) {
    SCOPED_TRACE(linked ? "the master file a link to another folder" : "three files in the folder");
    const Trial trial(1);
    if (linked) {
      fs::create_directory(trial.plans / "shared");
      fs::rename(trial.folder / zor::kMasterFileName, trial.plans / "shared" / "master");
      fs::create_symlink("../shared/master", trial.folder / zor::kMasterFileName);
    }
    const std::string count_file = (trial.plans / "count").string();
    ASSERT_EQ(zortest::wait_process(zortest::start_process(trial.write_command(1), killing_environment(0, count_file))),
              0);
    const long steps = std::stol(zortest::file_bytes(count_file));
    ASSERT_GT(steps, 10);
    put_set(trial.folder, trial.old_set);
    int undone = 0;
    for (long step = 1; step <= steps; ++step) {
      SCOPED_TRACE("killed before call " + std::to_string(step) + " of " + std::to_string(steps));
      const int status = zortest::wait_process(zortest::start_process(trial.write_command(1), killing_environment(step)));
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
      const bool journal = zortest::folder_names(trial.folder).size() > 3;
      if (journal && step % 2 == 0) {
        // The undo itself killed at each of its first steps, then finished.
        for (long undo_step = 1; undo_step <= 6; ++undo_step) {
          zortest::wait_process(zortest::start_process({zortest::tool_binary("zorplan"), "show", "-C", trial.folder.string()},
                                                       killing_environment(undo_step)));
        }
      }
      recover_by(step % 3 == 0, trial.folder);
      undone += journal;
      const FileSet now = set_of(trial.folder);
      EXPECT_TRUE(trial.whole(now, 1));
      EXPECT_EQ(zortest::folder_names(trial.folder), plan_folder_names());
      if (linked) {
        EXPECT_TRUE(fs::is_symlink(trial.folder / zor::kMasterFileName));
        EXPECT_EQ(zortest::folder_names(trial.plans / "shared"), std::vector<std::string>{"master"});
      }
      if (::testing::Test::HasFailure()) return;
      put_set(trial.folder, trial.old_set);
    }
    EXPECT_GT(undone, steps / 2) << "most steps leave a journal to undo";
  }
}

TEST(PlanFileSet, AWriteKilledAtRandomInstantsLeavesAWholeSet) {
  const Trial trial(1);
  // How long a write takes here, to kill within it.
  const auto started = std::chrono::steady_clock::now();
  for (int i = 0; i < 5; ++i) trial.write(1);
  const auto write_time =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started) / 5;
  put_set(trial.folder, trial.old_set);
  std::mt19937 random(1234);
  const int runs = 150 * trial_scale();
  int old_sets = 0, new_sets = 0, killed = 0, interrupted = 0;
  for (int run = 0; run < runs; ++run) {
    const pid_t pid = zortest::start_process(trial.write_command(1));
    const auto delay = std::uniform_int_distribution<long>(0, write_time.count() * 3 / 2)(random);
    std::this_thread::sleep_for(std::chrono::microseconds(delay));
    ::kill(pid, SIGKILL);
    const int status = zortest::wait_process(pid);
    killed += WIFSIGNALED(status);
    interrupted += zortest::folder_names(trial.folder).size() > 3;
    recover_by(run % 4 == 0, trial.folder);
    const FileSet now = set_of(trial.folder);
    ASSERT_TRUE(trial.whole(now, 1)) << "run " << run << " after " << delay << " us";
    ASSERT_EQ(zortest::folder_names(trial.folder), plan_folder_names()) << "run " << run;
    (now == trial.old_set ? old_sets : new_sets) += 1;
    put_set(trial.folder, trial.old_set);
  }
  // Both ends are reached, else the instants missed the write (how many
  // fell inside it depends on the machine's load; the steps are each hit
  // by the test above).
  EXPECT_GT(old_sets, 0);
  EXPECT_GT(new_sets, 0);
  std::printf("%d writes killed at random within %ld us: %d old sets, %d new sets, %d ended before the kill, "
              "%d left a journal to undo\n",
              runs, static_cast<long>(write_time.count()), old_sets, new_sets, runs - killed, interrupted);
}

TEST(PlanFileSet, ConcurrentWritersNeverMixTheirSets) {
  constexpr int kWriters = 3;
  const int rounds = 60 * trial_scale();
  const Trial trial(kWriters);
  std::set<FileSet> whole_sets(trial.new_sets.begin(), trial.new_sets.end());
  whole_sets.insert(trial.old_set);
  std::atomic<int> failed{0};
  std::atomic<bool> done{false};
  std::vector<std::thread> writers;
  for (int w = 1; w <= kWriters; ++w) {
    writers.emplace_back([&, w] {
      for (int round = 0; round < rounds; ++round) {
        failed += zortest::wait_process(zortest::start_process(trial.write_command(w))) != 0;
      }
    });
  }
  // A reader holding the folder's lock, as zorplan show does, sees a whole
  // set every time.
  int looks = 0, mixed = 0;
  std::thread reader([&] {
    while (!done) {
      {
        const zor::PlanFileSet set(trial.folder.string(), kPlanNames, zor::PlanFileSet::Access::read);
        const FileSet now{set.read_start(0, 1 << 20), set.read_start(1, 1 << 20), set.read_start(2, 1 << 20)};
        mixed += whole_sets.count(now) == 0;
        ++looks;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
  });
  for (auto& writer : writers) writer.join();
  done = true;
  reader.join();
  std::printf("%d writers of %d rounds: %d failed; %d looks under the lock, %d at a mixed set\n", kWriters, rounds,
              failed.load(), looks, mixed);
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(mixed, 0) << "of " << looks << " looks";
  EXPECT_GT(looks, 10);
  EXPECT_TRUE(whole_sets.count(set_of(trial.folder)));
  EXPECT_EQ(zortest::folder_names(trial.folder), plan_folder_names());
}

TEST(PlanFileSet, ADeviceOrLinkAsAPlanFileIsWrittenThroughAndKept) {
  const Trial trial(1);
  fs::remove(trial.folder / zor::kFundingFileName);
  fs::create_symlink("/dev/null", trial.folder / zor::kFundingFileName);
  trial.write(1);
  EXPECT_EQ(fs::read_symlink(trial.folder / zor::kFundingFileName), "/dev/null");
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_EQ(set_of(trial.folder).children, trial.new_sets[0].children);
}

TEST(PlanFileSet, AJournalOfAnotherUserIsLeftAlone) {
  if (!zortest::running_as_root()) GTEST_SKIP() << "giving a journal to another user needs root";
  const Trial trial(1);
  const pid_t pid = zortest::start_process(trial.write_command(1), killing_environment(20));
  ASSERT_TRUE(WIFSIGNALED(zortest::wait_process(pid)));
  const auto names = zortest::folder_names(trial.folder);
  const auto journal = std::find_if(names.begin(), names.end(), [](const std::string& n) { return n.starts_with(".zorplan-"); });
  ASSERT_NE(journal, names.end());
  ASSERT_EQ(::chown((trial.folder / *journal).c_str(), zortest::kUnprivilegedUser, zortest::kUnprivilegedGroup), 0);
  const FileSet left = set_of(trial.folder);
  const ProcessResult run = zortest::run_tool("zorplan", {"show", "-C", trial.folder.string()});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_NE(run.err.find("cannot undo the interrupted write: it was written by another user"), std::string::npos)
      << run.err;
  EXPECT_EQ(set_of(trial.folder), left);
  EXPECT_EQ(zortest::folder_names(trial.folder), names);
}

TEST(PlanFileSet, AHugeSparseFundingFileIsNeitherReadNorFilled) {
  const Trial trial(1);
  // 20 GB, holding data only in its first records and one far beyond them.
  const fs::path funding = trial.folder / zor::kFundingFileName;
  const off_t length = off_t{20} << 30;
  const off_t far = off_t{10} << 30;
  {
    const int fd = ::open(funding.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, length), 0);
    ASSERT_EQ(::pwrite(fd, "FAR RECORD", 10, far), 10);
    ::close(fd);
  }
  const auto started = std::chrono::steady_clock::now();
  trial.write(1);
  for (const char* format : {"csv", "json"}) {
    const ProcessResult run = zortest::run_tool(
        "zorplan", {"export", "-C", trial.folder.string(), "--date", "2025-09-01", "--format", format});
    EXPECT_EQ(run.exit_status, 0) << run.err;
  }
  const ProcessResult shown = zortest::run_tool("zorplan", {"show", "-C", trial.folder.string()});
  EXPECT_EQ(shown.exit_status, 0) << shown.err;
  EXPECT_NE(shown.out.find("name = \"Child1\""), std::string::npos);
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_LT(seconds, 20) << "the runs read or wrote the whole file";

  struct stat status {};
  ASSERT_EQ(::stat(funding.c_str(), &status), 0);
  EXPECT_EQ(status.st_size, length);
  EXPECT_LT(status.st_blocks * 512, 1 << 20) << "the holes were written out";
  char bytes[10] = {};
  const int fd = ::open(funding.c_str(), O_RDONLY);
  ASSERT_EQ(::pread(fd, bytes, 10, far), 10);
  ::close(fd);
  EXPECT_EQ(std::string(bytes, 10), "FAR RECORD");
  EXPECT_EQ(zortest::file_bytes(trial.folder / zor::kChildrenFileName), trial.new_sets[0].children);
}

}  // namespace
