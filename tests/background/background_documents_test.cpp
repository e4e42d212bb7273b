/*
 * Runs print_background_documents against an in-memory printer, keyboard, screen and file system
 * and compares the printed bytes with text put together by the helpers below. The helpers build a
 * page from its lines and page number alone, without the pagination code under test. BackgroundRun
 * is for tests that look at the outcome: files and keys are set first, then run() is called and
 * the platform is inspected. RecordedRun keeps the file calls as text, for tests where their order
 * matters or a read fails midway.
 */
#include "background/background_documents.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "support/memory_platform.h"
#include "base/run_error.h"
#include "recording_file_system.h"

namespace zor {
namespace {

// The printed layout, written out from the page description: a document
// line stands in column 8 (seven blanks before it); a footer -··n··- has
// its first "-" in column 37.
const std::string kLineEnd = "\r\n";
const std::string kFormFeed = "\f";

// Holds only for text of up to 72 characters: 7 blanks and 72 characters make 79 columns. Longer
// lines wrap or move to a printer line of their own, so their test spells out the bytes.
std::string printed(const std::string& text) { return std::string(7, ' ') + text + kLineEnd; }

std::string blank_lines(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += kLineEnd;
  return out;
}

// Only the opening hyphen has a fixed column; a page number of two digits pushes the closing one a
// column to the right.
std::string footer(int page) { return std::string(36, ' ') + "-  " + std::to_string(page) + "  -" + kLineEnd; }

// Made-up document text: "<title> line 1" to "<title> line n".
std::vector<std::string> text_lines(const std::string& title, int first, int last) {
  std::vector<std::string> lines;
  for (int i = first; i <= last; ++i) lines.push_back(title + " line " + std::to_string(i));
  return lines;
}

std::string document_file(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) out += line + kLineEnd;
  return out;
}

std::string printed_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) out += printed(line);
  return out;
}

// One page of a document 1 to 39: its lines, blank lines through line 58,
// the footer on line 59, two blank lines and the form feed.
std::string document_page(const std::vector<std::string>& lines, int page) {
  // The fill depends on the count of lines: 10 lines get 48 blank ones, a full page of 56 gets 2,
  // and an empty list gets 58, which is the blank page after a full last page.
  return printed_lines(lines) + blank_lines(58 - static_cast<int>(lines.size())) + footer(page) + blank_lines(2) +
         kFormFeed;
}

// The 40 names in the order the run takes them, with no leading zero. Tests compare this list with
// the recorded opens and removals, so its order matters.
std::vector<std::string> all_document_names() {
  std::vector<std::string> names;
  for (int n = 0; n <= 39; ++n) names.push_back(std::to_string(n) + ".DOC");
  return names;
}

// The members are initialised in the order they stand, so platform must come before printer and
// context, which are built from it. The callback captures this, so a copied or moved run would
// still count in the old object.
struct BackgroundRun {
  MemoryPlatform platform;
  PrinterChannel printer{platform.printer};
  Pagination pagination;
  int child_file_closes = 0;
  std::size_t printed_before_child_files_closed = 0;
  BackgroundContext context{printer,          pagination,      platform.keyboard, platform.files,
                            platform.screen,  5,               [this] {
                              ++child_file_closes;
                              // Notes how much was printed when the callback came, so that a test
                              // can tell whether the child files were closed before the first byte
                              // went out.
                              printed_before_child_files_closed = platform.printer.bytes.size();
                            }};

  BackgroundRun& with(const std::string& name, const std::string& content) {
    platform.files.files[name] = content;
    return *this;
  }
  // Keys found by the escape checks after the first, second, ... line.
  BackgroundRun& keys(std::deque<std::string> keys) {
    // The entries are used up one per escape check, so an entry's position says after which
    // printed line it is found.
    platform.keyboard.keys = std::move(keys);
    return *this;
  }
  const std::string& run() {
    // The result is all the printer has received, including what a test printed before the call,
    // and it refers to the sink inside this object rather than to a copy.
    print_background_documents(context);
    return platform.printer.bytes;
  }
};

// Opening a missing number creates it, so all 40 files must be removed again for the directory to
// end up empty. Each is opened just once, as there is nothing to print, and without a printed line
// the keyboard is never polled.
TEST(BackgroundDocuments, NoDocumentsPrintOneBlankLineAndLeaveNoFile) {
  BackgroundRun run;
  EXPECT_EQ(run.run(), kLineEnd);
  EXPECT_TRUE(run.platform.files.files.empty());
  EXPECT_EQ(run.platform.files.opened, all_document_names());
  EXPECT_EQ(run.platform.files.removed, all_document_names());
  EXPECT_EQ(run.platform.screen.calls,
            (std::vector<std::string>{"locate 8 24", "foreground 5", "line Printing Background Information"}));
  EXPECT_EQ(run.child_file_closes, 1);
  EXPECT_EQ(run.printed_before_child_files_closed, 0u);
  EXPECT_EQ(run.platform.keyboard.polls, 0);
}

// The report may have been stopped by the escape key at a page break: its
// line counter and page number stand wherever it left them, the child files
// are still open. The documents number their own pages from 1.
TEST(BackgroundDocuments, AfterAStoppedReportTheDocumentsStillPrint) {
  // The counter at 31 must not shorten the first page: one line still gets 57 blank lines and
  // footer 1. The report's page number 6 must come out unchanged.
  BackgroundRun run;
  run.pagination.line_counter = 31;
  run.pagination.page_number = 6;
  run.pagination.page_numbering = 'Y';
  run.printer.print().text("Report page").end();
  // keep() leaves the printer line open, so the form feed is followed directly by the run's own
  // opening line end and not by an extra one.
  run.printer.print().text("\f").keep();
  run.with("1.DOC", "Tuition\r\n");
  EXPECT_EQ(run.run(), "Report page\r\n\f" + kLineEnd + document_page({"Tuition"}, 1));
  EXPECT_EQ(run.child_file_closes, 1);
  EXPECT_EQ(run.pagination.page_number, 6);
}

// Calling an empty std::function throws, so the run has to test the callback before using it.
TEST(BackgroundDocuments, ChildFilesAlreadyClosedNeedNoCallback) {
  BackgroundRun run;
  run.context.close_child_files = nullptr;
  run.with("1.DOC", "Tuition\r\n");
  EXPECT_EQ(run.run(), kLineEnd + document_page({"Tuition"}, 1));
}

// 56 and 57 lie on both sides of a page end in the numbered documents; here neither brings a
// footer or a break. The poll count shows one escape check per document line.
TEST(BackgroundDocuments, DocumentZeroHasNoPageEndsAndOneFormFeed) {
  for (int count : {3, 56, 57, 200}) {
    SCOPED_TRACE(count);
    const auto lines = text_lines("Overview", 1, count);
    BackgroundRun run;
    run.with("0.DOC", document_file(lines));
    EXPECT_EQ(run.run(), kLineEnd + printed_lines(lines) + kFormFeed);
    EXPECT_EQ(run.platform.keyboard.polls, count);
  }
}

struct PagesCase {
  int lines;
  std::vector<int> page_sizes;  // lines on each page, footers 1, 2, ...
};

class DocumentOnePages : public testing::TestWithParam<PagesCase> {};

// Cuts the lines into consecutive pages by the sizes given: for 120 lines these are 0 to 55, 56 to
// 111 and 112 to 119, with footers 1, 2 and 3. The sizes of a case must add up to its line count.
TEST_P(DocumentOnePages, PagesOf56LinesWithFooters) {
  const auto lines = text_lines("Savings", 1, GetParam().lines);
  std::string expected = kLineEnd;
  int next = 0;
  int page = 1;
  for (int size : GetParam().page_sizes) {
    expected += document_page({lines.begin() + next, lines.begin() + next + size}, page++);
    next += size;
  }
  BackgroundRun run;
  run.with("1.DOC", document_file(lines));
  EXPECT_EQ(run.run(), expected);
}

// 55, 56 and 57 surround the page end. After 55 lines the end of the file fills up the only page
// with 3 blank lines; the 56th line closes its page at once, before the end of the file is
// noticed.
INSTANTIATE_TEST_SUITE_P(Cases, DocumentOnePages,
                         testing::Values(PagesCase{1, {1}}, PagesCase{10, {10}}, PagesCase{55, {55}},
                                         // The end of the file after a full page gives a page of blank lines.
                                         PagesCase{56, {56, 0}}, PagesCase{57, {56, 1}},
                                         PagesCase{120, {56, 56, 8}}, PagesCase{112, {56, 56, 0}}));

// The footer is a literal here and the page is not built by document_page(), so a mistake in those
// helpers cannot hide itself by standing on both sides of the comparison.
TEST(BackgroundDocuments, TenLinesLayoutWrittenOut) {
  // 10 lines, 48 blank lines (line counter 11 to 58), footer, 2 blank lines, form feed.
  const auto lines = text_lines("Grants", 1, 10);
  BackgroundRun run;
  run.with("1.DOC", document_file(lines));
  EXPECT_EQ(run.run(), kLineEnd + printed_lines(lines) + blank_lines(48) +
                           "                                    -  1  -\r\n" + "\r\n\r\n\f");
}

// Document 0 takes no page number. The 10 lines of 1.DOC fill page 1, the 60 of 2.DOC are split
// into 56 on page 2 and 4 on page 3, and 12.DOC gets page 4 although the numbers between are
// missing.
TEST(BackgroundDocuments, PageNumbersRunOnAcrossDocuments) {
  const auto first = text_lines("Loans", 1, 10);
  const auto second = text_lines("Work study", 1, 60);
  const auto third = text_lines("Scholarships", 1, 2);
  BackgroundRun run;
  run.with("0.DOC", "Preface\r\n").with("1.DOC", document_file(first)).with("2.DOC", document_file(second));
  run.with("12.DOC", document_file(third));
  EXPECT_EQ(run.run(), kLineEnd + printed("Preface") + kFormFeed + document_page(first, 1) +
                           document_page({second.begin(), second.begin() + 56}, 2) +
                           document_page({second.begin() + 56, second.end()}, 3) + document_page(third, 4));
  EXPECT_EQ(run.pagination.page_number, 1);  // the report's page number is not the documents'
}

// 560 lines are exactly ten full pages, so an eleventh follows. The opening hyphen stays in column
// 37 while the number grows.
TEST(BackgroundDocuments, PagesFromTenUpHaveAWiderFooter) {
  const auto lines = text_lines("Budget", 1, 56 * 10);
  BackgroundRun run;
  run.with("39.DOC", document_file(lines));
  const std::string& out = run.run();
  EXPECT_NE(out.find(std::string(36, ' ') + "-  9  -\r\n"), std::string::npos);
  EXPECT_NE(out.find(std::string(36, ' ') + "-  10  -\r\n"), std::string::npos);
  EXPECT_NE(out.find(std::string(36, ' ') + "-  11  -\r\n"), std::string::npos);  // the blank page at the end
}

TEST(BackgroundDocuments, LongLinesMoveToTheirOwnPrinterLine) {
  const std::string l72(72, 'a'), l73(73, 'b'), l74(74, 'c'), l80(80, 'd'), l300(300, 'e');
  BackgroundRun run;
  run.with("1.DOC", document_file({l72, l73, l74, l80, l300, "End"}));
  EXPECT_EQ(run.run(),
            kLineEnd +
                // 72 characters fit behind the seven blanks.
                printed(l72) +
                // 73 reach column 80: the printer wraps, then the line end gives an empty line.
                std::string(7, ' ') + l73 + kLineEnd + kLineEnd +
                // 74 or more do not fit: the seven blanks end their printer line first.
                std::string(7, ' ') + kLineEnd + l74 + kLineEnd +
                std::string(7, ' ') + kLineEnd + l80 + kLineEnd + kLineEnd +
                std::string(7, ' ') + kLineEnd + l300.substr(0, 80) + kLineEnd + l300.substr(80, 80) + kLineEnd +
                l300.substr(160, 80) + kLineEnd + l300.substr(240) + kLineEnd +
                // Each still counts as one document line: 6 lines, fill from line 7 to 58.
                printed("End") + blank_lines(52) + footer(1) + blank_lines(2) + kFormFeed);
}

TEST(BackgroundDocuments, LineRulesReachThePrinter) {
  BackgroundRun run;
  // The length is passed because the text holds a zero byte, at which a plain literal would end.
  // The lone line feed stays inside its line, the zero byte is dropped, the doubled carriage
  // return gives an empty line, and nothing after Ctrl-Z is printed.
  run.with("0.DOC", std::string("Room\nBoard\r\n\0Fees\r\rBooks\x1a" "Ignored\r\n", 30));
  EXPECT_EQ(run.run(), kLineEnd + printed("Room\nBoard") + printed("Fees") + printed("") + printed("Books") + kFormFeed);
}

// Whether a document is deleted depends on its length in bytes, not on its lines. A single Ctrl-Z
// is one byte without a line, so 4.DOC stays and uses up page 1 with blank lines only.
TEST(BackgroundDocuments, FileWithoutLinesIsNotEmpty) {
  BackgroundRun run;
  run.with("4.DOC", "\x1a").with("6.DOC", "\r\n").with("8.DOC", "abc");
  EXPECT_EQ(run.run(), kLineEnd + document_page({}, 1) + document_page({""}, 2) + document_page({"abc"}, 3));
  EXPECT_EQ(run.platform.files.files.size(), 3u);
  EXPECT_EQ(run.platform.files.files["4.DOC"], "\x1a");
  EXPECT_EQ(run.platform.files.files["8.DOC"], "abc");
}

// Only the exact names count: 05.DOC, 5.doc and 40.DOC are empty too but must survive.
TEST(BackgroundDocuments, EmptyDocumentIsDeletedAndNothingElseIsTouched) {
  BackgroundRun run;
  run.with("5.DOC", "").with("7.DOC", "Taxes\r\n");
  run.with("05.DOC", "").with("5.doc", "").with("40.DOC", "").with("zor.mst", "");
  EXPECT_EQ(run.run(), kLineEnd + document_page({"Taxes"}, 1));
  EXPECT_EQ(run.platform.files.files,
            (std::map<std::string, std::string>{
                {"05.DOC", ""}, {"40.DOC", ""}, {"5.doc", ""}, {"7.DOC", "Taxes\r\n"}, {"zor.mst", ""}}));
  std::vector<std::string> removed = all_document_names();
  // 5.DOC is removed because it was empty, the other 38 names because the probe created them.
  std::erase(removed, "7.DOC");
  EXPECT_EQ(run.platform.files.removed, removed);
  // The probe, then the input of the one printed document.
  std::vector<std::string> opened = all_document_names();
  // Index 8 is right behind the probe of 7.DOC, so a document is printed before the next number is
  // probed, not after a first pass over all numbers.
  opened.insert(opened.begin() + 8, "7.DOC");
  EXPECT_EQ(run.platform.files.opened, opened);
}

// Sorted as text the names would run 10, 2, 21, 30, 39, 9, so the page numbers expected here fail
// if the order comes from a directory listing.
TEST(BackgroundDocuments, DocumentsAreTakenInNumberOrder) {
  BackgroundRun run;
  for (int n : {39, 10, 2, 21, 9, 30}) run.with(std::to_string(n) + ".DOC", "Number " + std::to_string(n) + "\r\n");
  int page = 1;
  std::string expected = kLineEnd;
  for (int n : {2, 9, 10, 21, 30, 39}) expected += document_page({"Number " + std::to_string(n)}, page++);
  EXPECT_EQ(run.run(), expected);
}

// As in BackgroundRun, the order of the members matters, since printer and context are built from
// those above them. The callback is left empty.
struct RecordedRun {
  RecordingFileSystem files;
  MemoryPrinter sink;
  PrinterChannel printer{sink};
  Pagination pagination;
  ScriptedKeyboard keyboard;
  MemoryScreen screen;
  BackgroundContext context{printer, pagination, keyboard, files, screen, 14, {}};

  std::vector<std::string> calls_for(const std::string& name) const {
    std::vector<std::string> out;
    for (const auto& call : files.calls) {
      // The blank before the name keeps 2.DOC from also matching calls for 12.DOC, 22.DOC or
      // 32.DOC; the second test finds names followed by further arguments.
      if (call.ends_with(" " + name) || call.find(" " + name + " ") != std::string::npos) out.push_back(call);
    }
    return out;
  }
};

// The probe writes "ZZZZZ" only into a file that its own open created (a
// missing number); a document that was there empty is deleted without being
// written into.
TEST(BackgroundDocuments, ProbeWritesZZZZZOnlyIntoTheFileItCreatedAndReopensForInput) {
  RecordedRun run;
  run.files.memory.files["3.DOC"] = "";
  run.files.memory.files["4.DOC"] = "Fees\r\n";
  print_background_documents(run.context);
  const std::vector<std::string> missing = {"open records 2.DOC 5", "length 2.DOC", "write 2.DOC 1 ZZZZZ",
                                            "close 2.DOC", "remove 2.DOC"};
  EXPECT_EQ(run.calls_for("2.DOC"), missing);
  const std::vector<std::string> empty = {"open records 3.DOC 5", "length 3.DOC", "close 3.DOC", "remove 3.DOC"};
  EXPECT_EQ(run.calls_for("3.DOC"), empty);
  // The probe is closed before the file is opened again for input, and a printed document is not
  // removed.
  const std::vector<std::string> printed_one = {"open records 4.DOC 5", "length 4.DOC", "close 4.DOC",
                                                "open input 4.DOC", "close 4.DOC"};
  EXPECT_EQ(run.calls_for("4.DOC"), printed_one);
  // 38 missing numbers with 5 calls each, 4 calls for the empty document and 5 for the printed
  // one: 199, so nothing else touched the file system.
  EXPECT_EQ(run.files.calls.size(), 38u * 5 + 4 + 5);
}

TEST(BackgroundDocuments, EscapeAfterLine30OfDocumentThree) {
  const auto lines = text_lines("Interest", 1, 40);
  RecordedRun run;
  run.files.memory.files["0.DOC"] = "Intro\r\n";
  run.files.memory.files["3.DOC"] = document_file(lines);
  run.files.memory.files["4.DOC"] = "Never printed\r\n";
  // One key per escape check: 0.DOC's line, then 3.DOC's lines 1 to 30.
  // Keys other than the lone escape key are dropped.
  std::deque<std::string> keys(31);
  // Index 0 belongs to the line of 0.DOC, so index n is found after line n of 3.DOC. A zero byte
  // followed by escape, or two escapes at once, are not the lone key and must not stop the run;
  // index 30 does.
  keys[0] = "x";
  keys[5] = std::string("\0\x1b", 2);
  keys[6] = "\x1b\x1b";
  keys[30] = "\x1b";
  run.keyboard.keys = keys;
  print_background_documents(run.context);
  EXPECT_EQ(run.sink.bytes, kLineEnd + printed("Intro") + kFormFeed +
                                printed_lines({lines.begin(), lines.begin() + 30}) + kFormFeed + kLineEnd);
  EXPECT_EQ(run.keyboard.polls, 31);
  // The stopped document is still closed, and the run ends there without probing the next number.
  EXPECT_EQ(run.files.calls.back(), "close 3.DOC");
  EXPECT_TRUE(run.calls_for("4.DOC").empty());
  EXPECT_EQ(run.files.memory.files.count("3.DOC"), 1u);
}

// With a stop at 56 the page is full but has no footer, so the escape check comes before the page
// end. At 57 page 1 is complete and a single line stands on the next one. 2.DOC is not printed in
// either case.
TEST(BackgroundDocuments, EscapeEndsWithoutFooterAtAnyLine) {
  const auto lines = text_lines("Aid", 1, 60);
  for (int stop : {1, 56, 57, 60}) {
    SCOPED_TRACE(stop);
    BackgroundRun run;
    run.with("1.DOC", document_file(lines)).with("2.DOC", "More\r\n");
    std::deque<std::string> keys(static_cast<std::size_t>(stop));
    keys.back() = "\x1b";
    run.keys(keys);
    std::string expected = kLineEnd;
    if (stop <= 56) {
      expected += printed_lines({lines.begin(), lines.begin() + stop});
    } else {
      expected += document_page({lines.begin(), lines.begin() + 56}, 1) +
                  printed_lines({lines.begin() + 56, lines.begin() + stop});
    }
    EXPECT_EQ(run.run(), expected + kFormFeed + kLineEnd);
  }
}

TEST(BackgroundDocuments, DocumentsAreCutAfter5000Lines) {
  const auto lines = text_lines("Appendix", 1, 5003);
  {
    BackgroundRun run;
    run.with("0.DOC", document_file(lines));
    EXPECT_EQ(run.run(), kLineEnd + printed_lines({lines.begin(), lines.begin() + 5000}) + kFormFeed);
  }
  {
    BackgroundRun run;
    run.with("1.DOC", document_file(lines)).with("2.DOC", "Next\r\n");
    // 89 full pages (4984 lines), then lines 4985 to 5000.
    std::string expected = kLineEnd;
    for (int page = 0; page < 89; ++page) {
      expected += document_page({lines.begin() + page * 56, lines.begin() + page * 56 + 56}, page + 1);
    }
    // The cut acts like the end of the file: page 90 has 16 lines, 42 blank ones and its footer,
    // and the run goes on with 2.DOC on page 91. The polls are 5000 plus 1.
    expected += document_page({lines.begin() + 4984, lines.begin() + 5000}, 90);
    expected += document_page({"Next"}, 91);
    EXPECT_EQ(run.run(), expected);
    EXPECT_EQ(run.platform.keyboard.polls, 5001);
  }
}

// Trouble sits at 7.DOC or in the printer, between a document that comes earlier and one that
// comes later. A missing number fails as well on a protected disk, because the probe has to create
// it. Printer byte 10 falls into the text of 3.DOC, after the opening line end and the seven
// blanks.
TEST(BackgroundDocuments, FailuresEndTheRunWithTheirMessage) {
  struct FailureCase {
    const char* what;
    std::function<void(BackgroundRun&)> arrange;
    const char* message;
  };
  const std::vector<FailureCase> cases = {
      {"a directory named like a document", [](BackgroundRun& r) { r.platform.files.directories.insert("7.DOC"); },
       messages::kPathFileAccessError},
      {"a document that cannot be read",
       [](BackgroundRun& r) {
         r.with("7.DOC", "Locked\r\n");
         r.platform.files.failing["7.DOC"] = messages::kPermissionDenied;
       },
       messages::kPermissionDenied},
      {"a missing document on a write-protected disk",
       [](BackgroundRun& r) { r.platform.files.failing["7.DOC"] = messages::kPermissionDenied; },
       messages::kPermissionDenied},
      {"an empty document on a write-protected disk",
       [](BackgroundRun& r) {
         r.with("7.DOC", "");
         r.platform.files.failing["7.DOC"] = messages::kPermissionDenied;
       },
       messages::kPermissionDenied},
      {"a printer failure", [](BackgroundRun& r) { r.platform.printer.fail_at_byte = 10; },
       messages::kDeviceIoError},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BackgroundRun run;
    run.with("3.DOC", "Before\r\n").with("9.DOC", "After\r\n");
    c.arrange(run);
    try {
      run.run();
      ADD_FAILURE() << "no error";
    } catch (const RunError& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
    // 9.DOC must be neither deleted nor opened: the error leaves the loop at once.
    EXPECT_EQ(run.platform.files.files.count("9.DOC"), 1u);
    EXPECT_EQ(std::count(run.platform.files.opened.begin(), run.platform.files.opened.end(), "9.DOC"), 0);
  }
}

TEST(BackgroundDocuments, ReadFailureInsideADocumentEndsTheRun) {
  RecordedRun run;
  run.files.memory.files["2.DOC"] = "First\r\nSecond\r\n";
  run.files.memory.files["5.DOC"] = "Later\r\n";
  // The first line takes 7 bytes, so the failure comes two bytes into the second. That partial
  // line is not printed, and no footer or form feed follows the first.
  run.files.read_fails_after["2.DOC"] = 9;
  try {
    print_background_documents(run.context);
    ADD_FAILURE() << "no error";
  } catch (const RunError& error) {
    EXPECT_STREQ(error.what(), messages::kDeviceIoError);
  }
  EXPECT_EQ(run.sink.bytes, kLineEnd + printed("First"));
  EXPECT_TRUE(run.calls_for("5.DOC").empty());
  EXPECT_EQ(run.files.memory.files.size(), 2u);
}

// The colour is set before the opening blank line is printed, so a refused colour leaves the
// printer without a single byte.
TEST(BackgroundDocuments, StatusColourOutOfRangeEndsTheRunBeforePrinting) {
  BackgroundRun run;
  run.context.status_colour = 32;
  run.with("1.DOC", "Text\r\n");
  EXPECT_THROW(run.run(), RunError);
  EXPECT_TRUE(run.platform.printer.bytes.empty());
}

}  // namespace
}  // namespace zor
