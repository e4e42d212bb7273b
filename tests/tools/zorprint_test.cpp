/*
 * Runs the zorprint program on printer streams and reads the resulting PDF back, to show that text
 * lands on the right page, line and column. A stream is written to a temporary folder, printed,
 * and compared with the texts and lines that stream_page_texts and stream_page_lines derive from
 * the same bytes. Built-in, zorrep-made and golden streams share that one comparison; other tests
 * call the tool directly for paper sizes, PNG output, overlong pages, standard input and refused
 * arguments. Streams from outside this code must first pass only_whole_line_ends, because the
 * expected texts rest on that condition. No test needs files left by another.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "pages/page_renderer.h"
#include "planfile/plan_toml.h"
#include "support/test_paths.h"
#include "support/tool_runs.h"
#include "base/code_page_437.h"
#include "tools/pdf_text.h"

namespace zor::tools {
namespace {

// ---------------------------------------------------------------------------
// The PDF, read back by poppler's pdftotext (pdf_text.h).

// A report-like stream: full 80-column lines (each followed by the empty
// line of the automatic wrap), code page 437 letters and lines, blank lines,
// page footers, and a closing string after the last form feed.
std::string sample_stream(int pages) {
  // Each page comes to 53 lines: 4 of heading, 40 rows with 8 blank lines between them, and the
  // footer. That is below the 60 lines a letter sheet takes, so no page spills onto a second sheet
  // and pages match form feeds.
  std::string stream;
  for (int p = 1; p <= pages; ++p) {
    stream += "          EDUCATIONAL TEST PAGE " + std::to_string(p) + "\r\n\r\n";
    stream += std::string(80, '=') + "\r\n\r\n";
    for (int row = 1; row <= 40; ++row) {
      std::string line = " " + std::to_string(2024 + row) + "   ";
      line += row % 7 == 0 ? std::string("Ren\x82 \xC9\xCD\xCD\xBB \xB1\xB2 \xE0\xE1\xE2") : std::string("Amounts");
      // Pads the label to column 40 so the amounts start in one column. The label must stay within
      // 40 bytes, since the unsigned subtraction would wrap for a longer one; the longest here is
      // 24.
      line += std::string(40 - line.size(), ' ') + std::to_string(row * 1234) + ",000";
      stream += line + "\r\n";
      if (row % 5 == 0) stream += "\r\n";
    }
    stream += std::string(37, ' ') + "- " + std::to_string(p) + " -\r\n\f";
  }
  // The closing string holds only a control byte and blanks, so it strikes nothing and must not
  // add a page.
  return stream + "\x12    ";
}

// Renders a stream and checks every page's text and the page count: one
// page per form feed, and one more only when something is struck after the
// last form feed.
void expect_rendered_page_by_page(const std::string& stream, const std::string& what) {
  SCOPED_TRACE(what);
  const zortest::TempDir temp;
  const std::filesystem::path folder = temp.path();
  zortest::put_file(folder / "in.prn", stream);
  const auto run = zortest::run_tool("zorprint", {folder / "in.prn", "-o", folder / "out.pdf"});
  // A fatal assertion in this helper ends the helper only, so a caller that loops over streams
  // goes on to its next one.
  ASSERT_EQ(run.exit_status, 0) << run.err;

  const auto expected = stream_page_texts(stream);
  const auto expected_lines = stream_page_lines(stream);
  const auto form_feeds = static_cast<std::size_t>(std::count(stream.begin(), stream.end(), '\f'));
  // Without any form feed rfind gives npos, and adding 1 wraps to 0, so the whole stream counts as
  // the tail.
  const std::string tail = stream.substr(stream.rfind('\f') + 1);
  const bool tail_strikes = std::any_of(tail.begin(), tail.end(), [](char b) {
    // Plain char may be signed; without the cast a code page 437 letter such as 0xC9 would be
    // negative and pass for a control byte.
    const auto byte = static_cast<unsigned char>(b);
    return byte > 32 && byte != 127;
  });
  EXPECT_EQ(pdf_page_count(folder / "out.pdf"), static_cast<int>(form_feeds + (tail_strikes ? 1 : 0)));
  const auto actual = pdf_page_texts(folder / "out.pdf");
  // Stops here on a wrong page count, because the loop below indexes both lists with one counter.
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t p = 0; p < expected.size(); ++p) EXPECT_EQ(actual[p], expected[p]) << "page " << p + 1;

  // Every character in its line and column.
  const auto grids = pdf_page_grids(folder / "out.pdf", kLetter);
  ASSERT_EQ(grids.size(), expected_lines.size());
  for (std::size_t p = 0; p < grids.size(); ++p) EXPECT_EQ(grids[p], expected_lines[p]) << "page " << p + 1;
}

// The page texts of stream_page_texts hold for streams whose only line
// motion is carriage return with line feed.
bool only_whole_line_ends(const std::string& stream) {
  for (std::size_t i = 0; i < stream.size(); ++i) {
    const char b = stream[i];
    // The end of the stream is tested before the next byte is read, so a final lone carriage
    // return is refused without reading past the end.
    if (b == '\b' || (b == '\r' && (i + 1 == stream.size() || stream[i + 1] != '\n')) ||
        (b == '\n' && (i == 0 || stream[i - 1] != '\r'))) {
      return false;
    }
  }
  return true;
}

TEST(Zorprint, EveryPdfPageHoldsTheTextOfItsPageOfTheStream) {
  expect_rendered_page_by_page(sample_stream(3), "a stream of three pages");
}

TEST(Zorprint, WritesLetterPagesAndOnePngPerPage) {
  const zortest::TempDir temp;
  const std::filesystem::path folder = temp.path();
  zortest::put_file(folder / "report.prn", sample_stream(3));
  std::filesystem::create_directory(folder / "png");
  const auto run =
      zortest::run_tool("zorprint", {folder / "report.prn", "-o", folder / "report.pdf", "--png", folder / "png"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  std::string page_size;
  EXPECT_EQ(pdf_page_count(folder / "report.pdf", &page_size), 3);
  // Letter paper in points, 72 to the inch: 8.5 by 11 inches gives 612 x 792.
  EXPECT_NE(page_size.find("612 x 792"), std::string::npos) << page_size;
  for (const char* png : {"page-001.png", "page-002.png", "page-003.png"}) {
    // A PNG file opens with one non-ASCII byte and then the letters PNG, hence the offset of 1.
    EXPECT_EQ(zortest::file_bytes(folder / "png" / png).substr(1, 3), "PNG") << png;
  }
  EXPECT_FALSE(std::filesystem::exists(folder / "png" / "page-004.png"));
}

TEST(Zorprint, AReportRunGivesOnePagePerFormFeedWithItsText) {
  const zortest::TempDir temp;
  const std::string folder = temp.path();
  zortest::put_file(folder + "/plan.toml", write_plan_toml(sample_plan(zor::CalendarDate{2026, 3, 5})));
  // zorplan must run before zorrep: both are given the same folder and the same date, and the
  // report is made from what the first run leaves there.
  auto run = zortest::run_tool("zorplan", {"write", folder + "/plan.toml", "-C", folder, "--date", "2025-09-01"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  run = zortest::run_process({zortest::zorrep_binary(), "-C", folder, "--printer", folder + "/report.prn", "--date",
                              "2025-09-01", "--no-main-program"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const std::string stream = zortest::file_bytes(folder + "/report.prn");
  ASSERT_TRUE(only_whole_line_ends(stream));
  ASSERT_GE(std::count(stream.begin(), stream.end(), '\f'), 7);  // two children of three pages, the summary
  expect_rendered_page_by_page(stream, "the sample plan's report");
}

TEST(Zorprint, GoldenRunsRenderPageByPage) {
  const std::filesystem::path golden = std::filesystem::path(zortest::source_dir()) / "tests" / "golden";
  int rendered = 0;
  // Iterating over a folder that does not exist would throw, so a missing golden folder leads to
  // the skip below instead.
  if (std::filesystem::is_directory(golden)) {
    for (const auto& entry : std::filesystem::directory_iterator(golden)) {
      const auto printer_file = entry.path() / "expected.prn";
      if (!std::filesystem::exists(printer_file)) continue;
      const std::string stream = zortest::file_bytes(printer_file);
      if (!only_whole_line_ends(stream)) continue;
      expect_rendered_page_by_page(stream, entry.path().filename().string());
      ++rendered;
    }
  }
  // Also reached when golden runs exist but none has a printer file with whole line ends, so an
  // empty loop is not reported as a pass.
  if (rendered == 0) GTEST_SKIP() << "no golden runs in " << golden;
}

TEST(Zorprint, APageLongerThanTheSheetIsCutAsThePaperIs) {
  const zortest::TempDir temp;
  const std::filesystem::path folder = temp.path();
  std::string stream;
  for (int l = 1; l <= 130; ++l) stream += "LINE " + std::to_string(l) + "\r\n";
  zortest::put_file(folder / "long.prn", stream + "\f");
  // The 130 lines split as 60 + 60 + 10 on letter and 64 + 64 + 2 on A4, which gives the first
  // lines listed here.
  const struct {
    Paper paper;
    std::vector<std::string> first_lines;
  } cases[] = {{kLetter, {"LINE 1", "LINE 61", "LINE 121"}}, {kA4, {"LINE 1", "LINE 65", "LINE 129"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.paper.name);
    const auto run = zortest::run_tool("zorprint", {folder / "long.prn", "--paper", c.paper.name, "-o", folder / "out.pdf"});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    const auto grids = pdf_page_grids(folder / "out.pdf", c.paper);
    ASSERT_EQ(grids.size(), c.first_lines.size());
    const std::size_t sheet = lines_per_page(c.paper);
    // The next line number expected. It runs on across sheets, so a line lost or repeated at a cut
    // shows up. On the third letter sheet it is 121, leaving 131 - 121 = 10 lines.
    int line = 1;
    for (std::size_t p = 0; p < grids.size(); ++p) {
      EXPECT_EQ(grids[p].front(), c.first_lines[p]);
      // Every line at its own place, 6 lines per inch from the top.
      EXPECT_EQ(grids[p].size(), std::min<std::size_t>(sheet, 131 - static_cast<std::size_t>(line)));
      for (const std::string& text : grids[p]) EXPECT_EQ(text, "LINE " + std::to_string(line++));
    }
  }
}

TEST(Zorprint, ReadsStandardInputAndPrintsOnA4) {
  const zortest::TempDir temp;
  const std::filesystem::path folder = temp.path();
  zortest::ProcessOptions input;
  input.stdin_bytes = "first\r\n\fsecond\r\n\f";
  const auto run = zortest::run_tool("zorprint", {"--paper", "a4", "-o", folder / "out.pdf"}, input);
  ASSERT_EQ(run.exit_status, 0) << run.err;
  std::string page_size;
  EXPECT_EQ(pdf_page_count(folder / "out.pdf", &page_size), 2);
  EXPECT_NE(page_size.find("(A4)"), std::string::npos) << page_size;
  // The form feed after the last line ends page two without opening a third.
  EXPECT_EQ(pdf_page_texts(folder / "out.pdf"), (std::vector<std::string>{"first\n", "second\n"}));
}

TEST(Zorprint, RefusesBadArgumentsAndKeepsAnOlderPdf) {
  const zortest::TempDir temp;
  const std::filesystem::path folder = temp.path();
  const std::string old_pdf = folder / "old.pdf";
  zortest::put_file(old_pdf, "older file");
  const struct {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {{}, "-o OUT.pdf is missing"},
      {{"--paper", "legal", "-o", old_pdf}, "unknown paper \"legal\""},
      {{"--frobnicate", "-o", old_pdf}, "unknown option --frobnicate"},
      {{folder / "missing.prn", "-o", old_pdf}, "cannot read"},
  };
  zortest::ProcessOptions no_input;
  // Three of the cases name no input file, and zorprint then turns to standard input; it is set to
  // null so they have no stream to print.
  no_input.stdin_null = true;
  for (const auto& c : cases) {
    const auto run = zortest::run_tool("zorprint", c.arguments, no_input);
    EXPECT_NE(run.exit_status, 0) << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  // Checked once after all the runs, so a write by any case that names old.pdf would show,
  // including the one whose input file cannot be read.
  EXPECT_EQ(zortest::file_bytes(folder / "old.pdf"), "older file");
}

}  // namespace
}  // namespace zor::tools
