#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <string>

#include "background/background_documents.h"
#include "support/memory_platform.h"

namespace zor {
namespace {

// The largest run there is: forty documents of 5000 lines. The escape check
// after every line must not slow it down; the figure is printed for the
// record.
TEST(BackgroundThroughput, FortyDocumentsOf5000Lines) {
  MemoryPlatform platform;
  std::string document;
  for (int line = 1; line <= 5000; ++line) {
    document += "Line " + std::to_string(line) + " of the made-up family budget notes, sixty-odd wide.\r\n";
  }
  for (int n = 0; n <= 39; ++n) platform.files.files[std::to_string(n) + ".DOC"] = document;

  PrinterChannel printer(platform.printer);
  Pagination pagination;
  BackgroundContext context{printer, pagination, platform.keyboard, platform.files, platform.screen, 7, {}};
  const auto start = std::chrono::steady_clock::now();
  print_background_documents(context);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;

  // Every line at column 8 (seven blanks before it); document 0 closed by a
  // form feed; each of the 39 others in 89 full pages and one of 16 lines,
  // each page filled to line 58 (2 blank lines, or 42 on the last), its
  // footer line of 36 blanks, "-  n  -" and a line end, 2 blank lines and a
  // form feed. Page numbers run from 1 to 39 * 90.
  EXPECT_EQ(platform.keyboard.polls, 40 * 5000);
  std::size_t expected = 2 + 40 * (document.size() + 5000 * 7) + 1;
  expected += 39 * (89 * 2 + 42) * 2;
  for (int page = 1; page <= 39 * 90; ++page) expected += 36 + 6 + std::to_string(page).size() + 2 + 4 + 1;
  EXPECT_EQ(platform.printer.bytes.size(), expected);

  const double megabytes = static_cast<double>(platform.printer.bytes.size()) / 1e6;
  std::cout << "background documents: " << megabytes << " MB, " << 40 * 5000 << " lines in " << took.count()
            << " s (" << megabytes / took.count() << " MB/s)\n";
  RecordProperty("seconds", std::to_string(took.count()));
}

}  // namespace
}  // namespace zor
