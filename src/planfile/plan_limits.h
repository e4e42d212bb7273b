#pragma once

// How much a plan text may hold, checked before its values are built: a
// plan's tables nest a few levels deep and hold a few thousand values, so a
// text far beyond that is refused at once, with the limit it passes, before
// any work grows with it (and before a parser that recurses meets it).

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <string_view>

#include "input/input_files.h"
#include "planfile/plan_document.h"

namespace zor {

// The deepest nesting of tables, lists and dotted keys. The deepest value of
// a plan, a scenario's child's mix share
// (scenarios[1].children[1].risk.start_mix.stocks), stands 7 deep in JSON.
inline constexpr int kMostPlanDepth = 16;
// The most values (numbers, texts, tables, lists) a text holds. Seven
// children with every field, cost group and deposit come to about 700; the
// most scenarios with a table for every child, to about 15,000.
inline constexpr std::size_t kMostPlanValues = 50'000;
// What the record files hold: seven children, four cost groups each, and
// the deposits of 51 plan years.
inline constexpr std::size_t kMostPlanChildren = kMaxChildren;
inline constexpr std::size_t kMostCostGroups = kCostGroups;
inline constexpr std::size_t kMostDeposits = kDepositYears;
// Scenarios are written into the plan in memory, one plan each, and every
// planning answer works through each of them.
inline constexpr std::size_t kMostScenarios = 100;

// A plan text beyond one of the limits above: PlanFileError's path and
// reason, and the limit's name ("depth", "values", "children",
// "annual_deposits", "cost_groups", "scenarios").
class PlanLimitError : public PlanFileError {
 public:
  PlanLimitError(std::string path, SourcePlace place, std::string limit, std::string reason)
      : PlanFileError(std::move(path), place, std::move(reason)), limit_(std::move(limit)) {}
  const std::string& limit() const { return limit_; }

 private:
  std::string limit_;
};

// A JSON text that gives a key twice in one object (a JSON reader would keep
// the last one without a word).
class RepeatedKeyError : public PlanFileError {
 public:
  using PlanFileError::PlanFileError;
};

namespace planfile {

// The limits a person meets in a plan, for a page that offers to add a
// child, a cost group or a deposit year only while the plan has room:
// {"children": 7, "cost_groups": 4, "plan_years": 51, "scenarios": 100}.
nlohmann::ordered_json plan_limits_json();

// A JSON text read as a plan's JSON text is, before anything is built from
// it: nested no deeper than kMostPlanDepth + `outer_levels` (the levels of a
// request around a plan), no more than kMostPlanValues values, every key once
// in its object. Throws PlanLimitError, RepeatedKeyError, or PlanFileError
// (with the place) for a text that is not JSON.
nlohmann::ordered_json json_within_limits(std::string_view json_text, int outer_levels = 0);

// Throws PlanLimitError when a TOML text nests deeper than kMostPlanDepth
// or holds more than kMostPlanValues values.
void check_toml_size(std::string_view toml_text);

// The refusals of a text nested deeper than kMostPlanDepth and of one with
// more than kMostPlanValues values, at the path and place where found.
[[noreturn]] void refuse_depth(const std::string& path, SourcePlace place);
[[noreturn]] void refuse_values(const std::string& path, SourcePlace place);

// Where byte `at` (from 0) of the text stands, counting the lines up to it.
SourcePlace place_at(std::string_view text, std::size_t at);

// The refusal of a list longer than `most` entries at `path`.
[[noreturn]] void refuse_long_list(const std::string& path, SourcePlace place, const std::string& limit,
                                   std::size_t most, const std::string& what);

}  // namespace planfile

}  // namespace zor
