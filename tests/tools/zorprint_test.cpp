#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "planfile/plan_toml.h"
#include "support/test_paths.h"
#include "support/tool_runs.h"
#include "textcodes/cp437.h"
#include "zorprint/page_renderer.h"
#include "zorprint/printed_pages.h"

namespace zor::tools {
namespace {

constexpr std::size_t kLetterLines = 60;

// The top character of every cell, one text per line.
std::vector<std::string> top_lines(const PrintedPage& page) {
  std::vector<std::string> lines;
  for (const PrintedLine& line : page.lines) {
    std::string text;
    for (const Cell& cell : line) text += cell.empty() ? ' ' : cell.back();
    lines.push_back(text);
  }
  return lines;
}

TEST(PrintStream, CarriageReturnLineFeedAndBackspaceMoveTheHeadAsOnAPrinter) {
  const struct {
    const char* what;
    std::string stream;
    std::vector<std::string> lines;
  } cases[] = {
      {"a carriage return alone strikes over the line", "Name:      \r      Alice", {"Name: Alice"}},
      {"a line feed alone keeps the column", "abc\ndef", {"abc", "   def"}},
      {"carriage return and line feed start a new line", "abc\r\ndef\r\n\r\nghi", {"abc", "def", "", "ghi"}},
      {"a backspace goes back one column", "ab\bX", {"aX"}},
      {"a backspace stops at column 1", "\b\bX", {"X"}},
      {"other control bytes print nothing and do not move", "a\x1B\x01\t\x7F" "b", {"ab"}},
      {"the 81st character wraps to the next line", std::string(80, 'x') + "y", {std::string(80, 'x'), "y"}},
      {"80 characters and a line end give no empty line", std::string(80, 'x') + "\r\ny", {std::string(80, 'x'), "y"}},
  };
  for (const auto& c : cases) {
    const auto pages = print_stream(c.stream, kLetterLines);
    ASSERT_EQ(pages.size(), 1u) << c.what;
    EXPECT_EQ(top_lines(pages[0]), c.lines) << c.what;
  }
}

TEST(PrintStream, StrikingOverKeepsEveryCharacterOfTheCell) {
  const auto pages = print_stream("Total\r_____\rT", kLetterLines);
  ASSERT_EQ(pages.size(), 1u);
  ASSERT_EQ(pages[0].lines.size(), 1u);
  EXPECT_EQ(pages[0].lines[0][0], "T_T");
  EXPECT_EQ(pages[0].lines[0][4], "l_");
}

TEST(PrintStream, EveryFormFeedEndsAPage) {
  const struct {
    std::string stream;
    std::size_t pages;
  } cases[] = {
      {"", 0},
      {"one", 1},
      {"one\r\n\f", 1},
      {"one\r\n\f\f", 2},                  // an empty page between two form feeds
      {"one\r\n\f  \r\n\x1B", 1},          // blanks and commands after the last one make no page
      {"one\r\n\ftwo", 2},                 // text after the last one does
  };
  for (const auto& c : cases) EXPECT_EQ(print_stream(c.stream, kLetterLines).size(), c.pages) << c.stream;

  // The next page starts at its top line, in the column the head was in.
  const auto pages = print_stream("abc\fdef\r\n\r\nghi", kLetterLines);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(top_lines(pages[1]), (std::vector<std::string>{"   def", "", "ghi"}));
}

TEST(PrintStream, APageLongerThanTheSheetGoesOnToTheNextSheets) {
  std::string sixty_five;
  for (int l = 1; l <= 65; ++l) sixty_five += "L" + std::to_string(l) + "\r\n";
  const struct {
    const char* what;
    std::string stream;
    std::vector<std::size_t> lines_per_page;  // the last struck line of each page, from 1
    std::vector<std::string> first_lines;
  } cases[] = {
      {"65 lines and a form feed: the sheet of 60 is cut", sixty_five + "\f", {60, 5}, {"L1", "L61"}},
      {"no form feed at all", sixty_five + sixty_five, {60, 60, 10}, {"L1", "L61", "L56"}},
      {"60 lines and a form feed give no blank sheet", sixty_five.substr(0, sixty_five.find("L61")) + "\f", {60},
       {"L1"}},
      {"the paper moved past two sheets", std::string(150, '\n') + "x", {0, 0, 31}, {"", "", ""}},
  };
  for (const auto& c : cases) {
    const auto pages = print_stream(c.stream, kLetterLines);
    ASSERT_EQ(pages.size(), c.lines_per_page.size()) << c.what;
    for (std::size_t p = 0; p < pages.size(); ++p) {
      EXPECT_EQ(pages[p].lines.size(), c.lines_per_page[p]) << c.what << ", page " << p + 1;
      if (!pages[p].lines.empty()) {
        EXPECT_EQ(top_lines(pages[p]).front(), c.first_lines[p]) << c.what << ", page " << p + 1;
      }
    }
  }
}

TEST(PrintStream, ACellStruckOverAndOverKeepsWhatItShows) {
  std::string stream;
  for (int i = 0; i < 100000; ++i) stream += "a\b";
  stream += "b\ba\bc";
  const auto pages = print_stream(stream, kLetterLines);
  ASSERT_EQ(pages.size(), 1u);
  // Sixteen strikes in order, then each character once.
  EXPECT_EQ(pages[0].lines[0][0], std::string(kStrikesKeptInOrder, 'a') + "bc");
}

// ---------------------------------------------------------------------------
// The PDF, read back by poppler's pdftotext.

// Trailing blanks and the empty lines at the bottom of a page dropped.
std::vector<std::string> trimmed(std::vector<std::string> lines) {
  for (auto& line : lines) line.erase(line.find_last_not_of(' ') + 1);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// A page's text as pdftotext -layout gives it: trimmed, without the empty
// lines at the top, a run of empty lines as one (it shortens long gaps),
// and without the blanks that every line begins with (it counts columns
// from the leftmost character).
std::string comparable(std::vector<std::string> lines) {
  lines = trimmed(lines);
  while (!lines.empty() && lines.front().empty()) lines.erase(lines.begin());
  for (std::size_t i = 1; i < lines.size();) {
    if (lines[i].empty() && lines[i - 1].empty()) {
      lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
  std::size_t indent = std::string::npos;
  for (const auto& line : lines) {
    if (!line.empty()) indent = std::min(indent, line.find_first_not_of(' '));
  }
  std::string text;
  for (const auto& line : lines) text += (line.empty() ? line : line.substr(indent)) + "\n";
  return text;
}

std::vector<std::string> split(const std::string& text, const std::string& separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + separator.size()) {
    parts.push_back(text.substr(start, at - start));
  }
  parts.push_back(text.substr(start));
  return parts;
}

// The pages of a printer stream that only ends lines with carriage return
// and line feed: pages split at form feeds, lines at line ends, commands
// dropped, bytes as code page 437 characters, each line as its characters
// (UTF-8 each) so that columns can be counted.
using PageLines = std::vector<std::vector<std::string>>;

std::vector<PageLines> stream_pages(const std::string& stream) {
  std::vector<PageLines> pages;
  for (const std::string& page : split(stream, "\f")) {
    PageLines lines;
    for (const std::string& line : split(page, "\r\n")) {
      std::vector<std::string> characters;
      for (char b : line) {
        const auto byte = static_cast<unsigned char>(b);
        if (byte < 32 || byte == 127) continue;
        std::string utf8;
        append_utf8(utf8, cp437_character(byte));
        characters.push_back(utf8);
      }
      lines.push_back(characters);
    }
    pages.push_back(lines);
  }
  return pages;
}

std::string joined(const std::vector<std::string>& characters) {
  std::string text;
  for (const auto& c : characters) text += c;
  return text;
}

// Each page as trimmed lines of text; a last page that strikes nothing is
// not a page.
std::vector<std::vector<std::string>> stream_page_lines(const std::string& stream) {
  std::vector<std::vector<std::string>> pages;
  for (const PageLines& page : stream_pages(stream)) {
    std::vector<std::string> lines;
    for (const auto& line : page) lines.push_back(joined(line));
    pages.push_back(trimmed(lines));
  }
  if (pages.back().empty()) pages.pop_back();
  return pages;
}

std::vector<std::string> stream_page_texts(const std::string& stream) {
  std::vector<std::string> texts;
  for (const auto& lines : stream_page_lines(stream)) texts.push_back(comparable(lines));
  return texts;
}

std::string unescaped(std::string text) {
  const std::pair<const char*, const char*> entities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&#39;", "'"}, {"&amp;", "&"}};
  for (const auto& [entity, character] : entities) {
    for (std::size_t at; (at = text.find(entity)) != std::string::npos;) text.replace(at, std::strlen(entity), character);
  }
  return text;
}

// The pages of the PDF rebuilt from where pdftotext finds each word: the
// word's corner gives its line and column on the grid of 10 characters and
// 6 lines per inch.
std::vector<std::vector<std::string>> pdf_page_grids(const std::filesystem::path& pdf, const Paper& paper) {
  const auto run = zortest::run_process({"/usr/bin/pdftotext", "-bbox", pdf, "-"});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  std::vector<std::vector<std::string>> pages;
  const std::regex word(R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="[0-9.]+" yMax="[0-9.]+">([^<]*)</word>)re");
  for (const std::string& page_html : split(run.out, "<page ")) {
    if (page_html.find("width=") != 0) continue;  // the head of the document
    const PageGeometry geometry = page_geometry(paper);
    std::vector<std::vector<std::string>> grid;
    for (std::sregex_iterator it(page_html.begin(), page_html.end(), word), end; it != end; ++it) {
      const double column = (std::stod((*it)[1]) - geometry.left) / 7.2;
      const double line = (std::stod((*it)[2]) - geometry.top) / geometry.pitch;
      EXPECT_NEAR(column, std::round(column), 0.05) << (*it)[3];
      EXPECT_NEAR(line, std::round(line), 0.05) << (*it)[3];
      const auto l = static_cast<std::size_t>(std::lround(line));
      auto c = static_cast<std::size_t>(std::lround(column));
      if (grid.size() <= l) grid.resize(l + 1);
      const auto characters = decode_utf8(unescaped((*it)[3]));
      for (char32_t ch : characters.value_or(U"")) {
        if (grid[l].size() <= c) grid[l].resize(c + 1, " ");
        std::string utf8;
        append_utf8(utf8, ch);
        grid[l][c++] = utf8;
      }
    }
    std::vector<std::string> lines;
    for (const auto& line : grid) lines.push_back(joined(line));
    pages.push_back(trimmed(lines));
  }
  return pages;
}

std::vector<std::string> pdf_page_texts(const std::filesystem::path& pdf) {
  // One character per 7.2 points: the 10 characters per inch of the pages.
  const auto text = zortest::run_process({"/usr/bin/pdftotext", "-layout", "-fixed", "7.2", pdf, "-"});
  EXPECT_EQ(text.exit_status, 0) << text.err;
  std::vector<std::string> pages;
  for (const std::string& page : split(text.out, "\f")) pages.push_back(comparable(split(page, "\n")));
  if (!pages.empty() && pages.back().empty()) pages.pop_back();  // pdftotext ends the last page with a form feed
  return pages;
}

int pdf_page_count(const std::filesystem::path& pdf, std::string* page_size = nullptr) {
  const auto info = zortest::run_process({"/usr/bin/pdfinfo", pdf});
  EXPECT_EQ(info.exit_status, 0) << info.err;
  int pages = -1;
  for (const std::string& line : split(info.out, "\n")) {
    if (line.rfind("Page size:", 0) == 0 && page_size) *page_size = line;
    if (line.rfind("Pages:", 0) == 0) pages = std::stoi(line.substr(6));
  }
  return pages;
}

// A report-like stream: full 80-column lines (each followed by the empty
// line of the automatic wrap), code page 437 letters and lines, blank lines,
// page footers, and a closing string after the last form feed.
std::string sample_stream(int pages) {
  std::string stream;
  for (int p = 1; p <= pages; ++p) {
    stream += "          EDUCATIONAL TEST PAGE " + std::to_string(p) + "\r\n\r\n";
    stream += std::string(80, '=') + "\r\n\r\n";
    for (int row = 1; row <= 40; ++row) {
      std::string line = " " + std::to_string(2024 + row) + "   ";
      line += row % 7 == 0 ? std::string("Ren\x82 \xC9\xCD\xCD\xBB \xB1\xB2 \xE0\xE1\xE2") : std::string("Amounts");
      line += std::string(40 - line.size(), ' ') + std::to_string(row * 1234) + ",000";
      stream += line + "\r\n";
      if (row % 5 == 0) stream += "\r\n";
    }
    stream += std::string(37, ' ') + "- " + std::to_string(p) + " -\r\n\f";
  }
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
  ASSERT_EQ(run.exit_status, 0) << run.err;

  const auto expected = stream_page_texts(stream);
  const auto expected_lines = stream_page_lines(stream);
  const auto form_feeds = static_cast<std::size_t>(std::count(stream.begin(), stream.end(), '\f'));
  const std::string tail = stream.substr(stream.rfind('\f') + 1);
  const bool tail_strikes = std::any_of(tail.begin(), tail.end(), [](char b) {
    const auto byte = static_cast<unsigned char>(b);
    return byte > 32 && byte != 127;
  });
  EXPECT_EQ(pdf_page_count(folder / "out.pdf"), static_cast<int>(form_feeds + (tail_strikes ? 1 : 0)));
  const auto actual = pdf_page_texts(folder / "out.pdf");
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
  EXPECT_NE(page_size.find("612 x 792"), std::string::npos) << page_size;
  for (const char* png : {"page-001.png", "page-002.png", "page-003.png"}) {
    EXPECT_EQ(zortest::file_bytes(folder / "png" / png).substr(1, 3), "PNG") << png;
  }
  EXPECT_FALSE(std::filesystem::exists(folder / "png" / "page-004.png"));
}

TEST(Zorprint, AReportRunGivesOnePagePerFormFeedWithItsText) {
  const zortest::TempDir temp;
  const std::string folder = temp.path();
  zortest::put_file(folder + "/plan.toml", write_plan_toml(sample_plan()));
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
  if (rendered == 0) GTEST_SKIP() << "no golden runs in " << golden;
}

TEST(Zorprint, APageLongerThanTheSheetIsCutAsThePaperIs) {
  const zortest::TempDir temp;
  const std::filesystem::path folder = temp.path();
  std::string stream;
  for (int l = 1; l <= 130; ++l) stream += "LINE " + std::to_string(l) + "\r\n";
  zortest::put_file(folder / "long.prn", stream + "\f");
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
  no_input.stdin_null = true;
  for (const auto& c : cases) {
    const auto run = zortest::run_tool("zorprint", c.arguments, no_input);
    EXPECT_NE(run.exit_status, 0) << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  EXPECT_EQ(zortest::file_bytes(folder / "old.pdf"), "older file");
}

}  // namespace
}  // namespace zor::tools
