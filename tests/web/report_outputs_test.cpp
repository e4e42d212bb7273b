// The exact report as PDF (zorprint's renderer in the server) and the
// model's numbers as CSV and JSON (zorplan export's code): read back with
// poppler and compared with the printer stream's pages, and with what the
// tools themselves make of the same files.

#include <gtest/gtest.h>

#include <filesystem>

#include "api_calls.h"
#include "input/input_files.h"
#include "pages/paper.h"
#include "support/golden_run.h"
#include "support/test_paths.h"
#include "tools/pdf_text.h"

namespace zortest {
namespace {

namespace fs = std::filesystem;

// Fetches a family's report as PDF and its numbers as CSV and JSON from a running server, and
// holds each against a second way to the same content: the server's own page texts, zorprint run
// on the printer stream, or zorplan run on the exported record files. The fixture starts a server
// on a new workspace for each test and imports a second family beside family 1. What poppler or a
// tool is to read is first written into the test's folder. Most requests name the date, so that
// both ways reckon for the same day.
constexpr const char* kDate = "2026-03-05";

using zor::tools::pdf_page_grids;
using zor::tools::split;
using zor::tools::trimmed;

// A line of `pdfinfo` ("Pages", "Page size"), its value.
std::string pdf_info(const std::string& pdf, const std::string& key) {
  // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function with a
  // result cannot do.
  const ProcessResult info = run_process({"/usr/bin/pdfinfo", pdf});
  EXPECT_EQ(info.exit_status, 0) << info.err;
  for (const std::string& line : split(info.out, "\n")) {
    // The colon belongs to the match, so a key that is only the beginning of a longer label does
    // not take that label's line.
    if (line.starts_with(key + ":")) {
      const std::string value = line.substr(key.size() + 1);
      // pdfinfo pads its values into a column: "Pages:  3" leaves "  3" after the colon, the first
      // character that is no blank is at 2, and "3" is returned.
      return value.substr(value.find_first_not_of(' '));
    }
  }
  return "";
}

class ReportOutputsTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test's body from running, so the tests use client and families
  // without checking them.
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
    // Each family needs a name of its own, or its files would land among those of the family
    // before.
    const std::string folder = dir.file(name);
    fs::create_directories(folder);
    for (const char* file : {zor::kMasterFileName, zor::kChildrenFileName, zor::kFundingFileName}) {
      const Answer a = get(family + "/export/" + file);
      EXPECT_EQ(a.status, 200) << a.shown();
      put_file(folder + "/" + file, a.bytes);
    }
    return folder;
  }

  // Members are destroyed in reverse order, so the folder outlives the server whose workspace lies
  // in it.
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
    // With a single page the comparison would say nothing about where pages are cut.
    ASSERT_GE(texts.size(), 2u) << family;
    const auto pages = pdf_page_grids(file, zor::tools::kLetter);
    // Fatal, because the loop below uses one index for both lists.
    ASSERT_EQ(pages.size(), texts.size()) << family;
    EXPECT_EQ(pdf_info(file, "Pages"), std::to_string(texts.size()));
    for (std::size_t p = 0; p < pages.size(); ++p) {
      EXPECT_EQ(pages[p], trimmed(split(texts[p].get<std::string>(), "\n"))) << family << ", page " << p + 1;
    }

    // zorprint on the printer file gives the same text, page for page.
    const std::string printer = dir.file("report.prn");
    put_file(printer, get(family + "/report/printer?date=" + kDate).bytes);
    const ProcessResult zorprint = run_tool("zorprint", {printer, "-o", dir.file("zorprint.pdf")});
    ASSERT_EQ(zorprint.exit_status, 0) << zorprint.err;
    // pdftotext takes the width of a character in points: 7.2 of the 72 in an inch makes ten
    // characters an inch. The "-" sends the text to standard output, where the lambda picks it up.
    const auto layout = [](const std::string& pdf_file) {
      return run_process({"/usr/bin/pdftotext", "-layout", "-fixed", "7.2", pdf_file, "-"}).out;
    };
    // Texts are compared and not the files' bytes, since a PDF also records when it was made.
    EXPECT_EQ(layout(file), layout(dir.file("zorprint.pdf"))) << family;
    EXPECT_EQ(pdf_info(file, "Page size"), pdf_info(dir.file("zorprint.pdf"), "Page size"));
  }
}

TEST_F(ReportOutputsTest, ThePdfOnA4PaperAndItsErrors) {
  const Answer a4 = get("/api/families/1/report/pdf?paper=a4&date=" + std::string(kDate));
  ASSERT_EQ(a4.status, 200) << a4.shown();
  put_file(dir.file("a4.pdf"), a4.bytes);
  EXPECT_TRUE(pdf_info(dir.file("a4.pdf"), "Page size").ends_with("(A4)")) << pdf_info(dir.file("a4.pdf"), "Page size");
  // The grid is read with A4's measures, while the page texts are asked for without a paper: the
  // same report is expected on either sheet.
  const auto pages = pdf_page_grids(dir.file("a4.pdf"), zor::tools::kA4);
  const Json texts = get("/api/families/1/report/pages?date=" + std::string(kDate)).body["pages"];
  ASSERT_EQ(pages.size(), texts.size());
  EXPECT_EQ(pages[0], trimmed(split(texts[0].get<std::string>(), "\n")));

  EXPECT_EQ(error_of(get("/api/families/1/report/pdf?paper=legal")), "paper: expected letter or a4, not \"legal\"");
  EXPECT_EQ(get("/api/families/1/report/pdf?revision=2").status, 404);
  EXPECT_EQ(get("/api/families/9/report/pdf").status, 404);
  // A plan the report refuses on the date asked.
  EXPECT_EQ(get("/api/families/1/report/pdf?date=1980-01-01").status, 422);
}

TEST_F(ReportOutputsTest, TheNumbersAreZorplanExportsOfTheExportedFiles) {
  for (const std::string& family : families) {
    // The reference points into the vector, so the difference of addresses is the index: "files0"
    // and "files1".
    const std::string folder = exported_folder(family, "files" + std::to_string(&family - families.data()));
    // Declared as std::string, not auto: the elements are plain literals, and == and + below need
    // to work on text.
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
  // An unknown format is an address that does not exist (404); a date the plan cannot be reckoned
  // for is a 422.
  EXPECT_EQ(get("/api/families/1/export/numbers.xml").status, 404);
  EXPECT_EQ(get("/api/families/1/export/numbers.csv?date=1980-01-01").status, 422);
  EXPECT_EQ(error_of(get("/api/families/1/export/numbers.json?date=2026-02-30")),
            "date: expected an existing date YYYY-MM-DD, not \"2026-02-30\"");
}

}  // namespace
}  // namespace zortest
