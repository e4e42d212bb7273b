// Background documents that cannot be opened, read, written or deleted, in
// whole runs: the report and every document before the faulty one reach the
// printer, the run ends with the condition's message and status 255, the
// finish step does not run, and no later document is touched. On the
// in-memory platform for every kind of fault (a read failing at every byte
// of a document), and with the built program for permissions that hold.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "hardening_runs.h"
#include "base/run_error.h"
#include "program_runs.h"
#include "support/golden_run.h"

namespace zortest {
namespace {

using zor::messages::kDeviceIoError;
using zor::messages::kPermissionDenied;

// Stands between the run and the in-memory files: a deletion that fails
// while writing still works, and a reading that fails after some bytes.
class FaultyFiles : public zor::FileSystem {
 public:
  explicit FaultyFiles(zor::MemoryFileSystem& files) : files_(files) {}

  std::set<std::string> removal_fails;
  std::map<std::string, std::size_t> reading_fails_after;

  std::unique_ptr<zor::RecordFile> open_records(const std::string& name, int record_length) override {
    return files_.open_records(name, record_length);
  }
  std::unique_ptr<zor::ByteReader> open_input(const std::string& name) override {
    auto reader = files_.open_input(name);
    const auto fails = reading_fails_after.find(name);
    if (fails == reading_fails_after.end()) return reader;
    return std::make_unique<zor::FailingByteReader>(std::move(reader), fails->second);
  }
  void remove(const std::string& name) override {
    if (removal_fails.count(name)) throw zor::RunError(kPermissionDenied);
    files_.remove(name);
  }

 private:
  zor::MemoryFileSystem& files_;
};

std::string document_of(const std::string& title, int lines) {
  std::string text;
  for (int i = 1; i <= lines; ++i) text += title + " " + std::to_string(i) + "\r\n";
  return text;
}

// The documents of the runs: 1.DOC and 2.DOC of a few lines, 4.DOC empty,
// 6.DOC after all of them.
const std::map<std::string, std::string>& documents() {
  static const std::map<std::string, std::string> docs = {
      {"1.DOC", document_of("First", 10)}, {"2.DOC", document_of("Second", 12)}, {"4.DOC", ""},
      {"6.DOC", "After\r\n"}};
  return docs;
}

GoldenCase plan_with_documents() {
  GoldenCase golden = load_golden_case("two_children_rollover");
  golden.plan.settings.print_background = 1;
  return golden;
}

// What a clean run prints before its closing string with these documents.
std::string printed_before_closing(const std::map<std::string, std::string>& docs) {
  const WholeRun run = run_golden(plan_with_documents(), [&](zor::MemoryPlatform& memory) {
    for (const auto& [name, content] : docs) memory.files.files[name] = content;
  });
  EXPECT_EQ(run.exit_status, 0) << run.errors;
  return run.printed.substr(0, run.printed.size() - 5);
}

std::string printed_before_closing(const std::set<std::string>& names) {
  std::map<std::string, std::string> docs;
  for (const auto& name : names) docs[name] = documents().at(name);
  return printed_before_closing(docs);
}

struct DocumentRun {
  zor::MemoryPlatform memory;
  FaultyFiles files{memory.files};

  DocumentRun() {
    const GoldenCase golden = plan_with_documents();
    put_plan(memory.files, golden.plan);
    memory.clock.date = golden.date;
    for (const auto& [name, content] : documents()) memory.files.files[name] = content;
  }
  WholeRun run() { return run_whole(memory, &files); }
};

void expect_ended_at_the_fault(const WholeRun& run, const std::string& message, const std::string& printed) {
  EXPECT_EQ(run.exit_status, 255);
  EXPECT_EQ(run.errors, "zorrep: " + message + "\n");
  EXPECT_EQ(run.printed, printed);
  EXPECT_EQ(run.main_program_starts, 0);
  // The later document is neither read nor changed; nothing is deleted but
  // an empty document.
  EXPECT_EQ(run.files_after.at("6.DOC"), "After\r\n");
  for (const auto& [name, content] : run.files_before) {
    if (!run.files_after.count(name)) {
      EXPECT_EQ(content, "") << name;
    }
  }
}

TEST(DocumentFaults, ADocumentThatCannotBeOpenedWrittenOrDeletedEndsTheRun) {
  const struct {
    const char* what;
    std::function<void(DocumentRun&)> arrange;
    std::set<std::string> printed_documents;
  } cases[] = {
      {"2.DOC cannot be opened for reading",
       [](DocumentRun& r) { r.memory.files.failing["2.DOC"] = kPermissionDenied; },
       {"1.DOC"}},
      {"the missing 3.DOC cannot be created",
       [](DocumentRun& r) { r.memory.files.failing["3.DOC"] = kPermissionDenied; },
       {"1.DOC", "2.DOC"}},
      {"the empty 4.DOC cannot be written",
       [](DocumentRun& r) { r.memory.files.failing["4.DOC"] = kPermissionDenied; },
       {"1.DOC", "2.DOC"}},
      {"the empty 4.DOC cannot be deleted", [](DocumentRun& r) { r.files.removal_fails.insert("4.DOC"); },
       {"1.DOC", "2.DOC"}},
      {"the missing 0.DOC cannot be deleted", [](DocumentRun& r) { r.files.removal_fails.insert("0.DOC"); }, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DocumentRun run;
    c.arrange(run);
    const WholeRun result = run.run();
    expect_ended_at_the_fault(result, kPermissionDenied, printed_before_closing(c.printed_documents));
    // An empty document that could not be deleted is still there as it was:
    // nothing is written into it before the deletion.
    if (run.files.removal_fails.count("4.DOC")) {
      EXPECT_EQ(result.files_after.at("4.DOC"), "");
    }
  }
}

// The reading of 2.DOC fails at its byte m, for every m: the lines read to
// their line end before it are printed, nothing after them.
TEST(DocumentFaults, AReadingThatFailsAtAnyByteOfADocumentEndsTheRunAfterTheLinesRead) {
  const std::string before = printed_before_closing({"1.DOC"});
  const std::string& second = documents().at("2.DOC");
  int injected = 0;
  for (std::size_t m = 0; m <= second.size(); ++m) {
    SCOPED_TRACE(m);
    DocumentRun run;
    run.files.reading_fails_after["2.DOC"] = m;
    std::string printed = before;
    for (int line = 1; line <= 12; ++line) {
      const std::size_t line_feed = second.find("Second " + std::to_string(line) + "\r\n") +
                                    ("Second " + std::to_string(line)).size() + 1;
      if (line_feed < m) printed += "       Second " + std::to_string(line) + "\r\n";
    }
    expect_ended_at_the_fault(run.run(), kDeviceIoError, printed);
    ++injected;
  }
  std::cout << "document reading faults injected: " << injected << "\n";
  RecordProperty("faults", injected);
}

// With the built program as an ordinary user: a document that its
// permissions keep from being read, and an empty document in a directory
// that keeps it from being deleted.
class BuiltProgramDocuments : public testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "switching to an ordinary user needs root";
    ::chmod(dir.path().c_str(), 0755);
    ProgramOptions probe;
    probe.as_nobody = true;
    if (run_program({zorrep_binary(), "--version"}, probe).exit_status != 0) {
      GTEST_SKIP() << "the built program cannot be started by an ordinary user from where it lies";
    }
    GoldenCase golden = plan_with_documents();
    write_plan_files(dir, golden.plan);
    put_file(dir.file("out.prn"), "");
    ::chmod(dir.file("out.prn").c_str(), 0666);
  }
  ProgramRun run() {
    ProgramOptions options;
    options.working_directory = dir.path();
    options.as_nobody = true;
    return run_program({zorrep_binary(), "--printer", "out.prn", "--date", "2026-03-05", "--no-main-program"},
                       options);
  }
  TempDir dir;
};

TEST_F(BuiltProgramDocuments, ADocumentThatCannotBeRead) {
  // Every number up to 2 is there, so nothing needs creating before it.
  put_file(dir.file("0.DOC"), document_of("Zero", 2));
  put_file(dir.file("1.DOC"), documents().at("1.DOC"));
  put_file(dir.file("2.DOC"), documents().at("2.DOC"));
  ::chmod(dir.file("2.DOC").c_str(), 0);
  const ProgramRun result = run();
  EXPECT_EQ(result.exit_status, 255);
  EXPECT_TRUE(result.err.ends_with("zorrep: 2.DOC: cannot open: Permission denied\n")) << result.err;
  EXPECT_EQ(file_bytes(dir.file("out.prn")),
            printed_before_closing({{"0.DOC", document_of("Zero", 2)}, {"1.DOC", documents().at("1.DOC")}}));
  EXPECT_EQ(file_bytes(dir.file("2.DOC")), documents().at("2.DOC"));
}

TEST_F(BuiltProgramDocuments, AnEmptyDocumentThatCannotBeDeleted) {
  // Every other number holds a line, so that the run creates nothing.
  for (int n = 0; n <= 39; ++n) {
    if (n != 4) put_file(dir.file(std::to_string(n) + ".DOC"), "Doc " + std::to_string(n) + "\r\n");
  }
  put_file(dir.file("4.DOC"), "");
  ::chmod(dir.file("4.DOC").c_str(), 0666);
  ::chmod(dir.path().c_str(), 0555);
  const ProgramRun result = run();
  ::chmod(dir.path().c_str(), 0755);
  EXPECT_EQ(result.exit_status, 255);
  EXPECT_TRUE(result.err.ends_with("zorrep: 4.DOC: cannot delete: Permission denied\n")) << result.err;
  std::map<std::string, std::string> before_four;
  for (int n = 0; n <= 3; ++n) before_four[std::to_string(n) + ".DOC"] = "Doc " + std::to_string(n) + "\r\n";
  EXPECT_EQ(file_bytes(dir.file("out.prn")), printed_before_closing(before_four));
  // The document is left as it was: nothing was written into it before the
  // deletion that failed.
  EXPECT_EQ(file_bytes(dir.file("4.DOC")), "");
  EXPECT_EQ(file_bytes(dir.file("5.DOC")), "Doc 5\r\n");
}

// The probe creates a missing document; in a directory that keeps it from
// being created the run ends on that, and says so (not "File not found").
TEST_F(BuiltProgramDocuments, AMissingDocumentThatCannotBeCreated) {
  ::chmod(dir.path().c_str(), 0555);
  const ProgramRun result = run();
  ::chmod(dir.path().c_str(), 0755);
  EXPECT_EQ(result.exit_status, 255);
  EXPECT_TRUE(result.err.ends_with("zorrep: 0.DOC: cannot create: Permission denied\n")) << result.err;
  EXPECT_EQ(file_bytes(dir.file("out.prn")), printed_before_closing(std::map<std::string, std::string>{}));
  EXPECT_FALSE(std::filesystem::exists(dir.file("0.DOC")));
}

}  // namespace
}  // namespace zortest

namespace zortest {
namespace {

// The probe of a missing document writes "ZZZZZ" into the file it has just
// created, as it always has; when that write fails (here: the files may hold
// only 3 bytes) the run ends with the error, and the file it created is not
// left behind.
TEST(DocumentFaults, AMissingDocumentWhoseProbeCannotBeWrittenIsNotLeftBehind) {
  TempDir dir;
  zor::Plan plan = load_golden_case("two_children_rollover").plan;
  plan.settings.print_analysis = 0;
  plan.settings.print_background = 1;
  write_plan_files(dir, plan);
  ProgramOptions options;
  options.working_directory = dir.path();
  options.file_size_limit = 3;
  const ProgramRun run =
      run_program({zorrep_binary(), "--printer", "out.prn", "--date", "2026-03-05", "--no-main-program"}, options);
  EXPECT_EQ(run.exit_status, 255);
  EXPECT_TRUE(run.err.ends_with("zorrep: 0.DOC: cannot write: Device I/O error\n")) << run.err;
  EXPECT_FALSE(std::filesystem::exists(dir.file("0.DOC")));
  EXPECT_EQ(file_bytes(dir.file("out.prn")), "\r\n");  // the blank line before the documents
}

}  // namespace
}  // namespace zortest
