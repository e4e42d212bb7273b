#include "recordfiles/plan_files.h"

#include <charconv>
#include <cmath>
#include <functional>
#include <optional>
#include <vector>

#include "base/run_error.h"
#include "base/stored_numbers.h"
#include "input/input_files.h"
#include "input/record_layout.h"
#include "platform/plan_file_set.h"
#include "platform/screen_colours.h"
#include "planning/results.h"

namespace zor::recordfiles {

namespace {

const std::vector<std::string> kPlanFileNames = {kMasterFileName, kChildrenFileName, kFundingFileName};
enum : std::size_t { kMaster = 0, kChildren = 1, kFunding = 2 };

constexpr std::size_t kMostChildrenBytes = static_cast<std::size_t>(kMaxChildren) * kChildRecordLength;
constexpr std::size_t kMostFundingBytes = static_cast<std::size_t>(kMaxChildren) * kFundingRecordLength;

bool any_found(const PlanFileSet& set) {
  for (std::size_t i = 0; i < kPlanFileNames.size(); ++i) {
    if (set.kind(i) != PlanFileSet::Kind::missing) return true;
  }
  return false;
}

// What the report program reads: record 1 of the master file, the children
// file and the funding records of its children.
PlanFiles read_for_report(const PlanFileSet& set) {
  const std::int64_t count = count_children(static_cast<std::int64_t>(set.length(kChildren)));
  if (count > kMaxChildren) {
    throw PlanError(std::string(kChildrenFileName) + " gives " + std::to_string(count) + " children, at most " +
                    std::to_string(kMaxChildren));
  }
  PlanFiles files;
  files.master = set.read_start(kMaster, kMasterRecordLength);
  files.children = set.read_start(kChildren, kMostChildrenBytes + kChildRecordLength);
  files.funding = set.read_start(kFunding, static_cast<std::size_t>(count) * kFundingRecordLength);
  return files;
}

std::string_view record_of(const std::string& bytes, std::size_t n, int length) {
  const std::size_t start = (n - 1) * static_cast<std::size_t>(length);
  return start < bytes.size() ? std::string_view(bytes).substr(start, static_cast<std::size_t>(length))
                              : std::string_view();
}

// Decodes one field, naming it (and where it is) when it does not decode.
template <class Decode>
void try_field(const std::string& where, const std::string& field, Decode decode) {
  try {
    decode();
  } catch (const RunError& e) {
    throw RunError(where + ": " + field + ": " + e.what());
  }
}

void check_colour(int value, ScreenColour which, const char* field) {
  if (!screen_colour_fits(which, value)) {
    throw ReportRefusal("settings: " + std::string(field) + " " + std::to_string(value) + " is outside 0 to " +
                        std::to_string(last_screen_colour(which)) +
                        ", the screen's colours (the report program stops with \"Illegal function call\")");
  }
}

}  // namespace

void check_screen_colours(const PlanFiles& files) {
  const RunSettings s = decode_run_settings(files.master);
  // In the order the report sets them: the three colours of the screen,
  // then the status line's colour, shown for the analysis and for the
  // background documents.
  check_colour(s.foreground_colour, ScreenColour::foreground, "foreground colour");
  check_colour(s.background_colour, ScreenColour::background, "background colour");
  check_colour(s.border_colour, ScreenColour::border, "border colour");
  if (s.print_analysis != 0 || s.print_background == 1) {
    check_colour(s.status_colour, ScreenColour::foreground, "status colour");
  }
}

void check_fields_decode(const PlanFiles& files) {
  namespace m = master_layout;
  const std::string settings = std::string(kMasterFileName) + ": settings";
  std::string master = files.master;
  master.resize(kMasterRecordLength, '\0');
  const std::pair<const char*, FieldSpan> numbers[] = {
      {"border colour", m::kBorderColour},       {"background colour", m::kBackgroundColour},
      {"foreground colour", m::kForegroundColour}, {"status colour", m::kStatusColour},
      {"print analysis", m::kPrintAnalysis},     {"print background documents", m::kPrintBackground},
      {"copies", m::kCopies}};
  for (const auto& [field, span] : numbers) try_field(settings, field, [&] { decode_int16(span.in(master)); });

  const std::int64_t count = count_children(static_cast<std::int64_t>(files.children.size()));
  for (std::int64_t n = 1; n <= std::min<std::int64_t>(count, kMaxChildren); ++n) {
    const auto c = static_cast<std::size_t>(n);
    const FundingRecord f(record_of(files.funding, c, kFundingRecordLength));
    const std::string where = std::string(kFundingFileName) + ": child " + std::to_string(n) + " (" +
                              stored_child_name(record_of(files.children, c, kChildRecordLength)) + ")";
    try_field(where, "year of school at start", [&] { f.year_of_school_at_start(); });
    try_field(where, "student account starting balance", [&] { f.student_starting_balance(); });
    try_field(where, "student account growth rate", [&] { f.student_growth_rate(); });
    try_field(where, "trust assets", [&] { f.trust_assets(); });
    try_field(where, "trust yield", [&] { f.trust_yield(); });
    for (int k = 1; k <= kCostGroups; ++k) {
      const std::string group = "cost group " + std::to_string(k) + " ";
      const auto field = [&](FieldSpan within) { return funding_layout::cost_group_field(k, within).in(f.bytes()); };
      try_field(where, group + "present cost", [&] { decode_single(field(funding_layout::kGroupPresentCost)); });
      try_field(where, group + "gifts/grants", [&] { decode_single(field(funding_layout::kGroupGiftsGrants)); });
      try_field(where, group + "student earnings", [&] { decode_single(field(funding_layout::kGroupStudentEarnings)); });
      try_field(where, group + "school years", [&] { decode_int16(field(funding_layout::kGroupYears)); });
    }
    for (int j = 1; j <= kDepositYears; ++j) {
      try_field(where, "annual deposit of plan year " + std::to_string(j), [&] { f.annual_deposit(j); });
    }
    try_field(where, "parental account growth rate", [&] { f.parental_growth_rate(); });
    try_field(where, "inflation rate", [&] { f.inflation_rate(); });
  }
}

PlanFiles read_plan_files(const std::filesystem::path& folder, bool* found) {
  const PlanFileSet set(folder.string(), kPlanFileNames, PlanFileSet::Access::read);
  if (found) *found = any_found(set);
  return read_for_report(set);
}

void write_plan(const std::filesystem::path& folder, const Plan& plan, std::int16_t current_year) {
  PlanFileSet set(folder.string(), kPlanFileNames, PlanFileSet::Access::replace);
  // The old files as far as the plan can set them; every byte after that is
  // copied from the old file when it is replaced.
  PlanFiles old;
  old.master = set.read_start(kMaster, kMasterRecordLength);
  old.children = set.read_start(kChildren, kMostChildrenBytes);
  old.funding = set.read_start(kFunding, kMostFundingBytes);
  // Encoded and tried in full before anything is written: a refused plan
  // touches nothing.
  const PlanFiles files = encode_plan(plan, any_found(set) ? &old : nullptr);
  check_screen_colours(files);
  if (decode_run_settings(files.master).print_analysis != 0) planning::results_of(files, current_year);
  set.replace({{files.master, old.master.size()}, {files.children, std::nullopt}, {files.funding, old.funding.size()}});
}

namespace {

// The shortest decimal form of `value` that `same` accepts: the value
// rounded to 1, 2, ... 17 significant digits.
double shortest(double value, const std::function<bool(double)>& same) {
  if (value == 0 || !std::isfinite(value)) return value;
  for (int digits = 1; digits <= 17; ++digits) {
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, digits - 1);
    double candidate = 0;
    std::from_chars(buffer, end.ptr, candidate);
    try {
      if (same(candidate)) return candidate;
    } catch (const RunError&) {
      // A rounding beyond the single range is not the same value.
    }
  }
  return value;
}

void make_readable(double& value) {
  const float stored = static_cast<float>(value);
  value = shortest(value, [stored](double d) { return store_single(d) == stored; });
}

// The inflation rate is stored as its percent / 100.
void make_readable_percent_of_fraction(double& percent) {
  const float stored = store_single(percent / 100);
  percent = shortest(percent, [stored](double d) { return store_single(d / 100) == stored; });
}

}  // namespace

Plan readable_plan(const PlanFiles& files) {
  check_fields_decode(files);
  Plan plan = decode_plan(files);
  for (std::size_t c = 0; c < plan.children.size(); ++c) {
    PlanChild& child = plan.children[c];
    const std::size_t start = c * kChildRecordLength;
    child.name = stored_child_name(start < files.children.size() ? std::string_view(files.children).substr(start)
                                                                 : std::string_view());
    make_readable(child.student_starting_balance);
    make_readable(child.student_growth_rate);
    make_readable(child.trust_assets);
    make_readable(child.trust_yield);
    for (PlanCostGroup& group : child.cost_groups) {
      make_readable(group.present_cost);
      make_readable(group.gifts_grants);
      make_readable(group.student_earnings);
    }
    for (double& deposit : child.annual_deposits) make_readable(deposit);
    make_readable(child.parental_growth_rate);
    make_readable_percent_of_fraction(child.inflation_rate);
  }
  return plan;
}

Plan read_plan(const std::filesystem::path& folder) { return readable_plan(read_plan_files(folder)); }

}  // namespace zor::recordfiles
