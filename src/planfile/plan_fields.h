#pragma once

// The fields of the plan document, table by table: each key, how its value
// is written, where it is kept and what it means (the comment the writer
// puts above it). The reader and the writers of both text forms walk these
// lists, so a field is described once.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "planfile/plan_document.h"

namespace zor::planfile {

enum class FieldKind {
  whole,       // a whole number
  age,         // a whole number from 0 to kMaxAge
  number,      // a number, whole or with a point
  percent,     // a number of percent ("5 %" as text too)
  money,       // a number of dollars ("$25,850" as text too)
  text,        // text (bytes), of exactly `exact_bytes` when that is set
  choice,      // one character
  yes_no,      // one character, or true ("Y") / false ("N")
  start_year,  // a whole number (written as its digits) or text
  date,        // a date YYYY-MM-DD, as a TOML date or as text
  mix,         // an account's mix: a table of stocks, bonds and cash in percent
  word,        // text that is one of `words`
  utf8,        // text kept as UTF-8 (it never reaches the record files)
};

template <class Record>
using Member =
    std::variant<int Record::*, double Record::*, std::string Record::*, char Record::*, std::optional<int> Record::*,
                 std::optional<double> Record::*, std::optional<std::string> Record::*, std::optional<char> Record::*,
                 std::optional<CalendarDate> Record::*, std::optional<PlanMix> Record::*>;

template <class Record>
struct Field {
  const char* key;
  FieldKind kind;
  Member<Record> member;
  const char* comment;
  std::size_t exact_bytes = 0;
  // word: the words it takes; whole: the range it takes (when not both 0).
  std::span<const char* const> words{};
  int lowest = 0;
  int highest = 0;
};

const std::vector<Field<PlanSettings>>& settings_fields();
const std::vector<Field<FamilyDefaults>>& family_fields();
const std::vector<Field<PlanDocumentChild>>& child_fields();
const std::vector<Field<PlanCostGroup>>& cost_group_fields();
// [risk] without its glide path keys, and the glide path keys (of [risk]
// and of [children.risk]).
const std::vector<Field<PlanRiskSettings>>& risk_fields();
const std::vector<Field<PlanGlidePath>>& glide_fields();
// The keys of a mix table.
inline constexpr const char* kMixKeys[] = {"stocks", "bonds", "cash"};
const std::vector<Field<PlanClient>>& client_fields();
// [family.finances].
const std::vector<Field<PlanFinances>>& finances_fields();
// A scenario's values ([[scenarios]] and [[scenarios.children]]), and the
// keys only a scenario's child has besides `child` and its cost groups.
const std::vector<Field<ScenarioValues>>& scenario_value_fields();
const std::vector<Field<ScenarioChild>>& scenario_child_fields();
const std::vector<Field<ScenarioCostGroup>>& scenario_cost_group_fields();

// The keys of a child that are not in child_fields(): lists.
inline constexpr const char* kDepositsKey = "annual_deposits";
inline constexpr const char* kCostGroupsKey = "cost_groups";
// A cost group's cost of one school year (never below 0).
inline constexpr std::string_view kPresentCostKey = "present_cost";
// The top-level tables.
inline constexpr const char* kSettingsKey = "settings";
inline constexpr const char* kFamilyKey = "family";
inline constexpr const char* kChildrenKey = "children";
// [risk] at the top, and a child's [children.risk].
inline constexpr const char* kRiskKey = "risk";
inline constexpr const char* kClientKey = "client";
inline constexpr const char* kScenariosKey = "scenarios";
// [family.finances], a table inside [family].
inline constexpr const char* kFinancesKey = "finances";
// A scenario's name, and how a scenario's child table names its child.
inline constexpr const char* kScenarioNameKey = "name";
inline constexpr const char* kScenarioChildKey = "child";

// The tables of a plan, for messages about a key in the wrong one.
enum class TableKind {
  top, settings, family, child, cost_group, risk, child_risk, client, scenario, scenario_child, scenario_cost_group,
  scenario_risk, scenario_child_risk, finances
};

// Whether the table has this key.
bool has_key(TableKind table, std::string_view key);
// Every key of the table, in the order the writer writes them.
std::vector<std::string> keys_of(TableKind table);
// How a message names the table: "the [family] table", "a [[children]] table".
const char* table_label(TableKind table);

// A path's parts: "children[2]" + ".name".
std::string child_path(std::size_t index_from_0);
std::string item_path(const std::string& list, std::size_t index_from_0);

// Text bytes (code page 437) as UTF-8, and back (nothing when a character
// is not in the code page, with the character's U+ code in `bad`).
std::string utf8_of_bytes(std::string_view bytes);
std::optional<std::string> bytes_of_utf8(std::string_view utf8, std::string* bad);

}  // namespace zor::planfile
