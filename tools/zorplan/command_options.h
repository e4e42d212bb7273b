#pragma once

// What each zorplan command takes, as values: the command table
// (command_table.h) fills them from the command line, the commands act on
// them. Dates, numbers and names are read by the application layer's
// settings (app/settings.h), so each is already a valid value here.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/settings.h"
#include "base/calendar_date.h"
#include "risk/market_paths.h"

namespace zor::tools {

// zorplan check PLAN / zorplan write PLAN [-C DIR]
struct CheckOptions {
  std::string plan;
  std::string folder = ".";
  CalendarDate date = app::today();
  bool strict = false;
};

// zorplan show [-C DIR] / zorplan export [-C DIR] --format csv|json [-o FILE]
struct FolderOptions {
  std::string folder = ".";
  CalendarDate date = app::today();
  std::string format;
  std::string output;
};

// zorplan summary / zorplan solve: PLAN or -C DIR.
struct SummaryOptions {
  std::string plan;
  std::string folder;
  CalendarDate date = app::today();
  std::string format = "text";
  std::optional<int> child;
  std::optional<int> from_year;
  std::optional<int> to_year;
};

// zorplan risk PLAN: what is not given comes from the plan's [risk] table.
struct RiskOptions {
  std::string plan;
  std::optional<std::uint64_t> paths;
  std::optional<std::uint64_t> seed;
  std::optional<double> target;
  std::string format = "text";
  CalendarDate date = app::today();
  std::optional<int> threads;
  std::optional<risk::MarketMode> mode;
  std::optional<int> from;
  std::optional<int> to;
  std::optional<std::string> scenario;
  bool deposits = true;
};

// zorplan compare PLAN / zorplan presets
struct CompareOptions {
  std::string plan;
  CalendarDate date = app::today();
  std::string format = "text";
};

// zorplan new [FILE]
struct NewOptions {
  std::string file;
  CalendarDate date = app::today();  // the sample family is dated from it
  bool force = false;
  std::string preset;
};

enum class PaperName { letter, a4 };

// zorplan report PLAN... -o OUT
struct ReportCommandOptions {
  std::vector<std::string> plans;
  std::string output;
  CalendarDate date = app::today();
  std::optional<std::string> planner;
  std::optional<std::string> firm;
  unsigned jobs = 0;  // 0: one per core
  PaperName paper = PaperName::letter;
};

// zorplan aid --isir FILE [--format text|json] [--cost DOLLARS]
struct AidOptions {
  std::string isir;
  std::string format = "text";
  std::optional<std::int64_t> cost;
};

// zorplan colleges TEXT [--format text|json]
struct CollegesOptions {
  std::string text;
  std::string format = "text";
};

}  // namespace zor::tools
