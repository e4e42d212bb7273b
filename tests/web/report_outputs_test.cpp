// The exact report as PDF (zorprint's renderer in the server) and the
// model's numbers as CSV and JSON (zorplan export's code): read back with
// poppler and compared with the printer stream's pages, and with what the
// tools themselves make of the same files.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <regex>

#include "api_calls.h"
#include "input/input_files.h"
#include "support/golden_run.h"
#include "support/test_paths.h"
#include "pages/page_renderer.h"

namespace zortest {
namespace {

namespace fs = std::filesystem;

constexpr const char* kDate = "2026-03-05";

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + 1) {
    parts.push_back(text.substr(start, at - start));
  }
  parts.push_back(text.substr(start));
  return parts;
}

// Lines without their trailing blanks, and without the empty lines at the
// page's end.
std::vector<std::string> trimmed(std::vector<std::string> lines) {
  for (auto& line : lines) line.erase(line.find_last_not_of(' ') + 1);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

std::string unescaped(std::string text) {
  for (const auto& [entity, character] : {std::pair{"&lt;", "<"}, std::pair{"&gt;", ">"}, std::pair{"&quot;", "\""},
                                          std::pair{"&apos;", "'"}, std::pair{"&amp;", "&"}}) {
    for (std::size_t at; (at = text.find(entity)) != std::string::npos;) text.replace(at, std::strlen(entity), character);
  }
  return text;
}

// The characters of UTF-8 text, each as its bytes.
std::vector<std::string> characters(const std::string& utf8) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < utf8.size();) {
    std::size_t n = 1;
    while (i + n < utf8.size() && (static_cast<unsigned char>(utf8[i + n]) & 0xC0) == 0x80) ++n;
    out.push_back(utf8.substr(i, n));
    i += n;
  }
  return out;
}

// The PDF's pages rebuilt from where pdftotext finds each word: its corner
// gives its line and column on the grid of 10 characters and 6 lines per
// inch of the page.
std::vector<std::vector<std::string>> pdf_pages(const std::string& pdf, const zor::tools::Paper& paper) {
  const ProcessResult run = run_process({"/usr/bin/pdftotext", "-bbox", pdf, "-"});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  const zor::tools::PageGeometry geometry = zor::tools::page_geometry(paper);
  const std::regex word(R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="[0-9.]+" yMax="[0-9.]+">([^<]*)</word>)re");
  std::vector<std::vector<std::string>> pages;
  std::size_t start = run.out.find("<page ");
  while (start != std::string::npos) {
    const std::size_t end = run.out.find("</page>", start);
    const std::string page = run.out.substr(start, end - start);
    std::vector<std::vector<std::string>> grid;
    for (std::sregex_iterator it(page.begin(), page.end(), word), stop; it != stop; ++it) {
      const double column = (std::stod((*it)[1]) - geometry.left) / 7.2;
      const double line = (std::stod((*it)[2]) - geometry.top) / geometry.pitch;
      EXPECT_NEAR(column, std::round(column), 0.05) << (*it)[3];
      EXPECT_NEAR(line, std::round(line), 0.05) << (*it)[3];
      const auto l = static_cast<std::size_t>(std::lround(line));
      auto c = static_cast<std::size_t>(std::lround(column));
      if (grid.size() <= l) grid.resize(l + 1);
      for (const std::string& ch : characters(unescaped((*it)[3]))) {
        if (grid[l].size() <= c) grid[l].resize(c + 1, " ");
        grid[l][c++] = ch;
      }
    }
    std::vector<std::string> lines;
    for (const auto& cells : grid) {
      std::string line;
      for (const auto& cell : cells) line += cell;
      lines.push_back(line);
    }
    pages.push_back(trimmed(lines));
    start = run.out.find("<page ", end);
  }
  return pages;
}

std::string pdf_info(const std::string& pdf, const std::string& key) {
  const ProcessResult info = run_process({"/usr/bin/pdfinfo", pdf});
  EXPECT_EQ(info.exit_status, 0) << info.err;
  for (const std::string& line : split(info.out, '\n')) {
    if (line.starts_with(key + ":")) {
      const std::string value = line.substr(key.size() + 1);
      return value.substr(value.find_first_not_of(' '));
    }
  }
  return "";
}

class ReportOutputsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server = std::make_unique<WebServerProcess>(
        std::vector<std::string>{"--workspace", dir.file("ws.sqlite"), "--date", kDate});
    ASSERT_TRUE(server->started()) << server->error_output();
    client = server->client();
    // The sample family and a long plan of the golden runs (several pages
    // per child, page numbers).
    const Answer created = answer_of(client->Post(
        "/api/import", httplib::MultipartFormDataItems{
                           {"files", file_bytes(golden_dir() + "/long_plan/plan.toml"), "long_plan.toml", ""}}));
    ASSERT_EQ(created.status, 201) << created.shown();
    families = {"/api/families/1", "/api/families/" + std::to_string(created.body["id"].get<int>())};
  }

  Answer get(const std::string& path) { return call(*client, "GET", path); }

  // The family's record files, as the API exports them, in a folder.
  std::string exported_folder(const std::string& family, const std::string& name) {
    const std::string folder = dir.file(name);
    fs::create_directories(folder);
    for (const char* file : {zor::kMasterFileName, zor::kChildrenFileName, zor::kFundingFileName}) {
      const Answer a = get(family + "/export/" + file);
      EXPECT_EQ(a.status, 200) << a.shown();
      put_file(folder + "/" + file, a.bytes);
    }
    return folder;
  }

  TempDir dir;
  std::unique_ptr<WebServerProcess> server;
  std::unique_ptr<httplib::Client> client;
  std::vector<std::string> families;
};

TEST_F(ReportOutputsTest, ThePdfHoldsThePrinterStreamsPagesAsZorprintRendersThem) {
  for (const std::string& family : families) {
    const Answer pdf = get(family + "/report/pdf?date=" + kDate);
    ASSERT_EQ(pdf.status, 200) << pdf.shown();
    EXPECT_EQ(pdf.header("Content-Type"), "application/pdf");
    EXPECT_EQ(pdf.header("Content-Disposition"), "attachment; filename=\"report.pdf\"");
    EXPECT_EQ(pdf.header("X-Zorweb-Revision"), "1");
    ASSERT_TRUE(pdf.bytes.starts_with("%PDF-")) << family;
    const std::string file = dir.file("report.pdf");
    put_file(file, pdf.bytes);

    // Page for page, the texts of the printer stream's pages.
    const Json texts = get(family + "/report/pages?date=" + kDate).body["pages"];
    ASSERT_GE(texts.size(), 2u) << family;
    const auto pages = pdf_pages(file, zor::tools::kLetter);
    ASSERT_EQ(pages.size(), texts.size()) << family;
    EXPECT_EQ(pdf_info(file, "Pages"), std::to_string(texts.size()));
    for (std::size_t p = 0; p < pages.size(); ++p) {
      EXPECT_EQ(pages[p], trimmed(split(texts[p].get<std::string>(), '\n'))) << family << ", page " << p + 1;
    }

    // zorprint on the printer file gives the same text, page for page.
    const std::string printer = dir.file("report.prn");
    put_file(printer, get(family + "/report/printer?date=" + kDate).bytes);
    const ProcessResult zorprint = run_tool("zorprint", {printer, "-o", dir.file("zorprint.pdf")});
    ASSERT_EQ(zorprint.exit_status, 0) << zorprint.err;
    const auto layout = [](const std::string& pdf_file) {
      return run_process({"/usr/bin/pdftotext", "-layout", "-fixed", "7.2", pdf_file, "-"}).out;
    };
    EXPECT_EQ(layout(file), layout(dir.file("zorprint.pdf"))) << family;
    EXPECT_EQ(pdf_info(file, "Page size"), pdf_info(dir.file("zorprint.pdf"), "Page size"));
  }
}

TEST_F(ReportOutputsTest, ThePdfOnA4PaperAndItsErrors) {
  const Answer a4 = get("/api/families/1/report/pdf?paper=a4&date=" + std::string(kDate));
  ASSERT_EQ(a4.status, 200) << a4.shown();
  put_file(dir.file("a4.pdf"), a4.bytes);
  EXPECT_TRUE(pdf_info(dir.file("a4.pdf"), "Page size").ends_with("(A4)")) << pdf_info(dir.file("a4.pdf"), "Page size");
  const auto pages = pdf_pages(dir.file("a4.pdf"), zor::tools::kA4);
  const Json texts = get("/api/families/1/report/pages?date=" + std::string(kDate)).body["pages"];
  ASSERT_EQ(pages.size(), texts.size());
  EXPECT_EQ(pages[0], trimmed(split(texts[0].get<std::string>(), '\n')));

  EXPECT_EQ(error_of(get("/api/families/1/report/pdf?paper=legal")), "paper: expected letter or a4");
  EXPECT_EQ(get("/api/families/1/report/pdf?revision=2").status, 404);
  EXPECT_EQ(get("/api/families/9/report/pdf").status, 404);
  // A plan the report refuses on the date asked.
  EXPECT_EQ(get("/api/families/1/report/pdf?date=1980-01-01").status, 422);
}

TEST_F(ReportOutputsTest, TheNumbersAreZorplanExportsOfTheExportedFiles) {
  for (const std::string& family : families) {
    const std::string folder = exported_folder(family, "files" + std::to_string(&family - families.data()));
    for (const std::string format : {"csv", "json"}) {
      for (const std::string date : {kDate, "2027-06-30"}) {
        const Answer numbers = get(family + "/export/numbers." + format + "?date=" + date);
        ASSERT_EQ(numbers.status, 200) << numbers.shown();
        EXPECT_EQ(numbers.header("Content-Type"), format == "csv" ? "text/csv; charset=utf-8" : "application/json");
        EXPECT_EQ(numbers.header("Content-Disposition"), "attachment; filename=\"numbers." + format + "\"");
        const ProcessResult zorplan =
            run_tool("zorplan", {"export", "-C", folder, "--date", date, "--format", format});
        ASSERT_EQ(zorplan.exit_status, 0) << zorplan.err;
        EXPECT_EQ(numbers.bytes, zorplan.out) << family << " " << format << " " << date;
      }
    }
  }
  // The year of the date counts: another year, other numbers.
  EXPECT_NE(get("/api/families/1/export/numbers.csv?date=2026-03-05").bytes,
            get("/api/families/1/export/numbers.csv?date=2027-03-05").bytes);
  EXPECT_EQ(get("/api/families/1/export/numbers.xml").status, 404);
  EXPECT_EQ(get("/api/families/1/export/numbers.csv?date=1980-01-01").status, 422);
  EXPECT_EQ(error_of(get("/api/families/1/export/numbers.json?date=2026-02-30")),
            "date: expected an existing date as YYYY-MM-DD");
}

}  // namespace
}  // namespace zortest
