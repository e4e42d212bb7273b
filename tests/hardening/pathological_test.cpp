// Valid input at the edges of what the files and tables hold: every field
// written to its full width, seven children of 51 plan years each, names of
// 31 characters of codes 128 to 255, nine copies; and a background document
// of 5000 lines of 10,000 characters. The output follows the rules, and the
// time grows with the input, not with its square (the figures are printed).

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "driver/report_in_memory.h"
#include "hardening_runs.h"
#include "input/record_layout.h"
#include "program_runs.h"
#include "support/process.h"
#include "support/test_paths.h"

namespace zortest {
namespace {

namespace f = zor::funding_layout;
namespace m = zor::master_layout;

void put(std::string& record, zor::FieldSpan field, const std::string& text) {
  ASSERT_EQ(text.size(), static_cast<std::size_t>(field.width)) << text;
  record.replace(static_cast<std::size_t>(field.first - 1), text.size(), text);
}

// The name field of child c: 31 bytes, every one of code 128 to 255.
std::string wide_name(int c) {
  std::string name;
  for (int i = 0; i < 31; ++i) name += static_cast<char>(128 + (c * 37 + i * 3) % 128);
  return name;
}

// The name as the report prints it: every code above 96 lowered by 32.
std::string printed_name(int c) {
  std::string name = wide_name(c);
  for (char& ch : name) ch = static_cast<char>(static_cast<unsigned char>(ch) - 32);
  return name;
}

constexpr int kChildren = 7;
constexpr int kCopies = 9;

// Every field the report reads, at its full width. Children 1 to 4 start
// school this year, 5 to 7 are in school already; each has 49 school years
// (12 + 12 + 12 + 13), so that its calendar years reach plan year 51. The
// first four hold the largest balances the fields allow, the last three
// none, so that they run short and get the alternatives.
zor::PlanFiles widest_files() {
  std::string master(zor::kMasterRecordLength, ' ');
  put(master, m::kBorderColour, "15");
  put(master, m::kBackgroundColour, "15");
  put(master, m::kForegroundColour, "31");
  put(master, m::kStatusColour, "31");
  put(master, m::kFallSpring, "Y");
  put(master, m::kPrintAnalysis, "1");
  put(master, m::kPrintBackground, "0");
  put(master, m::kClosingString, "\xc1\xc2\xc3\xc4\xc5");
  put(master, m::kCopies, std::to_string(kCopies));
  put(master, m::kPageNumbering, "Y");
  put(master, m::kFinalFormFeed, "B");

  std::string children, funding;
  const char deposits_to_student[] = {'N', 'Y', 'X'};
  const char rollover[] = {'B', 'P', 'Y', 'N'};
  const char first_withdrawal[] = {'Y', 'N', 'Z'};
  for (int c = 1; c <= kChildren; ++c) {
    std::string child(zor::kChildRecordLength, ' ');
    child.replace(0, 31, wide_name(c));
    children += child;

    std::string record(zor::kFundingRecordLength, ' ');
    const bool rich = c <= 4;
    put(record, f::kYearOfSchoolAtStart, "12");
    put(record, f::kSchoolStartYear, c <= 4 ? "02026" : "01999");
    put(record, f::kStudentStartingBalance, rich ? "99999999999" : "00000000000");
    put(record, f::kStudentGrowthRate, "9.999");
    put(record, f::kTrustAssets, rich ? "99999999999" : "00000000000");
    put(record, f::kTrustYield, "9.999");
    const char* years[] = {"12", "12", "12", "13"};
    for (int k = 1; k <= zor::kCostGroups; ++k) {
      put(record, f::cost_group_field(k, f::kGroupPresentCost), "99999");
      put(record, f::cost_group_field(k, f::kGroupGiftsGrants), "99999");
      put(record, f::cost_group_field(k, f::kGroupStudentEarnings), rich ? "99999" : "00001");
      put(record, f::cost_group_field(k, f::kGroupYears), years[k - 1]);
    }
    for (int j = 1; j <= zor::kDepositYears; ++j) put(record, f::annual_deposit_field(j), rich ? "99999" : "00001");
    put(record, f::kDepositsToStudent, std::string(1, deposits_to_student[c % 3]));
    put(record, f::kRolloverChoice, std::string(1, rollover[c % 4]));
    put(record, f::kParentalGrowthRate, "9.999");
    put(record, f::kFirstWithdrawalAccount, std::string(1, first_withdrawal[c % 3]));
    put(record, f::kInflationRate, "9.999");
    funding += record;
  }
  return {master, children, funding};
}

std::vector<std::string> printer_lines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(bytes.substr(start, end - start));
  }
  lines.push_back(bytes.substr(start));
  return lines;
}

double seconds_of(const std::function<void()>& work) {
  double best = 1e9;
  for (int attempt = 0; attempt < 3; ++attempt) {
    const auto start = std::chrono::steady_clock::now();
    work();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

WholeRun run_files(const zor::PlanFiles& files) {
  zor::MemoryPlatform memory;
  zor::put_plan_files(memory.files, files);
  return run_whole(memory);
}

TEST(Pathological, TheWidestPlanOfSevenChildrenAt51PlanYearsInNineCopies) {
  const zor::PlanFiles files = widest_files();
  WholeRun run;
  const double took = seconds_of([&] { run = run_files(files); });
  ASSERT_EQ(run.exit_status, 0) << run.errors;
  EXPECT_EQ(run.files_after, run.files_before);

  // Nine identical copies, one form feed with its line end after the last,
  // then the closing string.
  const std::string tail = "\f\r\n\xc1\xc2\xc3\xc4\xc5";
  ASSERT_TRUE(run.printed.ends_with(tail));
  const std::size_t all_copies = run.printed.size() - tail.size();
  ASSERT_EQ(all_copies % kCopies, 0u);
  const std::string copy = run.printed.substr(0, all_copies / kCopies);
  for (int k = 1; k < kCopies; ++k) EXPECT_EQ(run.printed.compare(k * copy.size(), copy.size(), copy), 0) << k;

  // Each child's three blocks in file order under its upper-cased name, the
  // summary with the first seven characters of every name.
  std::size_t at = 0;
  for (int c = 1; c <= kChildren; ++c) {
    for (const char* title : {"EDUCATIONAL COST PROJECTION FOR ", "EDUCATIONAL FUNDING ACCOUNT - ",
                              "EDUCATIONAL FUNDING ANALYSIS FOR "}) {
      at = copy.find(title + printed_name(c), at);
      ASSERT_NE(at, std::string::npos) << c << " " << title;
    }
  }
  at = copy.find("EDUCATIONAL CASH FLOW SUMMARY", at);
  ASSERT_NE(at, std::string::npos);
  for (int c = 1; c <= kChildren; ++c) {
    EXPECT_NE(copy.find(printed_name(c).substr(0, 7), at), std::string::npos) << c;
  }

  // Every plan year's calendar year, 2026 to 2076, in the summary; amounts
  // too wide for their pictures marked, and no printer line wider than 80.
  for (int year = 2026; year <= 2074; ++year) EXPECT_NE(copy.find(std::to_string(year), at), std::string::npos) << year;
  EXPECT_NE(copy.find('%'), std::string::npos);
  for (const std::string& line : printer_lines(run.printed)) {
    std::size_t printable = 0;
    for (unsigned char ch : line.substr(line.rfind('\f') == std::string::npos ? 0 : line.rfind('\f') + 1)) {
      printable += ch >= 32;
    }
    EXPECT_LE(printable, 80u);
  }

  // Pages numbered 1 on in every copy; the footer -·n·- from column 38.
  int pages = 0;
  for (std::size_t footer = 0;; ++pages) {
    const std::string text = std::string(37, ' ') + "- " + std::to_string(pages + 1) + " -\r\n\f";
    footer = copy.find(text, footer);
    if (footer == std::string::npos) break;
  }
  EXPECT_GE(pages, 3 * kChildren + 1);
  EXPECT_EQ(copy.find(std::string(37, ' ') + "- " + std::to_string(pages + 1) + " -"), std::string::npos);

  std::cout << "widest plan: " << run.printed.size() << " bytes, " << pages << " pages a copy, in " << took
            << " s\n";
  RecordProperty("seconds", std::to_string(took));

  // One copy of one child takes about a ninth of a seventh of the time:
  // the run grows with the copies and the children, not with their square.
  zor::PlanFiles one = files;
  one.master[m::kCopies.first - 1] = '1';
  one.children.resize(zor::kChildRecordLength);
  const double one_took = seconds_of([&] { (void)run_files(one); });
  std::cout << "one child in one copy: " << one_took << " s (" << took / one_took << " times less than "
            << kCopies * kChildren << " children's copies)\n";
  EXPECT_LT(took, 3.0 * kCopies * kChildren * one_took + 0.05);

  // The built program prints the same bytes from the same files.
  TempDir dir;
  put_file(dir.file("zor.mst"), files.master);
  put_file(dir.file("children.zor"), files.children);
  put_file(dir.file("funding.zor"), files.funding);
  ProgramOptions options;
  options.working_directory = dir.path();
  const ProgramRun built = run_program(
      {zorrep_binary(), "--printer", "out.prn", "--date", "2026-03-05", "--no-main-program"}, options);
  ASSERT_EQ(built.exit_status, 0) << built.err;
  EXPECT_EQ(file_bytes(dir.file("out.prn")), run.printed);
}

// Document line i: 10,000 characters (or `width`) of codes 33 to 126 that
// differ from one line to the next.
std::string document_line(int i, int width) {
  std::string line(static_cast<std::size_t>(width), ' ');
  for (int p = 0; p < width; ++p) line[static_cast<std::size_t>(p)] = static_cast<char>(33 + (i * 7 + p) % 94);
  return line;
}

std::string document(int lines, int width) {
  std::string text;
  text.reserve(static_cast<std::size_t>(lines) * (static_cast<std::size_t>(width) + 2));
  for (int i = 1; i <= lines; ++i) text += document_line(i, width) + "\r\n";
  return text;
}

// 1.DOC as printed, written out from the page rules: a line too long for
// the rest of the printer line after the seven blanks of column 8 starts a
// new one and wraps after every 80th character, and the statement's own
// line end follows the last wrap; 56 lines to a page, blank lines up to line
// 58, the footer -··n··- from column 37, two blank lines, a form feed.
std::string printed_document(int lines, int width) {
  std::string out = "\r\n";
  int on_page = 0, page = 1;
  const auto page_end = [&] {
    for (int fill = on_page + 1; fill <= 58; ++fill) out += "\r\n";
    out += std::string(36, ' ') + "-  " + std::to_string(page++) + "  -\r\n\r\n\r\n\f";
    on_page = 0;
  };
  for (int i = 1; i <= lines; ++i) {
    const std::string text = document_line(i, width);
    out += "       \r\n";
    for (std::size_t p = 0; p < text.size(); p += 80) out += text.substr(p, 80) + "\r\n";
    if (text.size() % 80 != 0) out.resize(out.size() - 2);  // no wrap after a short last piece
    out += "\r\n";
    if (++on_page == 56) page_end();
  }
  page_end();
  return out;
}

struct DocumentRun {
  WholeRun run;
  double seconds = 0;  // of the run alone, the best of three
};

DocumentRun run_document(const std::string& text) {
  zor::Plan plan;
  plan.settings.print_analysis = 0;
  plan.settings.print_background = 1;
  plan.settings.closing_string = "CLOSE";
  const auto arranged = [&](zor::MemoryPlatform& memory) {
    put_plan(memory.files, plan);
    memory.files.files["1.DOC"] = text;
  };
  DocumentRun result;
  zor::MemoryPlatform checked;
  arranged(checked);
  result.run = run_whole(checked);
  // The time is the run's alone, without the copies of the files and of
  // the printed bytes that run_whole() keeps, and with the printer's memory
  // taken beforehand: long lines that no longer fit the caches would
  // otherwise time mostly the first touch of fresh memory.
  result.seconds = 1e9;
  for (int attempt = 0; attempt < 3; ++attempt) {
    zor::MemoryPlatform memory;
    arranged(memory);
    memory.printer.bytes.resize(text.size() + text.size() / 40 + 100000);
    memory.printer.bytes.clear();
    zor::Platform platform = memory.view();
    std::ostringstream errors;
    const auto start = std::chrono::steady_clock::now();
    zor::run_report_to_exit_status(platform, zor::default_run_steps(), errors, {});
    result.seconds =
        std::min(result.seconds, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return result;
}

TEST(Pathological, ADocumentOf5000LinesOf10000Characters) {
  const std::string text = document(5000, 10000);
  const DocumentRun document_run = run_document(text);
  const WholeRun& run = document_run.run;
  ASSERT_EQ(run.exit_status, 0) << run.errors;
  const std::string expected = printed_document(5000, 10000) + "CLOSE";
  ASSERT_EQ(run.printed.size(), expected.size());
  EXPECT_TRUE(run.printed == expected);
  EXPECT_EQ(run.files_after, run.files_before);
  std::cout << "document of 5000 lines of 10,000 characters: " << run.printed.size() / 1e6 << " MB printed in "
            << document_run.seconds << " s\n";
  RecordProperty("seconds", std::to_string(document_run.seconds));

  // Ten times the lines, or ten times the line length, takes about ten times
  // as long (somewhat more, as the data no longer fits the caches); a cost
  // that grew with the square would take a hundred times.
  const double short_lines = run_document(document(5000, 1000)).seconds;
  const double few_lines = run_document(document(500, 10000)).seconds;
  std::cout << "  lines of 1000 characters: " << short_lines << " s; 500 lines: " << few_lines << " s\n";
  EXPECT_LT(document_run.seconds, 50 * short_lines + 0.05);
  EXPECT_LT(document_run.seconds, 50 * few_lines + 0.05);

  // The built program prints it the same from a real file.
  TempDir dir;
  zor::Plan plan;
  plan.settings.print_analysis = 0;
  plan.settings.print_background = 1;
  plan.settings.closing_string = "CLOSE";
  write_plan_files(dir, plan);
  put_file(dir.file("1.DOC"), text);
  ProgramOptions options;
  options.working_directory = dir.path();
  const auto start = std::chrono::steady_clock::now();
  const ProgramRun built = run_program(
      {zorrep_binary(), "--printer", "out.prn", "--date", "2026-03-05", "--no-main-program"}, options);
  const double built_took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_EQ(built.exit_status, 0) << built.err;
  EXPECT_TRUE(file_bytes(dir.file("out.prn")) == expected);
  std::cout << "  the built program: " << built_took << " s\n";
}

}  // namespace
}  // namespace zortest
