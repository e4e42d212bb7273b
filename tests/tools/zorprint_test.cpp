#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/tool_runs.h"
#include "textcodes/cp437.h"
#include "zorprint/printed_pages.h"

namespace zor::tools {
namespace {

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
    const auto pages = print_stream(c.stream);
    ASSERT_EQ(pages.size(), 1u) << c.what;
    EXPECT_EQ(top_lines(pages[0]), c.lines) << c.what;
  }
}

TEST(PrintStream, StrikingOverKeepsEveryCharacterOfTheCell) {
  const auto pages = print_stream("Total\r_____\rT");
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
  for (const auto& c : cases) EXPECT_EQ(print_stream(c.stream).size(), c.pages) << c.stream;

  // The next page starts at its top line, in the column the head was in.
  const auto pages = print_stream("abc\fdef\r\n\r\nghi");
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(top_lines(pages[1]), (std::vector<std::string>{"   def", "", "ghi"}));
}

// ---------------------------------------------------------------------------
// The PDF, read back by poppler's pdftotext.

// A page's text for comparison: trailing blanks and the empty lines at the
// top and bottom of the page dropped, the blanks that every line begins with
// removed (text tools count columns from the leftmost character).
std::string comparable(std::vector<std::string> lines) {
  for (auto& line : lines) line.erase(line.find_last_not_of(' ') + 1);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  while (!lines.empty() && lines.front().empty()) lines.erase(lines.begin());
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

// The page texts of a printer stream that only ends lines with carriage
// return and line feed: pages split at form feeds, lines at line ends,
// commands dropped, bytes as code page 437 characters.
std::vector<std::string> stream_page_texts(const std::string& stream) {
  std::vector<std::string> pages;
  for (const std::string& page : split(stream, "\f")) {
    std::vector<std::string> lines;
    for (const std::string& line : split(page, "\r\n")) {
      std::string utf8;
      for (char b : line) {
        const auto byte = static_cast<unsigned char>(b);
        if (byte >= 32 && byte != 127) append_utf8(utf8, cp437_character(byte));
      }
      lines.push_back(utf8);
    }
    pages.push_back(comparable(lines));
  }
  if (pages.back().empty()) pages.pop_back();  // nothing struck after the last form feed
  return pages;
}

std::vector<std::string> pdf_page_texts(const std::filesystem::path& pdf) {
  // One character per 7.2 points: the 10 characters per inch of the pages.
  const auto text = zortest::run_command("pdftotext -layout -fixed 7.2 " + zortest::quoted(pdf.string()) + " -");
  EXPECT_EQ(text.status, 0) << text.output;
  std::vector<std::string> pages;
  for (const std::string& page : split(text.output, "\f")) pages.push_back(comparable(split(page, "\n")));
  if (!pages.empty() && pages.back().empty()) pages.pop_back();  // pdftotext ends the last page with a form feed
  return pages;
}

int pdf_page_count(const std::filesystem::path& pdf, std::string* page_size = nullptr) {
  const auto info = zortest::run_command("pdfinfo " + zortest::quoted(pdf.string()));
  EXPECT_EQ(info.status, 0) << info.output;
  int pages = -1;
  for (const std::string& line : split(info.output, "\n")) {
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

TEST(Zorprint, EveryPdfPageHoldsTheTextOfItsPageOfTheStream) {
  const auto folder = zortest::fresh_folder("zorprint-pages");
  const std::string stream = sample_stream(3);
  zortest::write_file(folder / "report.prn", stream);
  const auto run = zortest::run_command(zortest::tool_binary("zorprint") + " " +
                                        zortest::quoted((folder / "report.prn").string()) + " -o " +
                                        zortest::quoted((folder / "report.pdf").string()) + " --png " +
                                        zortest::quoted((folder / "png").string()));
  ASSERT_EQ(run.status, 0) << run.output;

  std::string page_size;
  EXPECT_EQ(pdf_page_count(folder / "report.pdf", &page_size), 3);
  EXPECT_NE(page_size.find("612 x 792"), std::string::npos) << page_size;
  const auto expected = stream_page_texts(stream);
  const auto actual = pdf_page_texts(folder / "report.pdf");
  ASSERT_EQ(expected.size(), 3u);
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t p = 0; p < expected.size(); ++p) EXPECT_EQ(actual[p], expected[p]) << "page " << p + 1;

  for (const char* png : {"page-001.png", "page-002.png", "page-003.png"}) {
    EXPECT_EQ(zortest::read_file(folder / "png" / png).substr(1, 3), "PNG") << png;
  }
  EXPECT_FALSE(std::filesystem::exists(folder / "png" / "page-004.png"));
}

TEST(Zorprint, ReadsStandardInputAndPrintsOnA4) {
  const auto folder = zortest::fresh_folder("zorprint-a4");
  zortest::write_file(folder / "in.prn", "first\r\n\fsecond\r\n\f");
  const auto run = zortest::run_command(zortest::tool_binary("zorprint") + " --paper a4 -o " +
                                        zortest::quoted((folder / "out.pdf").string()) + " < " +
                                        zortest::quoted((folder / "in.prn").string()));
  ASSERT_EQ(run.status, 0) << run.output;
  std::string page_size;
  EXPECT_EQ(pdf_page_count(folder / "out.pdf", &page_size), 2);
  EXPECT_NE(page_size.find("(A4)"), std::string::npos) << page_size;
  EXPECT_EQ(pdf_page_texts(folder / "out.pdf"), (std::vector<std::string>{"first\n", "second\n"}));
}

TEST(Zorprint, RefusesBadArgumentsAndKeepsAnOlderPdf) {
  const auto folder = zortest::fresh_folder("zorprint-refusals");
  zortest::write_file(folder / "old.pdf", "older file");
  const struct {
    std::string arguments;
    std::string message;
  } cases[] = {
      {"", "-o OUT.pdf is missing"},
      {"--paper legal -o " + (folder / "old.pdf").string(), "unknown paper \"legal\""},
      {"--frobnicate -o x.pdf", "unknown option --frobnicate"},
      {(folder / "missing.prn").string() + " -o " + (folder / "old.pdf").string(), "cannot read"},
  };
  for (const auto& c : cases) {
    const auto run = zortest::run_command(zortest::tool_binary("zorprint") + " " + c.arguments + " < /dev/null");
    EXPECT_NE(run.status, 0) << c.arguments;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
  }
  EXPECT_EQ(zortest::read_file(folder / "old.pdf"), "older file");
}

}  // namespace
}  // namespace zor::tools
