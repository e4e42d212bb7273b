#pragma once

// Reading PDF pages back with poppler (pdftotext, pdfinfo), and the pages of
// a printer stream to compare them with: the tests of zorprint and of the
// client report.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "pages/page_renderer.h"
#include "support/process.h"
#include "base/code_page_437.h"

namespace zor::tools {


// Trailing blanks and the empty lines at the bottom of a page dropped.
inline std::vector<std::string> trimmed(std::vector<std::string> lines) {
  for (auto& line : lines) line.erase(line.find_last_not_of(' ') + 1);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// A page's text as pdftotext -layout gives it: trimmed, without the empty
// lines at the top, a run of empty lines as one (it shortens long gaps),
// and without the blanks that every line begins with (it counts columns
// from the leftmost character).
inline std::string comparable(std::vector<std::string> lines) {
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

inline std::vector<std::string> split(const std::string& text, const std::string& separator) {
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

inline std::vector<PageLines> stream_pages(const std::string& stream) {
  std::vector<PageLines> pages;
  for (const std::string& page : split(stream, "\f")) {
    PageLines lines;
    for (const std::string& line : split(page, "\r\n")) {
      std::vector<std::string> characters;
      for (char b : line) {
        const auto byte = static_cast<unsigned char>(b);
        if (byte < 32 || byte == 127) continue;
        std::string utf8;
        append_utf8(utf8, code_page_437_character(byte));
        characters.push_back(utf8);
      }
      lines.push_back(characters);
    }
    pages.push_back(lines);
  }
  return pages;
}

inline std::string joined(const std::vector<std::string>& characters) {
  std::string text;
  for (const auto& c : characters) text += c;
  return text;
}

// Each page as trimmed lines of text; a last page that strikes nothing is
// not a page.
inline std::vector<std::vector<std::string>> stream_page_lines(const std::string& stream) {
  std::vector<std::vector<std::string>> pages;
  for (const PageLines& page : stream_pages(stream)) {
    std::vector<std::string> lines;
    for (const auto& line : page) lines.push_back(joined(line));
    pages.push_back(trimmed(lines));
  }
  if (pages.back().empty()) pages.pop_back();
  return pages;
}

inline std::vector<std::string> stream_page_texts(const std::string& stream) {
  std::vector<std::string> texts;
  for (const auto& lines : stream_page_lines(stream)) texts.push_back(comparable(lines));
  return texts;
}

inline std::string unescaped(std::string text) {
  const std::pair<const char*, const char*> entities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&#39;", "'"}, {"&amp;", "&"}};
  for (const auto& [entity, character] : entities) {
    for (std::size_t at; (at = text.find(entity)) != std::string::npos;) text.replace(at, std::strlen(entity), character);
  }
  return text;
}

// The characters pdftotext finds in each character cell of each page, from
// where it finds each word: the word's corner gives its line and column on
// the grid of 10 characters and 6 lines per inch. A cell struck over holds
// several (poppler drops a character drawn twice at the same place).
using CellCharacters = std::set<std::string>;
using PageCells = std::vector<std::vector<CellCharacters>>;

inline std::vector<PageCells> pdf_page_cells(const std::filesystem::path& pdf, const Paper& paper) {
  const auto run = zortest::run_process({"/usr/bin/pdftotext", "-bbox", pdf, "-"});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  std::vector<PageCells> pages;
  const std::regex word(R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="[0-9.]+" yMax="[0-9.]+">([^<]*)</word>)re");
  for (const std::string& page_html : split(run.out, "<page ")) {
    if (page_html.find("width=") != 0) continue;  // the head of the document
    const PageGeometry geometry = page_geometry(paper);
    PageCells cells;
    for (std::sregex_iterator it(page_html.begin(), page_html.end(), word), end; it != end; ++it) {
      const double column = (std::stod((*it)[1]) - geometry.left) / 7.2;
      const double line = (std::stod((*it)[2]) - geometry.top) / geometry.pitch;
      EXPECT_NEAR(column, std::round(column), 0.05) << (*it)[3];
      EXPECT_NEAR(line, std::round(line), 0.05) << (*it)[3];
      const auto l = static_cast<std::size_t>(std::lround(line));
      auto c = static_cast<std::size_t>(std::lround(column));
      if (cells.size() <= l) cells.resize(l + 1);
      const auto characters = decode_utf8(unescaped((*it)[3]));
      for (char32_t ch : characters.value_or(U"")) {
        if (cells[l].size() <= c) cells[l].resize(c + 1);
        std::string utf8;
        append_utf8(utf8, ch);
        cells[l][c++].insert(utf8);
      }
    }
    pages.push_back(cells);
  }
  return pages;
}

// The pages of the PDF as trimmed lines of text, for pages whose cells hold
// one character each.
inline std::vector<std::vector<std::string>> pdf_page_grids(const std::filesystem::path& pdf, const Paper& paper) {
  std::vector<std::vector<std::string>> pages;
  for (const PageCells& cells : pdf_page_cells(pdf, paper)) {
    std::vector<std::string> lines;
    for (const auto& line : cells) {
      std::string text;
      for (const CellCharacters& cell : line) {
        EXPECT_LE(cell.size(), 1u) << "a cell struck over";
        text += cell.empty() ? " " : *cell.begin();
      }
      lines.push_back(text);
    }
    pages.push_back(trimmed(lines));
  }
  return pages;
}

inline std::vector<std::string> pdf_page_texts(const std::filesystem::path& pdf) {
  // One character per 7.2 points: the 10 characters per inch of the pages.
  const auto text = zortest::run_process({"/usr/bin/pdftotext", "-layout", "-fixed", "7.2", pdf, "-"});
  EXPECT_EQ(text.exit_status, 0) << text.err;
  std::vector<std::string> pages;
  for (const std::string& page : split(text.out, "\f")) pages.push_back(comparable(split(page, "\n")));
  if (!pages.empty() && pages.back().empty()) pages.pop_back();  // pdftotext ends the last page with a form feed
  return pages;
}

inline int pdf_page_count(const std::filesystem::path& pdf, std::string* page_size = nullptr) {
  const auto info = zortest::run_process({"/usr/bin/pdfinfo", pdf});
  EXPECT_EQ(info.exit_status, 0) << info.err;
  int pages = -1;
  for (const std::string& line : split(info.out, "\n")) {
    if (line.rfind("Page size:", 0) == 0 && page_size) *page_size = line;
    if (line.rfind("Pages:", 0) == 0) pages = std::stoi(line.substr(6));
  }
  return pages;
}

}  // namespace zor::tools
