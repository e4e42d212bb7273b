#pragma once

// The plan document: a family's plan as a person writes it, in TOML (the
// plan file) or in JSON with the same keys (the workbench). It differs from
// zor::Plan, which is what the three record files hold: a child may give
// its age or birth date instead of a school start year, and a [family]
// table holds defaults that every child takes unless it sets its own.
// resolve_plan turns a document and a date into the zor::Plan that the
// encoder writes.
//
// Field paths name a value in messages: "settings.copies",
// "family.inflation_rate", "children[2].name",
// "children[2].cost_groups[1].years", "children[1].annual_deposits[3]".
// Every list is counted from 1, as the plan file counts its children, cost
// groups and plan years: children[1] is the first [[children]] table.
//
// Text fields hold bytes, one per character: code page 437 characters, and
// control bytes as \u00XX escapes ("\u001B" is the escape byte).

#include <array>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/calendar_date.h"
#include "input/plan.h"

namespace zor {

// The age at which school starts for a child given by age or birth date,
// when neither the child nor the family sets school_start_age.
inline constexpr int kDefaultSchoolStartAge = 18;
// The range of an age and of a school start age.
inline constexpr int kMaxAge = 120;

// Where a key stands in the TOML text (from 1; 0 when unknown, as in JSON).
struct SourcePlace {
  int line = 0;
  int column = 0;
};

// A plan text that cannot be read: the field path (empty for a syntax
// error), the line and column where known, and the reason. what() gives
// "line L, column C: LABEL (PATH): REASON", leaving out what is unknown;
// LABEL is the workbench form's name of the field, for the fields it shows.
class PlanFileError : public std::runtime_error {
 public:
  PlanFileError(std::string path, SourcePlace place, std::string reason);

  const std::string& path() const { return path_; }
  int line() const { return place_.line; }
  int column() const { return place_.column; }
  const std::string& reason() const { return reason_; }
  // The child of the path (children[N] gives N), 0 for none.
  int child() const;

 private:
  std::string path_;
  SourcePlace place_;
  std::string reason_;
};

// The [family] table: defaults that a child takes unless it sets its own.
// Fall/Spring is one setting for the whole report (it is stored once, in
// zor.mst): family.fall_spring is where a plan gives it; settings.fall_spring,
// the older place, is still read. A plan that gives both with different
// values is refused.
struct FamilyDefaults {
  std::optional<double> inflation_rate;        // percent a year
  std::optional<double> student_growth_rate;   // percent a year
  std::optional<double> parental_growth_rate;  // percent a year
  std::optional<char> fall_spring;
  std::optional<int> school_start_age;  // for children given by age or birth date
  // The first and last calendar year of saving (both included), for every
  // child that sets none: see PlanDocumentChild.
  std::optional<int> saving_from;
  std::optional<int> saving_to;
};

// The mix of an account for the risk simulation, in percent of stocks,
// bonds and cash (each 0 to 100, together 100; a share left out is 0).
struct PlanMix {
  double stocks = 0;
  double bonds = 0;
  double cash = 0;

  bool operator==(const PlanMix&) const = default;
};

// A child's glide path for the risk simulation: each account's mix is
// `start_mix` until `glide_years` before school, then moves evenly to
// `final_mix`, which it reaches in the first school year. The student
// account's own keys, when left out, take the parental account's. A value
// left out comes from the [risk] table, else from the default glide path.
struct PlanGlidePath {
  std::optional<PlanMix> start_mix;
  std::optional<PlanMix> final_mix;
  std::optional<int> glide_years;
  std::optional<PlanMix> student_start_mix;
  std::optional<PlanMix> student_final_mix;
  std::optional<int> student_glide_years;

  bool operator==(const PlanGlidePath&) const = default;
};

// The [risk] table: how `zorplan risk` (and the workbench) runs the plan
// over market paths. Every value is optional, so that a scenario's own risk
// settings can give only what differs (overlaid).
struct PlanRiskSettings {
  std::optional<std::string> mode;             // "lognormal" or "historical"
  std::optional<std::string> mean;             // "plan" or "capital_markets"
  std::optional<std::string> capital_markets;  // "outlook" or "history"
  std::optional<int> block_years;              // historical mode
  std::optional<double> cost_inflation_volatility;  // percent a year
  std::optional<int> paths;
  std::optional<int> seed;
  std::optional<double> target_chance;         // percent, e.g. 90
  PlanGlidePath glide;                         // for every child that sets none

  bool operator==(const PlanRiskSettings&) const = default;
};

// The risk settings of `over` where it gives them, else those of `base`
// (glide path keys one by one): a scenario's risk settings over the plan's.
PlanRiskSettings overlaid(const PlanRiskSettings& base, const PlanRiskSettings& over);
// The same for a child's glide path over the [risk] table's.
PlanGlidePath overlaid(const PlanGlidePath& base, const PlanGlidePath& over);

// The words the text fields of [risk] take.
inline constexpr const char* kRiskModes[] = {"lognormal", "historical"};
inline constexpr const char* kRiskMeans[] = {"plan", "capital_markets"};
inline constexpr const char* kRiskCapitalMarkets[] = {"outlook", "history"};

// One [[children]] table. A value left out (nullopt) takes the family
// default, then the value a new plan has.
struct PlanDocumentChild {
  std::string name;
  // When school starts: at most one of these three. school_start_year is
  // the record's text (a whole number is written as its digits).
  std::optional<std::string> school_start_year;
  std::optional<int> age;  // whole years on the plan's date
  std::optional<CalendarDate> birth_date;
  std::optional<int> school_start_age;  // only with age or birth_date
  int year_of_school_at_start = 1;
  std::optional<double> inflation_rate;
  double student_starting_balance = 0;
  // What the parental account holds today (an education account saved up
  // before the plan). The record files hold no balance of that account:
  // resolving adds it to the deposit of plan year 1, the current year, which
  // the model credits in that year and grows from the next.
  std::optional<double> parental_starting_balance;
  std::optional<double> student_growth_rate;
  std::optional<double> parental_growth_rate;
  double trust_assets = 0;
  double trust_yield = 0;
  char deposits_to_student = 'N';
  char first_withdrawal_account = 'Y';
  char rollover_choice = 'N';
  std::vector<double> annual_deposits;  // plan years 1, 2, ...
  std::array<PlanCostGroup, 4> cost_groups{};
  // [children.risk]: the child's glide path for the risk simulation.
  PlanGlidePath risk;
  // The first and last calendar year of saving (both included; left out:
  // the [family] value, else no limit). The plan's own deposits of the
  // years before saving_from and after saving_to count as 0 (those of the
  // years in between stay as written; none is moved), and the deposit that
  // closes a shortfall is sought in these years only.
  std::optional<int> saving_from;
  std::optional<int> saving_to;
  // Who owns the student account, for the aid estimate: "student" (a
  // custodial account in the student's name, the student's asset) or
  // "parent" (an education savings account of the parents, their asset).
  // Left out: the student.
  std::optional<std::string> student_account_owner;
  // A named college: the College Scorecard's unit id of the institution
  // (zorplan colleges finds it), whose published costs fill the cost
  // groups; whether the child pays in- or out-of-state tuition and lives on
  // or off campus (left out: in-state, on campus).
  std::optional<std::string> college;
  std::optional<std::string> college_residency;
  std::optional<std::string> college_housing;
};

// The words student_account_owner takes.
inline constexpr const char* kAccountOwners[] = {"student", "parent"};
// The words of a named college's choices.
inline constexpr const char* kCollegeResidencies[] = {"in_state", "out_of_state"};
inline constexpr const char* kCollegeHousings[] = {"on_campus", "off_campus"};

// [family.finances]: what the federal Student Aid Index is worked from, as
// the family knows it today: the figures of the last tax year (the year
// before the plan's current year), which grow by income_growth_percent a
// year. Dollars a year unless said. The parents' assets are those outside
// the plan's accounts (the accounts' own balances come from the model).
struct PlanFinances {
  std::optional<double> parent_earnings;        // the first parent's earnings from work
  std::optional<double> other_parent_earnings;  // the second parent's; left out: one parent
  std::optional<double> adjusted_gross_income;  // the parents' AGI (of the joint return, or the one parent's)
  std::optional<double> income_tax;             // the parents' federal income tax paid
  std::optional<double> untaxed_income;         // untaxed income the form asks for (tax-exempt interest, ...)
  std::optional<double> assets;                 // cash, savings and investments outside the plan's accounts
  std::optional<int> family_size;               // left out: the parents and the plan's children
  std::optional<double> student_earnings;       // each child's own earnings from work
  std::optional<double> income_growth_percent;  // percent a year; left out: 0

  bool operator==(const PlanFinances&) const = default;
};

// [client]: whom the plan is for and who prepared it, for the cover of the
// client report. UTF-8 text (it never reaches the record files).
struct PlanClient {
  std::optional<std::string> family_name;
  std::optional<std::string> planner;
  std::optional<std::string> firm;

  bool operator==(const PlanClient&) const = default;
};

// What a scenario sets: in a [[scenarios]] table for every child, in a
// [[scenarios.children]] table for one. Each value left out leaves the
// plan's as it is. (planning/scenarios.h writes them into the plan.)
struct ScenarioValues {
  std::optional<double> inflation_rate;        // percent a year
  std::optional<double> student_growth_rate;   // percent a year
  std::optional<double> parental_growth_rate;  // percent a year
  std::optional<std::string> preset;           // a school-type preset's name
  std::optional<int> saving_from;              // calendar years
  std::optional<int> saving_to;
  std::optional<double> sum_now;               // an extra deposit in the current year
  std::optional<char> rollover_choice;
  std::optional<std::string> student_account_owner;  // "student" or "parent"

  bool operator==(const ScenarioValues&) const = default;
};

// One cost group's present cost in a scenario (group from 1).
struct ScenarioCostGroup {
  int group = 0;
  std::optional<double> present_cost;

  bool operator==(const ScenarioCostGroup&) const = default;
};

// A [[scenarios.children]] table: the child, by its number in the plan
// (from 1) or by its name as the plan writes it, and what changes for it.
struct ScenarioChild {
  std::optional<int> number;
  std::optional<std::string> name;  // bytes, as a child's name
  ScenarioValues values;
  std::optional<std::string> school_start_year;
  std::vector<ScenarioCostGroup> cost_groups;
  // [scenarios.children.risk]: the child's glide path keys, each over the
  // child's own [children.risk] key.
  PlanGlidePath risk;

  bool operator==(const ScenarioChild&) const = default;
};

// A [[scenarios]] table: a named what-if on the plan. Its values are
// written into the plan in memory (never into the record files): first
// those for every child, then each child's. Its [scenarios.risk] table
// gives the risk simulation's settings that differ from the plan's [risk]
// table, key by key (the same keys).
struct PlanScenario {
  std::string name;  // UTF-8, unique in the plan
  ScenarioValues values;
  std::vector<ScenarioChild> children;
  PlanRiskSettings risk;

  bool operator==(const PlanScenario&) const = default;
};

// A warning found while reading, about a value that the text gives in a
// form a person probably did not mean (e.g. [12,500], which TOML reads as
// the two numbers 12 and 500).
struct ReadingNote {
  std::string path;
  SourcePlace place;
  std::string message;
};

struct PlanDocument {
  FamilyDefaults family;
  std::vector<PlanDocumentChild> children;
  // The printer and screen settings. settings.fall_spring counts only when
  // family.fall_spring is not given.
  PlanSettings settings;
  // [risk]: the risk simulation's settings.
  PlanRiskSettings risk;
  // [client] and the [[scenarios]] tables.
  PlanClient client;
  std::vector<PlanScenario> scenarios;
  // [family.finances]: nothing when the plan gives none (no aid estimate).
  std::optional<PlanFinances> finances;
  // Where every key that was read stands, by field path (TOML only).
  std::map<std::string, SourcePlace> places;
  std::vector<ReadingNote> notes;

  // The place of a field path, {} when unknown.
  SourcePlace place_of(const std::string& path) const;
};

// Reads a plan from TOML text, or from JSON text with the same keys. Both
// go through one field walker: the same fields, defaults, limits and
// messages. A key left out takes its default; an unknown key is an error,
// and a key in the wrong table says where it belongs. Throws PlanFileError.
PlanDocument read_plan_document(std::string_view toml_text);
PlanDocument read_plan_document_json(std::string_view json_text);
// TOML or JSON, by the text's first character that is not white space
// ('{' starts JSON; a TOML text cannot start with it).
PlanDocument read_plan_document_any(std::string_view text);

// The document as commented TOML: what a parent fills in first (family,
// children, their costs and deposits), the printer and screen settings last.
// Every field has its meaning and unit in a comment at the first child;
// fields the document leaves to the family are shown there commented out.
// read_plan_document(write_plan_document(d)) resolves to the same plan.
std::string write_plan_document(const PlanDocument& document);
// The document as JSON (the same keys; fields left out stay out).
std::string write_plan_document_json(const PlanDocument& document);

// The document that gives exactly this plan: every field of every child
// set, Fall/Spring in [family].
PlanDocument document_of(const Plan& plan);

// The plan that the record files get: every child's left-out values taken
// from the family defaults, and an age or birth date turned into a school
// start year: the year in which the child reaches the school start age
// (school_start_age, else the family's, else 18). With age A on `today`,
// that is today.year + school_start_age - A; with a birth date, its year +
// school_start_age. Fall/Spring from the family, else from the settings.
// The deposits of the years outside a child's saving years (its own, else
// the family's) are 0 in the plan.
Plan resolve_plan(const PlanDocument& document, const CalendarDate& today);
// Whether resolving needs the date (a child gives its age, or the plan
// gives saving years).
bool needs_date(const PlanDocument& document);

// The sample plan of `zorplan new` and of a new workspace: a made-up family
// of two children, dated from `today` (the elder starts school next year).
PlanDocument sample_document(const CalendarDate& today);

}  // namespace zor
