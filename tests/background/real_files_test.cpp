// The built program on a real directory: the probe creates and deletes the
// missing numbers, empty documents go, nothing else is touched.

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "input/plan.h"
#include "support/test_paths.h"

namespace zor {
namespace {

namespace fs = std::filesystem;

// Bytes come back exactly as stored, since binary mode leaves "\r\n" and "\f" alone. A file that
// cannot be opened gives an empty string, the same as an empty file.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream out;
  out << in.rdbuf();
  return out.str();
}

// The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
// before the program is started. An existing file is replaced.
void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A set, because a directory is listed in no fixed order.
std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

class RealFiles : public testing::Test {
 protected:
  // The test's name gives it a folder of its own, emptied first of what an earlier run left. The
  // printer output and error text go to root, outside dir, so names_in(dir) shows just the
  // family's files.
  void SetUp() override {
    root = fs::path(zortest::binary_dir()) / "background-real-files" /
           testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(root);
    dir = root / "family";
    fs::create_directories(dir);
    // With the analysis off, the master file is enough, and the tests expect no child files to
    // appear.
    Plan plan;
    plan.settings.print_analysis = 0;
    plan.settings.print_background = 1;
    plan.settings.closing_string = "#END#";
    write_file(dir / "zor.mst", encode_plan(plan).master);
  }

  // Runs the program in the family folder; returns its exit status.
  int run() {
    const std::string command = "'" + zortest::zorrep_binary() + "' -C '" + dir.string() + "' --printer '" +
                                (root / "printer.out").string() + "' --no-main-program </dev/null 2>'" +
                                (root / "errors.txt").string() + "'";
    // system() returns a wait status, not the exit code. A program ended by a signal gives -1,
    // which matches neither 0 nor 255.
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  fs::path root, dir;
};

std::string page_with_one_line(const std::string& text, int page) {
  std::string out = std::string(7, ' ') + text + "\r\n";
  for (int line = 2; line <= 58; ++line) out += "\r\n";
  return out + std::string(36, ' ') + "-  " + std::to_string(page) + "  -\r\n\r\n\r\n\f";
}

TEST_F(RealFiles, MissingAndEmptyDocumentsLeaveNothingBehind) {
  write_file(dir / "3.DOC", "Tuition\r\n");
  write_file(dir / "5.DOC", "");
  write_file(dir / "12.DOC", "Books\r\n");
  // Empty but kept: "05" is not how the number 5 is written in a document name, and 40 is past the
  // last document, 39. Of the empty files only 5.DOC goes.
  write_file(dir / "05.DOC", "");
  write_file(dir / "40.DOC", "");
  write_file(dir / "notes.txt", "");
  ASSERT_EQ(run(), 0) << read_file(root / "errors.txt");
  // Pages are numbered in printing order, 1 and 2, not by the document numbers 3 and 12.
  EXPECT_EQ(read_file(root / "printer.out"),
            "\r\n" + page_with_one_line("Tuition", 1) + page_with_one_line("Books", 2) + "#END#");
  EXPECT_EQ(names_in(dir), (std::set<std::string>{"zor.mst", "3.DOC", "12.DOC", "05.DOC", "40.DOC", "notes.txt"}));
  EXPECT_EQ(read_file(dir / "3.DOC"), "Tuition\r\n");
}

TEST_F(RealFiles, ADirectoryNamedLikeADocumentEndsTheRun) {
  write_file(dir / "3.DOC", "Tuition\r\n");
  fs::create_directory(dir / "7.DOC");
  write_file(dir / "9.DOC", "");
  EXPECT_EQ(run(), 255);
  EXPECT_NE(read_file(root / "errors.txt").find("Path/File access error"), std::string::npos);
  // What was printed before stays printed; no closing string, 9.DOC never looked at.
  EXPECT_EQ(read_file(root / "printer.out"), "\r\n" + page_with_one_line("Tuition", 1));
  EXPECT_EQ(names_in(dir), (std::set<std::string>{"zor.mst", "3.DOC", "7.DOC", "9.DOC"}));
}

}  // namespace
}  // namespace zor
