#include "planfile/plan_toml.h"

#include <toml++/toml.h>

#include <charconv>
#include <cstdio>
#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <type_traits>
#include <variant>
#include <vector>

#include "textcodes/cp437.h"

namespace zor {

PlanFileError::PlanFileError(int line, int child, std::string field, const std::string& problem)
    : std::runtime_error([&] {
        std::string where;
        if (line > 0) where += "line " + std::to_string(line) + ": ";
        if (child > 0) where += "child " + std::to_string(child) + ": ";
        if (!field.empty()) where += field + ": ";
        return where + problem;
      }()),
      line_(line),
      child_(child),
      field_(std::move(field)) {}

namespace {

// One field of a plan record: its key, what it means (the comment written
// above it) and where it lives. A string member with `exact_bytes` set must
// have exactly that many bytes; a char member is a one-character choice.
template <class Record>
struct Field {
  const char* key;
  const char* comment;
  std::variant<int Record::*, double Record::*, std::string Record::*, char Record::*> member;
  std::size_t exact_bytes = 0;
};

const std::vector<Field<PlanSettings>>& settings_fields() {
  static const std::vector<Field<PlanSettings>> fields = {
      {"border_colour", "Screen border colour, 0 to 15.", &PlanSettings::border_colour},
      {"background_colour", "Screen background colour, 0 to 15.", &PlanSettings::background_colour},
      {"foreground_colour", "Screen text colour, 0 to 31 (16 to 31 blink).", &PlanSettings::foreground_colour},
      {"status_colour", "Text colour of the status line, 0 to 31.", &PlanSettings::status_colour},
      {"fall_spring",
       "Fall/Spring adjustment: \"Y\" pays each school year half in the calendar year it\n"
       "starts and half in the next; \"N\" pays it whole. Any other character counts as \"Y\".",
       &PlanSettings::fall_spring},
      {"print_analysis", "0 prints no analysis at all; any other number prints it.",
       &PlanSettings::print_analysis},
      {"print_background",
       "1 prints the background documents 0.DOC to 39.DOC after the analysis; any\n"
       "other number does not.",
       &PlanSettings::print_background},
      {"closing_string",
       "Exactly 5 bytes sent to the printer as the very last output of the run, e.g.\n"
       "\"\\u0012\" (cancel condensed print) followed by four blanks.",
       &PlanSettings::closing_string, 5},
      {"copies", "Number of copies of the analysis, 1 to 9 (0 counts as 1).", &PlanSettings::copies},
      {"page_numbering",
       "\"Y\" fills every page to 47 lines and prints its number at the foot; any other\n"
       "character ends a page with a form feed only.",
       &PlanSettings::page_numbering},
      {"final_form_feed", "\"E\" or \"B\" sends one more form feed after the last copy; anything else does not.",
       &PlanSettings::final_form_feed},
  };
  return fields;
}

const std::vector<Field<PlanChild>>& child_fields() {
  static const std::vector<Field<PlanChild>> fields = {
      {"name",
       "The child's name, up to 31 characters. The report prints it up to its first\n"
       "blank, in capitals.",
       &PlanChild::name},
      {"school_start_year",
       "Calendar year in which school starts, as text of up to 5 characters. A year\n"
       "before the current one means the child is already in school.",
       &PlanChild::school_start_year},
      {"year_of_school_at_start",
       "Year of school (1 = the first) in the school start year; numbers the Year of\n"
       "School column.",
       &PlanChild::year_of_school_at_start},
      {"student_starting_balance", "Student account balance today, dollars.", &PlanChild::student_starting_balance},
      {"student_growth_rate", "Student account after-tax growth rate, percent a year (6.5 means 6.5 %).",
       &PlanChild::student_growth_rate},
      {"trust_assets", "Trust assets, dollars.", &PlanChild::trust_assets},
      {"trust_yield",
       "Trust after-tax yield, percent a year; the yield on the trust assets goes\n"
       "into the student account every year.",
       &PlanChild::trust_yield},
      {"deposits_to_student",
       "\"Y\" moves the scheduled deposits to the student account; \"N\" keeps them in\n"
       "the parental account.",
       &PlanChild::deposits_to_student},
      {"rollover_choice",
       "\"P\" or \"B\" (\"Y\" counts as \"B\"): this child receives what is left in the\n"
       "previous child's two accounts; any other character: no rollover.",
       &PlanChild::rollover_choice},
      {"parental_growth_rate", "Parental account after-tax growth rate, percent a year; 0 takes the student rate.",
       &PlanChild::parental_growth_rate},
      {"first_withdrawal_account",
       "\"N\" pays the costs first from the student account; any other character first\n"
       "from the parental account.",
       &PlanChild::first_withdrawal_account},
      {"inflation_rate", "Educational cost inflation, percent a year.", &PlanChild::inflation_rate},
  };
  return fields;
}

const std::vector<Field<PlanCostGroup>>& cost_group_fields() {
  static const std::vector<Field<PlanCostGroup>> fields = {
      {"present_cost", "Cost of one school year of this group in today's dollars.", &PlanCostGroup::present_cost},
      {"gifts_grants", "Gifts and grants for one school year of this group, dollars.", &PlanCostGroup::gifts_grants},
      {"student_earnings", "The student's earnings in one school year of this group, dollars.",
       &PlanCostGroup::student_earnings},
      {"years", "Number of school years in this group (0 for an unused group).", &PlanCostGroup::years},
  };
  return fields;
}

constexpr const char* kDepositsKey = "annual_deposits";
constexpr const char* kCostGroupsKey = "cost_groups";

// ---------------------------------------------------------------------------
// Reading

int line_of(const toml::node& node) { return static_cast<int>(node.source().begin.line); }

std::string type_name(const toml::node& node) {
  switch (node.type()) {
    case toml::node_type::table: return "a table";
    case toml::node_type::array: return "an array";
    case toml::node_type::string: return "a string";
    case toml::node_type::integer: return "a whole number";
    case toml::node_type::floating_point: return "a number with a point";
    case toml::node_type::boolean: return "true or false";
    default: return "a date or time";
  }
}

// Where a value is, for messages.
struct Place {
  int child = 0;
  std::string field;
};

[[noreturn]] void fail(const toml::node& node, const Place& place, const std::string& problem) {
  throw PlanFileError(line_of(node), place.child, place.field, problem);
}

double read_number(const toml::node& node, const Place& place) {
  if (auto i = node.as_integer()) return static_cast<double>(i->get());
  if (auto f = node.as_floating_point()) {
    if (!std::isfinite(f->get())) fail(node, place, "expected a finite number");
    return f->get();
  }
  fail(node, place, "expected a number, found " + type_name(node));
}

int read_whole(const toml::node& node, const Place& place) {
  auto i = node.as_integer();
  if (!i) fail(node, place, "expected a whole number, found " + type_name(node));
  const std::int64_t v = i->get();
  if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) {
    fail(node, place, "whole number out of range");
  }
  return static_cast<int>(v);
}

// The bytes of a text: one byte per character, through code page 437.
std::string read_bytes(const toml::node& node, const Place& place) {
  auto s = node.as_string();
  if (!s) fail(node, place, "expected a string, found " + type_name(node));
  const auto characters = tools::decode_utf8(s->get());
  if (!characters) fail(node, place, "the text is not UTF-8");
  std::string bytes;
  for (char32_t c : *characters) {
    const auto byte = tools::cp437_byte(c);
    if (!byte) {
      char code[16];
      std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
      fail(node, place, std::string("the character ") + code + " is not one of code page 437");
    }
    bytes += static_cast<char>(*byte);
  }
  return bytes;
}

template <class Record>
void read_field(const Field<Record>& field, const toml::node& node, Record& record, const Place& place) {
  std::visit(
      [&](auto member) {
        using T = std::remove_reference_t<decltype(record.*member)>;
        if constexpr (std::is_same_v<T, int>) {
          record.*member = read_whole(node, place);
        } else if constexpr (std::is_same_v<T, double>) {
          record.*member = read_number(node, place);
        } else if constexpr (std::is_same_v<T, char>) {
          const std::string bytes = read_bytes(node, place);
          if (bytes.size() != 1) fail(node, place, "expected exactly one character");
          record.*member = bytes[0];
        } else {
          std::string bytes = read_bytes(node, place);
          if (field.exact_bytes != 0 && bytes.size() != field.exact_bytes) {
            fail(node, place, "expected exactly " + std::to_string(field.exact_bytes) + " bytes, found " +
                                  std::to_string(bytes.size()));
          }
          record.*member = std::move(bytes);
        }
      },
      field.member);
}

// Reads the table's keys into the record. Keys in `handled` are left to the
// caller; any other unknown key is an error.
template <class Record>
void read_fields(const toml::table& table, const std::vector<Field<Record>>& fields, Record& record, int child,
                 const std::string& prefix, std::initializer_list<std::string_view> handled = {}) {
  for (auto&& [key, node] : table) {
    const Place place{child, prefix + std::string(key.str())};
    bool known = false;
    for (std::string_view h : handled) known = known || key.str() == h;
    if (known) continue;
    for (const auto& field : fields) {
      if (key.str() == field.key) {
        read_field(field, node, record, place);
        known = true;
        break;
      }
    }
    if (!known) fail(node, place, "unknown field");
  }
}

PlanChild read_child(const toml::table& table, int child) {
  PlanChild result;
  read_fields(table, child_fields(), result, child, "", {kDepositsKey, kCostGroupsKey});

  if (const toml::node* node = table.get(kDepositsKey)) {
    const auto* deposits = node->as_array();
    if (!deposits) fail(*node, {child, kDepositsKey}, "expected an array of numbers, found " + type_name(*node));
    for (std::size_t j = 0; j < deposits->size(); ++j) {
      const Place place{child, std::string(kDepositsKey) + "[" + std::to_string(j + 1) + "]"};
      result.annual_deposits.push_back(read_number(*deposits->get(j), place));
    }
  }

  if (const toml::node* node = table.get(kCostGroupsKey)) {
    const auto* groups = node->as_array();
    if (!groups || !groups->is_array_of_tables()) {
      fail(*node, {child, kCostGroupsKey}, "expected [[children.cost_groups]] tables");
    }
    if (groups->size() > result.cost_groups.size()) {
      fail(*groups->get(result.cost_groups.size()), {child, kCostGroupsKey},
           "at most " + std::to_string(result.cost_groups.size()) + " cost groups");
    }
    for (std::size_t k = 0; k < groups->size(); ++k) {
      const std::string prefix = std::string(kCostGroupsKey) + "[" + std::to_string(k + 1) + "].";
      read_fields(*groups->get(k)->as_table(), cost_group_fields(), result.cost_groups[k], child, prefix);
    }
  }
  return result;
}

}  // namespace

Plan read_plan_toml(std::string_view text) {
  toml::table document;
  try {
    document = toml::parse(text);
  } catch (const toml::parse_error& e) {
    throw PlanFileError(static_cast<int>(e.source().begin.line), 0, "",
                        std::string(e.description()) + " (column " + std::to_string(e.source().begin.column) + ")");
  }

  Plan plan;
  for (auto&& [key, node] : document) {
    const Place place{0, std::string(key.str())};
    if (key.str() == "settings") {
      const auto* table = node.as_table();
      if (!table) fail(node, place, "expected a [settings] table");
      read_fields(*table, settings_fields(), plan.settings, 0, "settings.");
    } else if (key.str() == "children") {
      const auto* children = node.as_array();
      if (!children || !children->is_array_of_tables()) fail(node, place, "expected [[children]] tables");
      for (std::size_t c = 0; c < children->size(); ++c) {
        plan.children.push_back(read_child(*children->get(c)->as_table(), static_cast<int>(c + 1)));
      }
    } else {
      fail(node, place, "unknown field");
    }
  }
  return plan;
}

// ---------------------------------------------------------------------------
// Writing. The layout and comments are ours (toml++ writes no comments);
// strings go through toml++'s own quoting and escaping.

namespace {

// A number as the shortest decimal text that reads back as the same double;
// whole values as TOML integers.
std::string number_text(double v) {
  char buffer[64];
  if (v == std::trunc(v) && std::fabs(v) < 9007199254740992.0 && !(v == 0 && std::signbit(v))) {
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::int64_t>(v));
    return std::string(buffer, r.ptr);
  }
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
  std::string text(buffer, r.ptr);
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

std::string string_text(const std::string& bytes) {
  std::string utf8;
  for (char b : bytes) tools::append_utf8(utf8, tools::cp437_character(static_cast<unsigned char>(b)));
  std::ostringstream out;
  out << toml::toml_formatter{toml::value<std::string>{utf8}, toml::format_flags::allow_unicode_strings};
  return out.str();
}

void write_comment(std::string& out, const char* comment) {
  std::string_view rest = comment;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    out += "# ";
    out += rest.substr(0, end);
    out += '\n';
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
}

template <class Record>
void write_fields(std::string& out, const std::vector<Field<Record>>& fields, const Record& record,
                  bool with_comments) {
  for (const auto& field : fields) {
    if (with_comments) write_comment(out, field.comment);
    out += field.key;
    out += " = ";
    std::visit(
        [&](auto member) {
          using T = std::remove_cvref_t<decltype(record.*member)>;
          if constexpr (std::is_same_v<T, int>) {
            out += std::to_string(record.*member);
          } else if constexpr (std::is_same_v<T, double>) {
            out += number_text(record.*member);
          } else if constexpr (std::is_same_v<T, char>) {
            out += string_text(std::string(1, record.*member));
          } else {
            out += string_text(record.*member);
          }
        },
        field.member);
    out += with_comments ? "\n\n" : "\n";
  }
  if (!with_comments) out += '\n';
}

void write_deposits(std::string& out, const std::vector<double>& deposits, bool with_comments) {
  if (with_comments) {
    write_comment(out,
                "Scheduled parental deposits, dollars, for plan years 1, 2, 3 ... (plan year 1\n"
                "is the current calendar year); at most 51, a missing year deposits nothing.");
  }
  out += kDepositsKey;
  if (deposits.empty()) {
    out += " = []\n\n";
    return;
  }
  out += " = [";
  for (std::size_t j = 0; j < deposits.size(); ++j) {
    out += j % 10 == 0 ? "\n  " : " ";
    out += number_text(deposits[j]);
    out += ',';
  }
  out += "\n]\n\n";
}

}  // namespace

std::string write_plan_toml(const Plan& plan) {
  std::string out;
  out +=
      "# A family's plan for the education funding report. `zorplan write` turns it\n"
      "# into zor.mst, children.zor and funding.zor; `zorrep` prints the report.\n"
      "#\n"
      "# Text fields hold bytes, one per character: code page 437 characters, and\n"
      "# control bytes as \\u00XX escapes (\"\\u001B\" is the escape byte).\n"
      "# Amounts are dollars; rates are percent (6.5 means 6.5 %). A field left out\n"
      "# takes the value that a new plan has.\n\n";
  out += "[settings]\n\n";
  write_fields(out, settings_fields(), plan.settings, true);

  // The fields are explained once, at the first child and its first cost
  // group; the other children have the same fields.
  out += "# One [[children]] table per child, in report order (at most 7).\n\n";
  for (std::size_t c = 0; c < plan.children.size(); ++c) {
    const PlanChild& child = plan.children[c];
    const bool first = c == 0;
    out += "[[children]]\n";
    if (first) out += '\n';
    write_fields(out, child_fields(), child, first);
    write_deposits(out, child.annual_deposits, first);
    if (first) {
      out +=
          "# The four cost groups, in order: each one a run of consecutive school years\n"
          "# that share the same amounts. The first group's gifts/grants also count as\n"
          "# the gifts/grants before school.\n";
    }
    for (std::size_t k = 0; k < child.cost_groups.size(); ++k) {
      out += "[[children.cost_groups]]\n";
      if (first && k == 0) out += '\n';
      write_fields(out, cost_group_fields(), child.cost_groups[k], first && k == 0);
    }
  }
  while (out.size() >= 2 && out.ends_with("\n\n")) out.pop_back();
  return out;
}

}  // namespace zor
