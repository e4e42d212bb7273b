#pragma once

// A report context on an in-memory printer, with hand-set child plan tables,
// for tests of one report routine at a time.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "support/memory_platform.h"
#include "print/printer_output.h"
#include "reports/report_pass.h"
#include "support/visible_blanks.h"

namespace zortest {

class ReportFixture : public ::testing::Test {
 protected:
  zor::MemoryPrinter sink;
  zor::PrinterChannel printer{sink};
  zor::Pagination pagination;
  zor::ScriptedKeyboard keyboard;
  std::unique_ptr<zor::ChildPlanTables> tables = std::make_unique<zor::ChildPlanTables>();
  zor::ReportContext context{printer, pagination, keyboard, *tables, "MAR-05-2026", 'Y'};

  ReportFixture() {
    pagination.page_length = 47;
    pagination.page_numbering = 'N';
    tables->current_year = 2026;
    tables->number_of_children = 1;
  }

  zor::ChildPlan& child(int c = 1) { return tables->child[c]; }

  // The printer lines so far (split at each line end; the last entry is
  // what follows the last line end).
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
      const std::size_t end = sink.bytes.find("\r\n", start);
      if (end == std::string::npos) {
        out.push_back(sink.bytes.substr(start));
        return out;
      }
      out.push_back(sink.bytes.substr(start, end - start));
      start = end + 2;
    }
  }

  // The first printer line that starts with `prefix` (after any form feed),
  // or "(none)".
  std::string line_starting(const std::string& prefix) const {
    for (std::string line : lines()) {
      if (!line.empty() && line[0] == '\f') line.erase(0, 1);
      if (line.rfind(prefix, 0) == 0) return line;
    }
    return "(none)";
  }

  int form_feeds() const { return static_cast<int>(std::count(sink.bytes.begin(), sink.bytes.end(), '\f')); }
};

}  // namespace zortest
