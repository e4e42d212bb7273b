// Writing the plan document: commented TOML and JSON. The TOML layout and
// comments are ours (toml++ writes no comments); strings go through
// toml++'s own quoting and escaping.

#include <toml++/toml.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <type_traits>

#include "planfile/plan_document.h"
#include "planfile/plan_fields.h"

namespace zor {

namespace {

using namespace planfile;

// A number as the shortest decimal text that reads back as the same double;
// whole values as TOML integers.
bool is_whole(double v) {
  // Below 2^53 each whole double converts to int64 exactly. NaN fails the first test and infinity
  // the second. Negative zero is kept out because an integer would drop its sign.
  return v == std::trunc(v) && std::fabs(v) < 9007199254740992.0 && !(v == 0 && std::signbit(v));
}

// 12000.0 gives "12000", 6.5 gives "6.5" and -0.0 gives "-0.0", so reading the text back restores
// the same double, sign included.
std::string number_text(double v) {
  // The shortest form of a double takes at most 24 characters and an int64 at most 20, so to_chars
  // always has room here.
  char buffer[64];
  if (is_whole(v)) {
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::int64_t>(v));
    return std::string(buffer, r.ptr);
  }
  // Without a format argument, to_chars picks the shortest text that reads back exactly, in fixed
  // or exponent form.
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
  std::string text(buffer, r.ptr);
  // A whole value of 2^53 or more, and negative zero, can come out as bare digits. The ".0" keeps
  // TOML from reading them as integers.
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

// Passing this one flag replaces the formatter's default flags: characters outside ASCII stay
// readable, and literal and multi-line strings are off, so the result is one double-quoted line.
std::string utf8_string_text(const std::string& utf8) {
  std::ostringstream out;
  out << toml::toml_formatter{toml::value<std::string>{utf8}, toml::format_flags::allow_unicode_strings};
  return out.str();
}

// For the fields that hold one byte per character: the bytes must become UTF-8 before quoting,
// since TOML text is UTF-8.
std::string string_text(const std::string& bytes) { return utf8_string_text(utf8_of_bytes(bytes)); }

// A school start year that is a plain four-digit year is written as a
// number (it reads back as the same text); any other text in quotes.
bool is_plain_year(const std::string& text) {
  // A leading zero is refused because TOML allows none in an integer and the number would lose it:
  // "2034" passes, while "0987", "34" and "2034 " are written in quotes.
  if (text.size() != 4 || text[0] < '1' || text[0] > '9') return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}


// Strips std::optional from a member's type, so that one visitor serves both a double and an
// optional<double> member. This general case leaves other types as they are.
template <class T>
struct Unwrapped {
  using type = T;
};
template <class T>
struct Unwrapped<std::optional<T>> {
  using type = T;
};

// The TOML text of a field's value; nothing when it is left out.
template <class Record>
std::optional<std::string> value_text(const Field<Record>& field, const Record& record) {
  // The field holds a pointer to member in a variant, and the lambda is compiled once for each
  // member type it can hold. The return type is spelled out because the branches return different
  // types.
  return std::visit(
      [&](auto member) -> std::optional<std::string> {
        using Stored = std::remove_cvref_t<decltype(record.*member)>;
        using T = typename Unwrapped<Stored>::type;
        // Points into the record whether or not the member is optional, so the branches below need
        // to know only the bare type T.
        const T* value = nullptr;
        if constexpr (std::is_same_v<Stored, T>) {
          value = &(record.*member);
        } else {
          // An empty optional is the only way a field counts as left out. A member that is not
          // optional always gives a text, even when it is 0.
          if (!(record.*member)) return std::nullopt;
          value = &*(record.*member);
        }
        if constexpr (std::is_same_v<T, int>) {
          return std::to_string(*value);
        } else if constexpr (std::is_same_v<T, PlanMix>) {
          // All three shares are written, zeros too: a mix of 60 and 40 gives { stocks = 60, bonds
          // = 40, cash = 0 }.
          return "{ stocks = " + number_text(value->stocks) + ", bonds = " + number_text(value->bonds) +
                 ", cash = " + number_text(value->cash) + " }";
        } else if constexpr (std::is_same_v<T, double>) {
          return number_text(*value);
        } else if constexpr (std::is_same_v<T, char>) {
          return string_text(std::string(1, *value));
        } else if constexpr (std::is_same_v<T, CalendarDate>) {
          return iso_date_text(*value);
        } else {
          // What remains is text. The kind decides its form: a plain year goes unquoted, a UTF-8
          // field is quoted as it stands, and the rest is converted from bytes first. Sending a
          // UTF-8 field through that conversion would encode it twice.
          if (field.kind == FieldKind::start_year && is_plain_year(*value)) return *value;
          if (field.kind == FieldKind::utf8) return utf8_string_text(*value);
          return string_text(*value);
        }
      },
      field.member);
}

// Puts the lead before each line of the comment. An empty comment writes nothing, and a newline at
// the very end adds no blank comment line.
void write_comment(std::string& out, std::string_view comment, const char* lead = "# ") {
  while (!comment.empty()) {
    const auto end = comment.find('\n');
    out += lead;
    out += comment.substr(0, end);
    out += '\n';
    if (end == std::string_view::npos) break;
    comment.remove_prefix(end + 1);
  }
}

// What a commented-out line shows for a field left out at the first child.
struct LeftOut {
  const char* key;
  // Must already be TOML text, since it is written after the equals sign without quoting or
  // escaping.
  std::string shown;
};

// The fields of a record, one "key = value" line each. With comments, each
// field has its comment above it and a blank line after it, and a field
// left out is shown commented out when `left_out` has a line for it.
template <class Record>
void write_fields(std::string& out, const std::vector<Field<Record>>& fields, const Record& record, bool with_comments,
                  const std::vector<std::string>& skip = {}, const std::vector<LeftOut>& left_out = {}) {
  // Lines come out in the order of the field table, so reordering that table reorders the plan
  // file.
  for (const auto& field : fields) {
    if (std::find(skip.begin(), skip.end(), field.key) != skip.end()) continue;
    const std::optional<std::string> value = value_text(field, record);
    const LeftOut* shown = nullptr;
    for (const LeftOut& l : left_out) {
      // The string_view makes this compare the text of the keys, not two pointers.
      if (field.key == std::string_view(l.key)) shown = &l;
    }
    // A left-out field survives only with comments on and a line in left_out. From here on, either
    // value or shown is set, which the choice between them below relies on.
    if (!value && !(with_comments && shown)) continue;
    if (with_comments) write_comment(out, field.comment);
    if (!value) out += "# ";
    out += field.key;
    out += " = ";
    out += value ? *value : shown->shown;
    out += with_comments ? "\n\n" : "\n";
  }
}

// Writes the deposit list, which does not go through write_fields. It is a key of the child's own
// table, so the caller must write it before opening a table below the child.
void write_deposits(std::string& out, const std::vector<double>& deposits, bool with_comments) {
  if (with_comments) {
    write_comment(out,
                  "Scheduled parental deposits, dollars, for plan years 1, 2, 3 ... (plan year 1\n"
                  "is the current calendar year); at most 51, a missing year deposits nothing.");
  }
  out += kDepositsKey;
  // An empty list is still written as [], so the key shows where deposits go.
  if (deposits.empty()) {
    out += " = []\n\n";
    return;
  }
  out += " = [";
  for (std::size_t j = 0; j < deposits.size(); ++j) {
    // Starts a new line before items 0, 10, 20 and so on: 12 deposits take one line of ten and one
    // of two. TOML allows the comma after the last item.
    out += j % 10 == 0 ? "\n  " : " ";
    out += number_text(deposits[j]);
    out += ',';
  }
  out += "\n]\n\n";
}

// A negative zero counts as in use, so a group holding one is not dropped and its sign is kept.
bool is_unused(const PlanCostGroup& g) {
  return g.present_cost == 0 && !std::signbit(g.present_cost) && g.gifts_grants == 0 && !std::signbit(g.gifts_grants) &&
         g.student_earnings == 0 && !std::signbit(g.student_earnings) && g.years == 0;
}

// The cost groups up to the last one in use, at least one.
std::size_t groups_to_write(const PlanDocumentChild& child) {
  // Only unused groups at the end are dropped, because a group's position is its number. With
  // groups 1 and 3 in use the result is 3, and group 2 is written with its zeros. With none in use
  // it is 1.
  std::size_t n = child.cost_groups.size();
  while (n > 1 && is_unused(child.cost_groups[n - 1])) --n;
  return n;
}

// Every key of the child but `kept`.
std::vector<std::string> keys_except(std::string_view kept) {
  // Serves as a skip list: it lets write_fields write a single field, with its comment, ahead of
  // the others.
  std::vector<std::string> out;
  for (const auto& field : child_fields()) {
    if (field.key != kept) out.emplace_back(field.key);
  }
  return out;
}

// The text for a commented-out rate: the family's own value when it has one, else the example. A
// family rate of 4.5 shows as 4.5 at the first child.
std::string family_or(const std::optional<double>& family, const char* example) {
  return family ? number_text(*family) : example;
}

// The [[scenarios]] tables: each scenario's name and values, its
// [scenarios.risk] table, then its children's tables (each with its cost
// groups and its [scenarios.children.risk] table).
void write_scenarios(std::string& out, const std::vector<PlanScenario>& scenarios) {
  if (scenarios.empty()) return;
  out +=
      "# What-if scenarios: each one is the plan with the values below written in\n"
      "# (in memory; the record files keep the plan). `zorplan compare` puts them side\n"
      "# by side. A [[scenarios]] table's values are for every child; a\n"
      "# [[scenarios.children]] table names one child (child = 2, or its name).\n";
  // The note on risk tables is written only when at least one scenario, or one child in a
  // scenario, sets a risk value.
  const bool any_risk = std::any_of(scenarios.begin(), scenarios.end(), [](const PlanScenario& s) {
    return s.risk != PlanRiskSettings{} || std::any_of(s.children.begin(), s.children.end(), [](const ScenarioChild& c) {
             return c.risk != PlanGlidePath{};
           });
  });
  if (any_risk) {
    out +=
        "# A [scenarios.risk] table sets what differs from [risk] when the risk\n"
        "# simulation runs the scenario (`zorplan risk --scenario NAME`); a\n"
        "# [scenarios.children.risk] table, what differs from a child's own glide path.\n";
  }
  out += "\n";
  for (const PlanScenario& scenario : scenarios) {
    // In TOML a key belongs to the table header above it, so the scenario's name and values must
    // come before any of its sub-tables. Each sub-table attaches to the latest [[scenarios]]
    // entry.
    out += "[[scenarios]]\n";
    out += std::string(kScenarioNameKey) + " = " + utf8_string_text(scenario.name) + "\n";
    write_fields(out, scenario_value_fields(), scenario.values, false);
    if (scenario.risk != PlanRiskSettings{}) {
      out += "\n[scenarios.risk]\n";
      write_fields(out, risk_fields(), scenario.risk, false);
      // The glide path is a struct of its own in memory, but its keys stand directly in the risk
      // table, so no header separates the two calls.
      write_fields(out, glide_fields(), scenario.risk.glide, false);
    }
    for (const ScenarioChild& child : scenario.children) {
      out += "\n[[scenarios.children]]\n";
      // The number wins when a child has both. The name is in bytes, as a child's name is, so it
      // goes through string_text, unlike the scenario's UTF-8 name.
      out += std::string(kScenarioChildKey) + " = " +
             (child.number ? std::to_string(*child.number) : string_text(child.name.value_or(""))) + "\n";
      write_fields(out, scenario_child_fields(), child, false);
      write_fields(out, scenario_value_fields(), child.values, false);
      for (const ScenarioCostGroup& group : child.cost_groups) {
        // Attaches to the latest [[scenarios.children]] entry, so the child's own keys must all be
        // written by now.
        out += "\n[[scenarios.children.cost_groups]]\n";
        write_fields(out, scenario_cost_group_fields(), group, false);
      }
      if (child.risk != PlanGlidePath{}) {
        out += "\n[scenarios.children.risk]\n";
        write_fields(out, glide_fields(), child.risk, false);
      }
    }
    out += "\n";
  }
}

}  // namespace

std::string write_plan_document(const PlanDocument& document) {
  std::string out;
  out +=
      "# A family's plan for the education funding report. `zorplan check` looks it\n"
      "# over, `zorplan write` turns it into zor.mst, children.zor and funding.zor,\n"
      "# and `zorrep` prints the report.\n"
      "#\n"
      "# Amounts are dollars; rates are percent a year (6.5 means 6.5 %). Numbers are\n"
      "# written without thousands separators (12000 or 12_000, not 12,000), text in\n"
      "# double quotes. A field left out takes the [family] value, or else the value\n"
      "# a new plan has. Text fields hold bytes, one per character: code page 437\n"
      "# characters, and control bytes as \\u00XX escapes (\"\\u001B\" is the escape\n"
      "# byte).\n\n";

  // A table whose fields are all left out equals a default one and is not written; the risk tables
  // follow the same rule.
  if (document.client != PlanClient{}) {
    out += "# Whom the plan is for and who prepared it (the client report's cover).\n";
    out += "[client]\n";
    write_fields(out, client_fields(), document.client, false);
    out += "\n";
  }

  out += "# Defaults for every child: a child takes these unless it sets its own.\n";
  out += "[family]\n\n";
  const FamilyDefaults& family = document.family;
  // These fields are shown commented out with the given value when the family sets none. Other
  // left-out family fields do not appear.
  write_fields(out, family_fields(), family, true, {},
               {{"inflation_rate", "5"},
                {"student_growth_rate", "6"},
                {"parental_growth_rate", "6"},
                {"school_start_age", std::to_string(kDefaultSchoolStartAge)}});
  // Must follow the keys of [family]: a family key written after this header would land in the
  // finances table.
  if (document.finances) {
    out += "# What the aid estimate is worked from: the figures of the last tax year.\n";
    out += "[family.finances]\n\n";
    write_fields(out, finances_fields(), *document.finances, true);
  }

  // The fields are explained once, at the first child and its first cost
  // group; the other children have the same fields.
  out += "# One [[children]] table per child, in report order (at most 7).\n\n";
  for (std::size_t c = 0; c < document.children.size(); ++c) {
    const PlanDocumentChild& child = document.children[c];
    const bool first = c == 0;
    out += "[[children]]\n";
    if (first) out += '\n';
    // Used only at the first child, where comments are on. It shows the family's rate where there
    // is one.
    std::vector<LeftOut> left_out = {
        {"inflation_rate", family_or(family.inflation_rate, "5")},
        {"student_growth_rate", family_or(family.student_growth_rate, "6")},
        {"parental_growth_rate", family_or(family.parental_growth_rate, "6")},
    };
    const auto& fields = child_fields();
    // The name goes first by itself, so that the school start can follow it whatever else the
    // field table holds.
    write_fields(out, fields, child, first, keys_except("name"));
    // When school starts: the one way the child gives (the one resolving
    // takes), explained by the comment of the year.
    const Field<PlanDocumentChild>* start = nullptr;
    // Takes the first of the three keys, in field table order, that has a value, so at most one
    // start line is written.
    for (const auto& field : fields) {
      const std::string_view key = field.key;
      if (!start && (key == "school_start_year" || key == "age" || key == "birth_date") && value_text(field, child)) {
        start = &field;
      }
    }
    // Taken by position: the second entry of child_fields() must stay the field whose comment
    // explains the school start.
    if (first) write_comment(out, fields[1].comment);
    if (start) {
      out += std::string(start->key) + " = " + *value_text(*start, child) + (first ? "\n\n" : "\n");
    } else if (first) {
      out += "# school_start_year = 2034\n\n";
    }
    // The skipped keys are handled above. Writing one again would repeat a key within a table,
    // which TOML rejects.
    write_fields(out, fields, child, first, {"name", "school_start_year", "age", "birth_date"}, left_out);
    if (!first) out += '\n';
    // Must come before the cost groups, or the deposit key would belong to the last
    // [[children.cost_groups]] entry.
    write_deposits(out, child.annual_deposits, first);
    if (first) {
      out +=
          "# The cost groups, up to 4, in order: each one a run of consecutive school\n"
          "# years that share the same amounts. The first group's gifts/grants also count\n"
          "# as the gifts/grants before school.\n";
    }
    const std::size_t groups = groups_to_write(child);
    for (std::size_t k = 0; k < groups; ++k) {
      out += "[[children.cost_groups]]\n";
      if (first && k == 0) out += '\n';
      // Comments are on only for the first group of the first child. Other groups get no blank
      // line from write_fields, so one is added below.
      write_fields(out, cost_group_fields(), child.cost_groups[k], first && k == 0);
      if (!(first && k == 0)) out += '\n';
    }
    if (child.risk != PlanGlidePath{}) {
      out += "# This child's glide path for `zorplan risk` (see [risk]).\n[children.risk]\n";
      write_fields(out, glide_fields(), child.risk, false);
      out += '\n';
    }
  }

  if (document.risk != PlanRiskSettings{}) {
    out +=
        "# How `zorplan risk` runs the plan over market paths: uncertain returns and\n"
        "# cost inflation. A child's own [children.risk] table may set its glide path.\n"
        "[risk]\n\n";
    // No left_out list is passed here, so a risk setting without a value leaves no trace, not even
    // a commented-out line.
    write_fields(out, risk_fields(), document.risk, true);
    write_fields(out, glide_fields(), document.risk.glide, true);
  }

  write_scenarios(out, document.scenarios);

  out +=
      "# ---------------------------------------------------------------------------\n"
      "# Printer and screen settings. These rarely need changing.\n\n"
      "[settings]\n\n";
  // Fall/Spring stands in [family] when the family gives it.
  write_fields(out, settings_fields(), document.settings, true,
               family.fall_spring ? std::vector<std::string>{"fall_spring"} : std::vector<std::string>{});
  while (out.size() >= 2 && out.ends_with("\n\n")) out.pop_back();
  // Blank lines at the end have been cut by now, so the text ends with a single newline.
  return out;
}

// ---------------------------------------------------------------------------

namespace {

using Json = nlohmann::ordered_json;

// Whole amounts become JSON integers, 12000 and not 12000.0, by the same test as in the TOML text.
// Negative zero stays a double.
Json number_json(double v) { return is_whole(v) ? Json(static_cast<std::int64_t>(v)) : Json(v); }

// The JSON counterpart of write_fields, adding keys to an object the caller made. Several calls
// can fill one object, as the risk settings and their glide path do.
template <class Record>
void put_fields(Json& object, const std::vector<Field<Record>>& fields, const Record& record,
                const std::vector<std::string>& skip = {}) {
  for (const auto& field : fields) {
    if (std::find(skip.begin(), skip.end(), field.key) != skip.end()) continue;
    std::visit(
        [&](auto member) {
          using Stored = std::remove_cvref_t<decltype(record.*member)>;
          using T = typename Unwrapped<Stored>::type;
          const T* value = nullptr;
          if constexpr (std::is_same_v<Stored, T>) {
            value = &(record.*member);
          } else {
            // Leaves only the lambda: the key stays out of the object and the loop goes on to the
            // next field.
            if (!(record.*member)) return;
            value = &*(record.*member);
          }
          if constexpr (std::is_same_v<T, int>) {
            object[field.key] = *value;
          } else if constexpr (std::is_same_v<T, PlanMix>) {
            object[field.key] = Json{{kMixKeys[0], number_json(value->stocks)},
                                     {kMixKeys[1], number_json(value->bonds)},
                                     {kMixKeys[2], number_json(value->cash)}};
          } else if constexpr (std::is_same_v<T, double>) {
            if (is_whole(*value)) {
              object[field.key] = static_cast<std::int64_t>(*value);
            } else {
              object[field.key] = *value;
            }
          } else if constexpr (std::is_same_v<T, char>) {
            // JSON strings must be UTF-8, and dump throws on bytes that are not, so byte fields
            // are converted before they are stored.
            object[field.key] = utf8_of_bytes(std::string(1, *value));
          } else if constexpr (std::is_same_v<T, CalendarDate>) {
            object[field.key] = iso_date_text(*value);
          } else {
            if (field.kind == FieldKind::start_year && is_plain_year(*value)) {
              // stoi cannot fail here, since is_plain_year has let through exactly four digits.
              object[field.key] = std::stoi(*value);
            } else if (field.kind == FieldKind::utf8) {
              object[field.key] = *value;
            } else {
              object[field.key] = utf8_of_bytes(*value);
            }
          }
        },
        field.member);
  }
}

// A risk table: the plan's or a scenario's settings with their glide path.
Json risk_json(const PlanRiskSettings& risk) {
  // Made as an object from the start, because a default Json is null and would be written as null
  // if no field were set.
  Json out = Json::object();
  put_fields(out, risk_fields(), risk);
  put_fields(out, glide_fields(), risk.glide);
  return out;
}

// A child's risk table: its glide path.
Json glide_json(const PlanGlidePath& glide) {
  Json out = Json::object();
  put_fields(out, glide_fields(), glide);
  return out;
}

}  // namespace

// Builds the tree from the same field tables as the TOML writer, so a field added to a table
// appears in both. The ordered Json type keeps keys in the order they are added.
std::string write_plan_document_json(const PlanDocument& document) {
  Json root = Json::object();
  if (document.client != PlanClient{}) {
    Json client = Json::object();
    put_fields(client, client_fields(), document.client);
    root[kClientKey] = client;
  }
  Json family = Json::object();
  put_fields(family, family_fields(), document.family);
  if (document.finances) {
    Json finances = Json::object();
    put_fields(finances, finances_fields(), *document.finances);
    // The finances go inside the family object, matching [family.finances]. They must be added
    // before the family is copied into the root.
    family[kFinancesKey] = finances;
  }
  root[kFamilyKey] = family;
  Json children = Json::array();
  for (const PlanDocumentChild& child : document.children) {
    Json c = Json::object();
    put_fields(c, child_fields(), child);
    Json deposits = Json::array();
    for (double d : child.annual_deposits) deposits.push_back(number_json(d));
    // Written even when empty, as in the TOML text, so each child carries a deposit list.
    c[kDepositsKey] = deposits;
    Json groups = Json::array();
    // The same cut as in the TOML text: unused groups at the end are dropped, at least one group
    // stays, and gaps between used groups are kept.
    for (std::size_t k = 0; k < groups_to_write(child); ++k) {
      Json g = Json::object();
      put_fields(g, cost_group_fields(), child.cost_groups[k]);
      groups.push_back(g);
    }
    c[kCostGroupsKey] = groups;
    if (child.risk != PlanGlidePath{}) c[kRiskKey] = glide_json(child.risk);
    children.push_back(c);
  }
  root[kChildrenKey] = children;
  if (document.risk != PlanRiskSettings{}) root[kRiskKey] = risk_json(document.risk);
  if (!document.scenarios.empty()) {
    Json scenarios = Json::array();
    for (const PlanScenario& scenario : document.scenarios) {
      Json s = Json::object();
      // Stored as it stands because it is UTF-8 already, while a child's name below is converted
      // from bytes.
      s[kScenarioNameKey] = scenario.name;
      put_fields(s, scenario_value_fields(), scenario.values);
      if (scenario.risk != PlanRiskSettings{}) s[kRiskKey] = risk_json(scenario.risk);
      if (!scenario.children.empty()) {
        Json scenario_children = Json::array();
        for (const ScenarioChild& child : scenario.children) {
          Json c = Json::object();
          c[kScenarioChildKey] = child.number ? Json(*child.number) : Json(utf8_of_bytes(child.name.value_or("")));
          put_fields(c, scenario_child_fields(), child);
          put_fields(c, scenario_value_fields(), child.values);
          // Lists within a scenario are written only when they have entries, unlike a plan child's
          // deposits and cost groups.
          if (!child.cost_groups.empty()) {
            Json groups = Json::array();
            for (const ScenarioCostGroup& group : child.cost_groups) {
              Json g = Json::object();
              put_fields(g, scenario_cost_group_fields(), group);
              groups.push_back(g);
            }
            c[kCostGroupsKey] = groups;
          }
          if (child.risk != PlanGlidePath{}) c[kRiskKey] = glide_json(child.risk);
          scenario_children.push_back(c);
        }
        s[kChildrenKey] = scenario_children;
      }
      scenarios.push_back(s);
    }
    root[kScenariosKey] = scenarios;
  }
  Json settings = Json::object();
  // When the family gives Fall/Spring, the settings copy is left out, so the two places cannot
  // disagree on reading.
  put_fields(settings, settings_fields(), document.settings,
             document.family.fall_spring ? std::vector<std::string>{"fall_spring"} : std::vector<std::string>{});
  root[kSettingsKey] = settings;
  // Indents by two spaces. dump throws if any string in the tree is not valid UTF-8.
  return root.dump(2) + "\n";
}

}  // namespace zor
