// zorweb's pages of the exact report (the API's page texts and its PDF)
// beside zorprint's PDF of the same printer stream, read back with poppler:
// both front ends print through one line printer, so they show the same
// pages, cut at the same lines, with the same overstrikes.

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "pages/paper.h"
#include "support/process.h"
#include "support/tool_runs.h"
#include "base/code_page_437.h"
#include "tools/pdf_text.h"
#include "app/report_case.h"

namespace zortest {
namespace {

// The characters of a line of UTF-8 text, each as its UTF-8 bytes.
std::vector<std::string> characters(const std::string& utf8) {
  std::vector<std::string> out;
  for (const char32_t c : zor::decode_utf8(utf8).value_or(U"")) {
    zor::append_utf8(out.emplace_back(), c);
  }
  return out;
}

// A page without its trailing empty lines, as poppler's cells give it.
std::vector<std::string> page_lines(const std::string& text) {
  return zor::tools::trimmed(zor::tools::split(text, "\n"));
}

// A stream of everything a printer does with a page: an underline and bold
// struck over with a carriage return alone, a backspace, a page of 65
// lines, form feeds that keep the column, code page 437 letters and a page
// after the last form feed.
std::string printer_stream() {
  std::string stream = "Total\r_____\r\nBold\rBold\r\nabc\r  X\r\nab\bZ\r\nRen\x82 \xC9\xCD\xBB\r\n\f";
  for (int l = 1; l <= 65; ++l) stream += "LINE " + std::to_string(l) + "\r\n";
  stream += "\f\fcolumn kept\fnext";
  return stream;
}

std::string without_creation_date(const std::string& pdf) {
  return std::regex_replace(pdf, std::regex(R"(/CreationDate \(D:[0-9]+Z\))"), "/CreationDate ()");
}

TEST(ReportPages, ZorwebShowsThePagesOfZorprintsPdf) {
  const std::string stream = printer_stream();
  const TempDir dir;
  put_file(dir.file("in.prn"), stream);
  const ProcessResult zorprint = run_tool("zorprint", {dir.file("in.prn"), "-o", dir.file("out.pdf")});
  ASSERT_EQ(zorprint.exit_status, 0) << zorprint.err;

  // zorweb's PDF is zorprint's, byte for byte (but for the time it was made).
  EXPECT_EQ(without_creation_date(zor::app::printed_pages_pdf(stream, "letter")),
            without_creation_date(file_bytes(dir.file("out.pdf"))));

  // Its page texts are the PDF's pages: every cell shows one of the
  // characters struck there, and a blank where nothing was.
  const std::vector<std::string> texts = zor::app::printed_page_texts(stream);
  const auto cells = zor::tools::pdf_page_cells(dir.file("out.pdf"), zor::tools::kLetter);
  ASSERT_EQ(texts.size(), cells.size());
  EXPECT_EQ(zor::tools::pdf_page_count(dir.file("out.pdf")), static_cast<int>(texts.size()));
  for (std::size_t p = 0; p < texts.size(); ++p) {
    const std::vector<std::string> lines = page_lines(texts[p]);
    ASSERT_EQ(lines.size(), cells[p].size()) << "page " << p + 1;
    for (std::size_t l = 0; l < lines.size(); ++l) {
      const std::vector<std::string> shown = characters(lines[l]);
      ASSERT_EQ(shown.size(), cells[p][l].size()) << "page " << p + 1 << ", line " << l + 1;
      for (std::size_t c = 0; c < shown.size(); ++c) {
        const zor::tools::CellCharacters& struck = cells[p][l][c];
        if (shown[c] == " ") {
          EXPECT_TRUE(struck.empty()) << "page " << p + 1 << ", line " << l + 1 << ", column " << c + 1;
        } else {
          EXPECT_TRUE(struck.contains(shown[c])) << "page " << p + 1 << ", line " << l + 1 << ", column " << c + 1;
        }
      }
    }
  }

  // What the pages hold, by the printer's rules: the line's own text where
  // it was struck over, both characters in the PDF's cell.
  ASSERT_EQ(texts.size(), 6u);
  EXPECT_EQ(page_lines(texts[0]),
            (std::vector<std::string>{"Total", "Bold", "abc", "ab", "Ren\u00e9 \u2554\u2550\u2557"}));
  EXPECT_EQ(cells[0][0][0], (zor::tools::CellCharacters{"T", "_"}));
  EXPECT_EQ(cells[0][2][2], (zor::tools::CellCharacters{"c", "X"}));
  EXPECT_EQ(cells[0][3][1], (zor::tools::CellCharacters{"b", "Z"}));
  // The page of 65 lines on Letter's 60: cut where the sheet ends.
  EXPECT_EQ(page_lines(texts[1]).size(), 60u);
  EXPECT_EQ(page_lines(texts[1]).back(), "LINE 60");
  EXPECT_EQ(page_lines(texts[2]).front(), "LINE 61");
  EXPECT_EQ(page_lines(texts[2]).size(), 5u);
  // An empty page between two form feeds; the column kept after each.
  EXPECT_EQ(texts[3], "");
  EXPECT_EQ(texts[4], "column kept");
  EXPECT_EQ(texts[5], std::string(11, ' ') + "next");
}

}  // namespace
}  // namespace zortest
