/*
 * Turns a plan written as TOML or JSON text into a PlanDocument, and a PlanDocument into a Plan
 * with its defaults filled in. Both text forms become one toml++ tree, which a Walker goes through
 * once, checking values, storing them and noting where keys stand in the text. The first problem
 * ends the reading with a PlanFileError that carries the field's path and place. Checks across
 * several keys run after the tables they concern are read, and use the noted places to tell
 * whether a key was written. resolve_plan then needs today's date to turn ages and saving years
 * into calendar years.
 */
#include "planfile/plan_document.h"

#include <toml++/toml.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <type_traits>
#include <unordered_set>

#include "planfile/field_labels.h"
#include "planfile/plan_fields.h"
#include "planfile/plan_json.h"
#include "planfile/plan_limits.h"
#include "planfile/toml_hints.h"
#include "planfile/typed_number.h"
#include "textcodes/entered_text.h"

namespace zor {

PlanFileError::PlanFileError(std::string path, SourcePlace place, std::string reason)
    : std::runtime_error([&] {
        std::string where;
        // A line of 0 means the place is not known, so the message then starts with the field.
        if (place.line > 0) {
          where += "line " + std::to_string(place.line);
          if (place.column > 0) where += ", column " + std::to_string(place.column);
          where += ": ";
        }
        if (!path.empty()) {
          // A path without a label is shown bare.
          const std::string label = planfile::field_label(path);
          where += label.empty() ? path + ": " : label + " (" + path + "): ";
        }
        return where + reason;
      }()),
      path_(std::move(path)),
      place_(place),
      reason_(std::move(reason)) {}

// Reads the number straight after the opening bracket; atoi stops at the closing one, so
// "children[2].age" gives 2. The prefix has to stand at the start of the path, so a children list
// further inside another table gives 0, as does a path outside the children.
int PlanFileError::child() const {
  const std::string prefix = std::string(planfile::kChildrenKey) + "[";
  if (!path_.starts_with(prefix)) return 0;
  return std::atoi(path_.c_str() + prefix.size());
}

// A path that was not noted gives an empty SourcePlace. The lookup uses find, so asking adds no
// entry; that matters because the presence of an entry is read as "this key was written".
SourcePlace PlanDocument::place_of(const std::string& path) const {
  const auto it = places.find(path);
  return it == places.end() ? SourcePlace{} : it->second;
}

namespace {

using namespace planfile;

// toml++ counts lines and columns from 1, and a node that came from no text has 0 for both.
SourcePlace place_of_region(const toml::source_region& region) {
  return {static_cast<int>(region.begin.line), static_cast<int>(region.begin.column)};
}

// The wording is made to follow "found " in an error message. The default case takes in times and
// dates with a time.
std::string type_name(const toml::node& node) {
  switch (node.type()) {
    case toml::node_type::table: return "a table";
    case toml::node_type::array: return "a list";
    case toml::node_type::string: return "text";
    case toml::node_type::integer: return "a whole number";
    case toml::node_type::floating_point: return "a number with a point";
    case toml::node_type::boolean: return "true or false";
    case toml::node_type::date: return "a date";
    default: return "a date or time";
  }
}

// The number of single-character edits between two keys, for "did you mean".
std::size_t edit_distance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    // Keeps the value up and to the left, which the single row overwrites as it moves on.
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// Why a key is not read in `here`: where it belongs, or the nearest key of
// this table when it is a misspelling.
std::string unknown_key_reason(TableKind here, std::string_view key) {
  std::vector<TableKind> homes;
  const bool scenario_risk = here == TableKind::scenario_risk || here == TableKind::scenario_child_risk;
  // A scenario's risk tables: a key of the scenario's own tables belongs
  // there first.
  if (scenario_risk) {
    for (TableKind table : {TableKind::scenario, TableKind::scenario_child, TableKind::scenario_risk,
                            TableKind::scenario_child_risk}) {
      if (table != here && has_key(table, key)) homes.push_back(table);
    }
  }
  // Reached with homes filled only for a scenario's risk table whose key was found among the
  // scenario tables; then the plan's own tables are not mentioned.
  if (homes.empty()) {
    for (TableKind table : {TableKind::family, TableKind::child, TableKind::cost_group, TableKind::risk,
                            TableKind::child_risk, TableKind::settings, TableKind::top}) {
      if (table != here && has_key(table, key)) homes.push_back(table);
    }
  }
  // In a scenario, the risk keys' places are the scenario's risk tables.
  if (scenario_risk || here == TableKind::scenario || here == TableKind::scenario_child ||
      here == TableKind::scenario_cost_group) {
    for (TableKind& table : homes) {
      if (table == TableKind::risk) table = TableKind::scenario_risk;
      if (table == TableKind::child_risk) table = TableKind::scenario_child_risk;
    }
    // The renaming above can turn a home into the very table the key was found in, and the message
    // must not send the reader back there.
    std::erase(homes, here);
  }
  const auto listed = [&](TableKind t) { return std::find(homes.begin(), homes.end(), t) != homes.end(); };
  // Fall/Spring's place is [family]; the settings still read it.
  if (listed(TableKind::family) && listed(TableKind::settings)) {
    homes.erase(std::find(homes.begin(), homes.end(), TableKind::settings));
  }
  // A key that only a scenario or the client table has.
  if (homes.empty()) {
    for (TableKind table : {TableKind::client, TableKind::scenario, TableKind::scenario_child,
                            TableKind::scenario_cost_group}) {
      if (table != here && has_key(table, key)) homes.push_back(table);
    }
    if (here == TableKind::scenario || here == TableKind::scenario_child || here == TableKind::scenario_cost_group ||
        scenario_risk) {
      homes.clear();  // a scenario's own tables: the nearest key of this one
    }
  }
  if (homes.empty()) {
    std::string nearest;
    // Starting at 3 lets through at most two edits. The strict comparison below keeps the first of
    // several equally near keys.
    std::size_t best = 3;
    for (const std::string& k : keys_of(here)) {
      const std::size_t d = edit_distance(key, k);
      // The halving drops the fraction and keeps short keys from matching almost anything: a key
      // of 6 letters allows two edits, one of 4 letters allows one, and one of 3 letters allows
      // none, so "aeg" does not suggest "age".
      if (d < best && d < k.size() / 2) {
        best = d;
        nearest = k;
      }
    }
    return nearest.empty() ? "unknown field" : "unknown field; did you mean " + nearest + "?";
  }
  std::string reason = "unknown field here; it belongs in ";
  if (listed(TableKind::family) && listed(TableKind::child)) {
    reason += std::string(table_label(TableKind::family)) + " (for every child) or in " +
              table_label(TableKind::child) + " (for one child)";
  } else if (listed(TableKind::risk) && listed(TableKind::child_risk)) {
    reason += std::string(table_label(TableKind::risk)) + " (for every child) or in " +
              table_label(TableKind::child_risk) + " (for one child)";
  } else if (listed(TableKind::scenario_risk) && listed(TableKind::scenario_child_risk)) {
    reason += std::string(table_label(TableKind::scenario_risk)) + " (for every child) or in " +
              table_label(TableKind::scenario_child_risk) + " (for one child)";
  } else {
    for (std::size_t i = 0; i < homes.size(); ++i) {
      if (i > 0) reason += " or in ";
      reason += table_label(homes[i]);
    }
  }
  // A child's key written above the first [[children]] line lands in the top table, so the message
  // also says how a child begins.
  if (here == TableKind::top && homes == std::vector<TableKind>{TableKind::child}) {
    reason += "; each child starts with a [[children]] line";
  }
  // In TOML a key belongs to the last table header above it. A child's key written below a
  // [[children.cost_groups]] line therefore ends up in that group, and has to move above it.
  if (here == TableKind::cost_group && listed(TableKind::child)) {
    reason += ", above the child's first [[children.cost_groups]] line";
  }
  return reason;
}

// One key of a table with its place. The node pointer leads into the parsed tree, so an entry must
// not outlive that tree.
struct Entry {
  std::string key;
  SourcePlace key_place;
  const toml::node* node;
};

// A table's keys in the order they stand in the text (in key order when
// the text gives no places, as a JSON text).
std::vector<Entry> entries_of(const toml::table& table) {
  std::vector<Entry> entries;
  for (auto&& [key, node] : table) {
    entries.push_back({std::string(key.str()), place_of_region(key.source()), &node});
  }
  // A toml++ table is iterated in key order, so without the sort the first error reported would be
  // the first by alphabet and not the first in the text. The sort is stable so that keys which all
  // have place 0 keep their key order.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return std::pair(a.key_place.line, a.key_place.column) < std::pair(b.key_place.line, b.key_place.column);
  });
  return entries;
}

// Pads with a zero, so month 3 becomes "03", as the date form YYYY-MM-DD needs.
std::string two_digits(int v) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", v);
  return text;
}

// The type a field holds, without its optional.
template <class T>
struct Unwrapped {
  using type = T;
};
// Lets read_value treat an optional<double> and a plain double in the same branch; storing the
// value then sets the optional.
template <class T>
struct Unwrapped<std::optional<T>> {
  using type = T;
};

// The shortest decimal text of a double that reads back as it.
std::string shown_number(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, static_cast<std::size_t>(result.ptr - buffer));
}

// Reads one parsed tree into one document. Each method gets a node and the path that names it,
// such as a table's prefix plus the key, and reports trouble by throwing through fail. A failed
// read leaves the document partly filled. The object keeps a reference to the document and views
// into the source text, so both must outlive it.
class Walker {
 public:
  Walker(PlanDocument& document, std::string_view source) : document_(document) {
    // The text's lines, for the look at how a list's values are written.
    std::size_t start = 0;
    // Line n of the text ends up at index n - 1. A text that ends in a newline gives one more,
    // empty line, and an empty source gives a single empty line, so lines_ has at least one
    // element.
    while (start <= source.size()) {
      const std::size_t end = source.find('\n', start);
      lines_.push_back(source.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
      if (end == std::string_view::npos) break;
      start = end + 1;
    }
  }

  // Sends each top-level key to the reader of its table, in the order of the text. A key with the
  // right name but the wrong shape, such as family = 3, is refused here, before its reader gets a
  // null table.
  void read_top(const toml::table& root) {
    for (const Entry& e : entries_of(root)) {
      remember(e.key, e.key_place);
      if (e.key == kFamilyKey) {
        const auto* table = e.node->as_table();
        if (!table) fail(*e.node, e.key, "expected a [family] table, found " + type_name(*e.node));
        read_family(*table);
      } else if (e.key == kChildrenKey) {
        read_children(*e.node);
      } else if (e.key == kRiskKey) {
        const auto* table = e.node->as_table();
        if (!table) fail(*e.node, e.key, "expected a [risk] table, found " + type_name(*e.node));
        read_risk(*table, document_.risk, TableKind::risk, std::string(kRiskKey) + ".");
      } else if (e.key == kClientKey) {
        const auto* table = e.node->as_table();
        if (!table) fail(*e.node, e.key, "expected a [client] table, found " + type_name(*e.node));
        read_fields(*table, client_fields(), document_.client, TableKind::client, std::string(kClientKey) + ".");
      } else if (e.key == kScenariosKey) {
        read_scenarios(*e.node);
      } else if (e.key == kSettingsKey) {
        const auto* table = e.node->as_table();
        if (!table) fail(*e.node, e.key, "expected a [settings] table, found " + type_name(*e.node));
        read_fields(*table, settings_fields(), document_.settings, TableKind::settings,
                    std::string(kSettingsKey) + ".");
      } else {
        fail(e.key_place, e.key, unknown_key_reason(TableKind::top, e.key));
      }
    }
    // Waits until the loop is done, because [family] and [settings] may come in either order.
    check_fall_spring();
  }

 private:
  // Being noreturn, this lets value readers such as number end in a call to it without a return
  // statement.
  [[noreturn]] void fail(SourcePlace place, const std::string& path, const std::string& reason) {
    throw PlanFileError(path, place, reason);
  }
  [[noreturn]] void fail(const toml::node& node, const std::string& path, const std::string& reason) {
    fail(place_of_region(node.source()), path, reason);
  }
  // The entry also records that the key was written. Fields that are not optional hold a value
  // either way, so for them this is how a later check can tell a given value from an initial one.
  void remember(const std::string& path, SourcePlace place) { document_.places[path] = place; }

  // A number value, or a text as people type numbers ("5 %", "$25,850").
  double number(const toml::node& node, const std::string& path, NumberUnit unit) {
    if (auto i = node.as_integer()) return static_cast<double>(i->get());
    if (auto f = node.as_floating_point()) {
      // TOML has inf and nan as number values, and either would spread through every sum it
      // enters.
      if (!std::isfinite(f->get())) fail(node, path, "expected a finite number");
      return f->get();
    }
    if (auto s = node.as_string()) {
      const TypedNumber typed = read_typed_number(s->get(), unit);
      if (!typed.value) fail(node, path, typed.reason);
      return *typed.value;
    }
    fail(node, path, "expected a number, found " + type_name(node));
  }

  // Takes a TOML integer or a text holding a whole number. A value with a point is refused even
  // when it is whole, so 5.0 gives "found a number with a point".
  int whole(const toml::node& node, const std::string& path) {
    std::int64_t v = 0;
    if (auto i = node.as_integer()) {
      v = i->get();
    } else if (auto s = node.as_string()) {
      const TypedNumber typed = read_typed_whole(s->get());
      if (!typed.value) fail(node, path, typed.reason);
      // The typed value is a double, and turning one beyond the range of int64 into an integer is
      // undefined, so the size is tested before the cast. The negated form refuses NaN as well.
      if (!(std::fabs(*typed.value) <= 9e18)) fail(node, path, "whole number out of range");
      v = static_cast<std::int64_t>(*typed.value);
    } else {
      fail(node, path, "expected a whole number, found " + type_name(node));
    }
    // The value still has to fit an int; 3000000000 passes the 64-bit steps and stops here.
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) {
      fail(node, path, "whole number out of range");
    }
    return static_cast<int>(v);
  }

  // A cost below 0 is a typing mistake (the record files would take it).
  void check_cost(const toml::node& node, const std::string& path, std::string_view key, double value) {
    // Called for every double field but acts on the present cost alone; other amounts may be
    // negative here. A cost of exactly 0 passes.
    if (key == kPresentCostKey && value < 0) {
      fail(node, path, "a cost cannot be below 0, found " + shown_number(value));
    }
  }

  // Both ends of the range are accepted.
  int age(const toml::node& node, const std::string& path) {
    const int v = whole(node, path);
    if (v < 0 || v > kMaxAge) fail(node, path, "expected an age from 0 to " + std::to_string(kMaxAge));
    return v;
  }

  // Changes the text into code page 437, the form the rest of the record keeps it in. An
  // exact_bytes of 0 means any length; otherwise the length is counted after the change, so an "é"
  // is one byte although it takes two in UTF-8.
  std::string text(const toml::node& node, const std::string& path, std::size_t exact_bytes) {
    auto s = node.as_string();
    if (!s) fail(node, path, "expected text in double quotes, found " + type_name(node));
    // Receives either the words "not UTF-8" or the character that has no place in the code page,
    // and so decides which of the two messages is given.
    std::string bad;
    std::optional<std::string> bytes = bytes_of_utf8(s->get(), &bad);
    if (!bytes) {
      fail(node, path,
           bad == "not UTF-8" ? "the text is not UTF-8" : "the character " + bad + " is not one of code page 437");
    }
    if (exact_bytes != 0 && bytes->size() != exact_bytes) {
      fail(node, path,
           "expected exactly " + std::to_string(exact_bytes) + " bytes, found " + std::to_string(bytes->size()));
    }
    return *bytes;
  }

  // Text kept as it is written (toml++ and the JSON reader give UTF-8),
  // without control characters: a name or title is one line of print, and a
  // NUL byte would end it early on a page.
  std::string utf8_text(const toml::node& node, const std::string& path) {
    auto s = node.as_string();
    if (!s) fail(node, path, "expected text in double quotes, found " + type_name(node));
    for (const char c : s->get()) {
      // char may be signed, and then the bytes of a character beyond ASCII would be negative and
      // count as below 32. As unsigned they are 128 or more and pass. A tab is 9 and is refused.
      const auto code = static_cast<unsigned char>(c);
      if (code < 32 || code == 127) fail(node, path, "the text holds the control character " + control_code(code));
    }
    return s->get();
  }

  // Gives a control character a form that can be printed in a message: 127 becomes "U+007F".
  static std::string control_code(unsigned char code) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(code));
    return text;
  }

  // For a yes/no field, true becomes 'Y' and false 'N'. For other fields a boolean falls through
  // to text and is refused there. The one character is counted in code page bytes, so "é" is
  // accepted as one.
  char choice(const toml::node& node, const std::string& path, bool yes_no) {
    if (yes_no) {
      if (auto b = node.as_boolean()) return b->get() ? 'Y' : 'N';
    }
    const std::string bytes = text(node, path, 0);
    if (bytes.size() != 1) fail(node, path, "expected exactly one character");
    return bytes[0];
  }

  // The year is kept as text, so the number 2031 and the text "2031" give the same result.
  std::string start_year(const toml::node& node, const std::string& path) {
    if (auto i = node.as_integer()) return std::to_string(i->get());
    if (node.is_string()) return text(node, path, 0);
    fail(node, path, "expected a year (a whole number such as 2031) or text, found " + type_name(node));
  }

  // A TOML date and a text both become YYYY-MM-DD and go through the same parse_date, so one rule
  // decides which dates exist. A TOML value that also has a time is not a date node and is
  // refused.
  CalendarDate date(const toml::node& node, const std::string& path) {
    std::string written;
    if (auto d = node.as_date()) {
      const toml::date v = d->get();
      written = std::to_string(v.year) + "-" + two_digits(v.month) + "-" + two_digits(v.day);
      // to_string gives no leading zeros, so year 987 is filled up to "0987" to keep four digits.
      if (v.year < 1000) written = std::string(4 - std::to_string(v.year).size(), '0') + written;
    } else if (node.is_string()) {
      written = text(node, path, 0);
    } else {
      fail(node, path, "expected a date YYYY-MM-DD, found " + type_name(node));
    }
    const std::optional<CalendarDate> parsed = parse_date(written);
    // The written text may be in code page 437 by now, so it is changed back to UTF-8 for the
    // message.
    if (!parsed) fail(node, path, "expected an existing date YYYY-MM-DD, not \"" + utf8_of_bytes(written) + "\"");
    return *parsed;
  }

  // An account's mix: a table of stocks, bonds and cash in percent, each
  // 0 to 100, together 100.
  PlanMix mix(const toml::node& node, const std::string& path) {
    const auto* table = node.as_table();
    if (!table) {
      fail(node, path, "expected a mix such as { stocks = 60, bonds = 30, cash = 10 }, found " + type_name(node));
    }
    PlanMix mix;
    for (const Entry& e : entries_of(*table)) {
      const std::string key_path = path + "." + e.key;
      // Points at the member the key names, so the reading and the range check are written once. A
      // share that is not written keeps its initial value and still counts in the total.
      double* share = e.key == kMixKeys[0] ? &mix.stocks : e.key == kMixKeys[1] ? &mix.bonds
                                                       : e.key == kMixKeys[2] ? &mix.cash
                                                                               : nullptr;
      if (!share) fail(e.key_place, key_path, "unknown field; a mix has stocks, bonds and cash, in percent");
      *share = number(*e.node, key_path, NumberUnit::percent);
      // Written as a negated range so that NaN would fail it too.
      if (!(*share >= 0 && *share <= 100)) fail(*e.node, key_path, "expected a share from 0 to 100 percent");
    }
    const double total = mix.stocks + mix.bonds + mix.cash;
    // Decimal shares such as 33.3, 33.3 and 33.4 need not add up to exactly 100 in binary, so a
    // tiny difference is allowed.
    if (!(std::fabs(total - 100) <= 1e-9)) {
      char text[64];
      std::snprintf(text, sizeof text, "%.10g", total);
      fail(node, path, std::string("the shares of stocks, bonds and cash add up to ") + text + ", not 100");
    }
    return mix;
  }

  // Returns on the first exact match, with upper and lower case distinct. The list for the message
  // grows along the way and is complete just when nothing matched; three words read as "a", "b" or
  // "c".
  std::string word(const toml::node& node, const std::string& path, std::span<const char* const> words) {
    const std::string given = text(node, path, 0);
    std::string listed;
    for (std::size_t i = 0; i < words.size(); ++i) {
      if (given == words[i]) return given;
      listed += (i == 0 ? "\"" : i + 1 == words.size() ? " or \"" : ", \"") + std::string(words[i]) + "\"";
    }
    fail(node, path, "expected " + listed + ", not \"" + utf8_of_bytes(given) + "\"");
  }

  // The field's member pointer settles the type at compile time, and the field's kind then picks
  // between readers that yield that type, such as age or whole for an int. A new member type in
  // the variant needs a branch here, as what is left over is treated as text.
  template <class Record>
  void read_value(const Field<Record>& field, const toml::node& node, Record& record, const std::string& path) {
    std::visit(
        [&](auto member) {
          using Stored = std::remove_cvref_t<decltype(record.*member)>;
          using T = typename Unwrapped<Stored>::type;
          T value{};
          if constexpr (std::is_same_v<T, int>) {
            value = field.kind == FieldKind::age ? age(node, path) : whole(node, path);
            // Limits of 0 and 0 mean the field has none of its own.
            if (field.lowest != 0 || field.highest != 0) {
              if (value < field.lowest || value > field.highest) {
                fail(node, path,
                     "expected a whole number from " + std::to_string(field.lowest) + " to " +
                         std::to_string(field.highest));
              }
            }
          } else if constexpr (std::is_same_v<T, PlanMix>) {
            value = mix(node, path);
          } else if constexpr (std::is_same_v<T, double>) {
            const NumberUnit unit = field.kind == FieldKind::money     ? NumberUnit::money
                                    : field.kind == FieldKind::percent ? NumberUnit::percent
                                                                       : NumberUnit::plain;
            value = number(node, path, unit);
            check_cost(node, path, field.key, value);
          } else if constexpr (std::is_same_v<T, char>) {
            value = choice(node, path, field.kind == FieldKind::yes_no);
          } else if constexpr (std::is_same_v<T, CalendarDate>) {
            value = date(node, path);
          } else if (field.kind == FieldKind::word) {
            value = word(node, path, field.words);
          } else if (field.kind == FieldKind::utf8) {
            value = utf8_text(node, path);
          } else {
            value = field.kind == FieldKind::start_year ? start_year(node, path) : text(node, path, field.exact_bytes);
          }
          // Stored last, so a value that fails a check is not put in the record. An optional
          // member becomes set even when the value is 0, which keeps a written 0 apart from a
          // missing key.
          record.*member = std::move(value);
        },
        field.member);
  }

  // Reads one key of a table into the record; false when the table has no
  // such field.
  template <class Record>
  bool read_key(const Entry& e, const std::vector<Field<Record>>& fields, Record& record, const std::string& path) {
    for (const auto& field : fields) {
      if (e.key == field.key) {
        remember(path, e.key_place);
        read_value(field, *e.node, record, path);
        return true;
      }
    }
    return false;
  }

  // For tables that hold nothing but plain fields: the first key not in the list ends the reading.
  // The kind serves the message alone.
  template <class Record>
  void read_fields(const toml::table& table, const std::vector<Field<Record>>& fields, Record& record, TableKind kind,
                   const std::string& prefix) {
    for (const Entry& e : entries_of(table)) {
      const std::string path = prefix + e.key;
      if (!read_key(e, fields, record, path)) fail(e.key_place, path, unknown_key_reason(kind, e.key));
    }
  }

  // [family]: its defaults, and its [family.finances] table.
  void read_family(const toml::table& table) {
    const std::string prefix = std::string(kFamilyKey) + ".";
    for (const Entry& e : entries_of(table)) {
      const std::string path = prefix + e.key;
      if (e.key == kFinancesKey) {
        remember(path, e.key_place);
        const auto* finances = e.node->as_table();
        if (!finances) fail(*e.node, path, "expected a [family.finances] table, found " + type_name(*e.node));
        // The finances are created before their keys are read, so an empty [family.finances] table
        // still counts as given.
        read_fields(*finances, finances_fields(), document_.finances.emplace(), TableKind::finances, path + ".");
        check_finances(*document_.finances, path + ".");
      } else if (!read_key(e, family_fields(), document_.family, path)) {
        fail(e.key_place, path, unknown_key_reason(TableKind::family, e.key));
      }
    }
  }

  // The finances' amounts: none below 0 but the AGI (a loss can make it
  // negative); the growth above -100 % a year.
  void check_finances(const PlanFinances& f, const std::string& prefix) {
    const std::pair<const char*, const std::optional<double>*> amounts[] = {
        {"parent_earnings", &f.parent_earnings}, {"other_parent_earnings", &f.other_parent_earnings},
        {"income_tax", &f.income_tax},           {"untaxed_income", &f.untaxed_income},
        {"assets", &f.assets},                   {"student_earnings", &f.student_earnings},
    };
    for (const auto& [key, value] : amounts) {
      if (*value && **value < 0) fail(document_.place_of(prefix + key), prefix + key, "expected 0 or more dollars");
    }
    // At -100 percent the yearly factor 1 + growth / 100 would be 0, so -99.9 is accepted and -100
    // is not.
    if (f.income_growth_percent && !(*f.income_growth_percent > -100)) {
      fail(document_.place_of(prefix + "income_growth_percent"), prefix + "income_growth_percent",
           "expected a growth above -100 percent a year");
    }
  }

  // [risk] (and a scenario's [scenarios.risk]): its own keys and the glide
  // path keys for every child.
  void read_risk(const toml::table& table, PlanRiskSettings& risk, TableKind kind, const std::string& prefix) {
    for (const Entry& e : entries_of(table)) {
      const std::string path = prefix + e.key;
      if (!read_key(e, risk_fields(), risk, path) && !read_key(e, glide_fields(), risk.glide, path)) {
        fail(e.key_place, path, unknown_key_reason(kind, e.key));
      }
    }
  }

  void read_children(const toml::node& node) {
    const auto* children = node.as_array();
    // An empty list is let through on its own because is_array_of_tables is false for it. Past
    // this check every element is a table, which the as_table calls below depend on.
    if (!children || (!children->empty() && !children->is_array_of_tables())) {
      fail(node, kChildrenKey,
           "expected [[children]] tables: each child starts with a [[children]] line, with two brackets on "
           "each side");
    }
    // Counted before any child is read. Indexes start at 0, so the element at kMostPlanChildren is
    // the first one too many, and its place is the one reported.
    if (children->size() > kMostPlanChildren) {
      refuse_long_list(child_path(kMostPlanChildren), place_of_region(children->get(kMostPlanChildren)->source()),
                       kChildrenKey, kMostPlanChildren, "children, as many as the record files hold");
    }
    for (std::size_t c = 0; c < children->size(); ++c) {
      // read_child fills the last child of the list, so the new one has to be added first. No
      // child is added while another is being read, which keeps that reference valid.
      document_.children.emplace_back();
      read_child(*children->get(c)->as_table(), c);
    }
  }

  void read_child(const toml::table& table, std::size_t index) {
    PlanDocumentChild& child = document_.children.back();
    const std::string prefix = child_path(index) + ".";
    for (const Entry& e : entries_of(table)) {
      const std::string path = prefix + e.key;
      if (e.key == kDepositsKey) {
        remember(path, e.key_place);
        read_deposits(*e.node, child, path);
      } else if (e.key == kCostGroupsKey) {
        remember(path, e.key_place);
        read_cost_groups(*e.node, child, path);
      } else if (e.key == kRiskKey) {
        remember(path, e.key_place);
        const auto* risk = e.node->as_table();
        if (!risk) fail(*e.node, path, "expected a [children.risk] table, found " + type_name(*e.node));
        read_fields(*risk, glide_fields(), child.risk, TableKind::child_risk, path + ".");
      } else if (!read_key(e, child_fields(), child, path)) {
        fail(e.key_place, path, unknown_key_reason(TableKind::child, e.key));
      }
    }

    // One way of saying when school starts.
    const char* given = nullptr;
    // Goes by what was written and not by the order in the text: with birth_date above age, the
    // error still stands at birth_date and names age as the other one. This has to follow the
    // loop, as the keys may come in any order.
    for (const char* key : {"school_start_year", "age", "birth_date"}) {
      if (!document_.places.count(prefix + key)) continue;
      if (given) {
        fail(
            document_.place_of(prefix + key), prefix + key,
            std::string("give only one of school_start_year, age and birth_date (this child gives ") + given + " too)");
      }
      given = key;
    }
    // The starting age is added to a birth year or to a current age, so without either it would
    // have no effect. One given in [family] is not tested here, since it is a default for several
    // children.
    if (child.school_start_age && !child.age && !child.birth_date) {
      fail(document_.place_of(prefix + "school_start_age"), prefix + "school_start_age",
           "school_start_age counts only with age or birth_date; school_start_year gives the year itself");
    }
  }

  // Reads the amounts, then looks once more at how they were written. The comma in [25,850]
  // separates two values in TOML, though the writer may have meant 25850; that gives a note, and
  // the two deposits stay as read.
  void read_deposits(const toml::node& node, PlanDocumentChild& child, const std::string& path) {
    const auto* deposits = node.as_array();
    if (!deposits) fail(node, path, "expected a list of numbers, e.g. [12000, 12000], found " + type_name(node));
    if (deposits->size() > kMostDeposits) {
      refuse_long_list(item_path(path, kMostDeposits), place_of_region(deposits->get(kMostDeposits)->source()),
                       kDepositsKey, kMostDeposits, "deposits, one for each plan year of the record files");
    }
    for (std::size_t j = 0; j < deposits->size(); ++j) {
      child.annual_deposits.push_back(number(*deposits->get(j), item_path(path, j), NumberUnit::money));
    }
    // Written as j + 1 < size because size - 1 would wrap around for an empty list.
    for (std::size_t j = 0; j + 1 < deposits->size(); ++j) {
      const toml::source_region& a = deposits->get(j)->source();
      const toml::source_region& b = deposits->get(j + 1)->source();
      if (a.end.line != b.begin.line || a.begin.line != a.end.line || a.begin.line == 0 ||
          a.begin.line > lines_.size()) {
        continue;
      }
      const std::string_view line = lines_[a.begin.line - 1];
      if (!ascii_line(a.begin.line)) continue;  // toml++ counts columns in characters
      // Cuts out the columns from "from" up to, but not including, "to". In a line d = [25,850]
      // the first value spans columns 6 to 8, the comma 8 to 9 and the second value 9 to 12.
      // Columns that do not fit the line give an empty piece.
      const auto at = [&](toml::source_index from, toml::source_index to) {
        return from >= 1 && to >= from && to - 1 <= line.size() ? line.substr(from - 1, to - from) : std::string_view();
      };
      const std::string_view first = at(a.begin.column, a.end.column);
      const std::string_view between = at(a.end.column, b.begin.column);
      const std::string_view second = at(b.begin.column, b.end.column);
      if (looks_like_thousands(first, between, second)) {
        const std::string written = std::string(first) + "," + std::string(second);
        document_.notes.push_back({item_path(path, j), place_of_region(a),
                                   "[" + written + "] is read as two deposits, " + std::string(first) + " and " +
                                       std::string(second) + "; for one deposit of " + std::string(first) +
                                       std::string(second) + " write " + std::string(first) + std::string(second) +
                                       " or " + std::string(first) + "_" + std::string(second)});
        // Skips the second half of the pair, so that it is not also taken as the first half of
        // another: [12,500,25,000] gives notes for 12,500 and 25,000 but none for 500,25.
        ++j;
      }
    }
  }

  void read_cost_groups(const toml::node& node, PlanDocumentChild& child, const std::string& path) {
    const auto* groups = node.as_array();
    if (!groups || (!groups->empty() && !groups->is_array_of_tables())) {
      fail(node, path, "expected [[children.cost_groups]] tables, found " + type_name(node));
    }
    if (groups->size() > kMostCostGroups) {
      refuse_long_list(item_path(path, kMostCostGroups), place_of_region(groups->get(kMostCostGroups)->source()),
                       kCostGroupsKey, kMostCostGroups, "cost groups");
    }
    // Each group is read straight into its slot, so the count check above is also what keeps k
    // within the slots. Groups that are not written keep their initial values.
    for (std::size_t k = 0; k < groups->size(); ++k) {
      const std::string group_path = item_path(path, k);
      remember(group_path, place_of_region(groups->get(k)->source()));
      // The prefix ends in a point, so a field's path is the group's path, a point and the key.
      read_fields(*groups->get(k)->as_table(), cost_group_fields(), child.cost_groups[k], TableKind::cost_group,
                  group_path + ".");
    }
  }

  // [[scenarios]]: each a name and what it sets, for every child and in
  // [[scenarios.children]] tables for one child each.
  void read_scenarios(const toml::node& node) {
    const auto* scenarios = node.as_array();
    if (!scenarios || (!scenarios->empty() && !scenarios->is_array_of_tables())) {
      fail(node, kScenariosKey,
           "expected [[scenarios]] tables: each scenario starts with a [[scenarios]] line, with two brackets on "
           "each side");
    }
    if (scenarios->size() > kMostScenarios) {
      refuse_long_list(item_path(kScenariosKey, kMostScenarios),
                       place_of_region(scenarios->get(kMostScenarios)->source()), kScenariosKey, kMostScenarios,
                       "scenarios");
    }
    for (std::size_t s = 0; s < scenarios->size(); ++s) {
      const toml::table& table = *scenarios->get(s)->as_table();
      const std::string path = item_path(kScenariosKey, s);
      remember(path, place_of_region(table.source()));
      PlanScenario scenario;
      bool named = false;
      for (const Entry& e : entries_of(table)) {
        const std::string key_path = path + "." + e.key;
        if (e.key == kScenarioNameKey) {
          remember(key_path, e.key_place);
          scenario.name = utf8_text(*e.node, key_path);
          // A name of blanks alone counts as empty, as it would show nothing in print.
          if (scenario.name.find_first_not_of(" \t") == std::string::npos) {
            fail(*e.node, key_path, "a scenario's name cannot be empty");
          }
          // insert reports false when the name is already there. The set belongs to the Walker, so
          // the comparison covers the whole document; names that differ in case or in spaces are
          // different.
          if (!scenario_names_.insert(scenario.name).second) {
            fail(*e.node, key_path, "two scenarios are named \"" + scenario.name + "\"");
          }
          named = true;
        } else if (e.key == kChildrenKey) {
          remember(key_path, e.key_place);
          read_scenario_children(*e.node, scenario, key_path);
        } else if (e.key == kRiskKey) {
          remember(key_path, e.key_place);
          const auto* risk = e.node->as_table();
          if (!risk) fail(*e.node, key_path, "expected a [scenarios.risk] table, found " + type_name(*e.node));
          read_risk(*risk, scenario.risk, TableKind::scenario_risk, key_path + ".");
        } else if (!read_key(e, scenario_value_fields(), scenario.values, key_path)) {
          fail(e.key_place, key_path, unknown_key_reason(TableKind::scenario, e.key));
        }
      }
      // There is no key to point at, so the error stands at the scenario's table.
      if (!named) fail(place_of_region(table.source()), path, "a scenario needs a name (name = \"...\")");
      document_.scenarios.push_back(std::move(scenario));
    }
  }

  // Follows the pattern of the plan's own children, but a table here says which child it is about,
  // so its position in the list does not matter.
  void read_scenario_children(const toml::node& node, PlanScenario& scenario, const std::string& path) {
    const auto* children = node.as_array();
    if (!children || (!children->empty() && !children->is_array_of_tables())) {
      fail(node, path, "expected [[scenarios.children]] tables, found " + type_name(node));
    }
    if (children->size() > kMostPlanChildren) {
      refuse_long_list(item_path(path, kMostPlanChildren), place_of_region(children->get(kMostPlanChildren)->source()),
                       kChildrenKey, kMostPlanChildren, "children, as many as the record files hold");
    }
    for (std::size_t c = 0; c < children->size(); ++c) {
      const toml::table& table = *children->get(c)->as_table();
      // Hides the function child_path, which names the plan's own children; these paths lie under
      // the scenario.
      const std::string child_path = item_path(path, c);
      remember(child_path, place_of_region(table.source()));
      ScenarioChild child;
      for (const Entry& e : entries_of(table)) {
        const std::string key_path = child_path + "." + e.key;
        if (e.key == kScenarioChildKey) {
          remember(key_path, e.key_place);
          // The type of the value decides how the child is named: child = 2 is a number in the
          // plan, child = "2" is a name.
          if (e.node->is_integer()) {
            child.number = whole(*e.node, key_path);
          } else if (e.node->is_string()) {
            child.name = text(*e.node, key_path, 0);
          } else {
            fail(*e.node, key_path,
                 "expected the child's number in the plan (1 for the first) or its name in quotes, found " +
                     type_name(*e.node));
          }
        } else if (e.key == kCostGroupsKey) {
          remember(key_path, e.key_place);
          const auto* groups = e.node->as_array();
          if (!groups || (!groups->empty() && !groups->is_array_of_tables())) {
            fail(*e.node, key_path, "expected [[scenarios.children.cost_groups]] tables, found " + type_name(*e.node));
          }
          if (groups->size() > kMostCostGroups) {
            refuse_long_list(item_path(key_path, kMostCostGroups),
                             place_of_region(groups->get(kMostCostGroups)->source()), kCostGroupsKey, kMostCostGroups,
                             "cost groups");
          }
          for (std::size_t k = 0; k < groups->size(); ++k) {
            const std::string group_path = item_path(key_path, k);
            remember(group_path, place_of_region(groups->get(k)->source()));
            // Read in its place in the list (GCC's bounds warning sees every
            // member kind of the fields as possible on a small local).
            ScenarioCostGroup& group = child.cost_groups.emplace_back();
            read_fields(*groups->get(k)->as_table(), scenario_cost_group_fields(), group,
                        TableKind::scenario_cost_group, group_path + ".");
            // The group number is looked for among the noted places, since the record's value
            // alone does not show whether it was written. Without a number there is no telling
            // which group of the child is meant.
            if (!document_.places.count(group_path + ".group")) {
              fail(place_of_region(groups->get(k)->source()), group_path,
                   "a scenario's cost group needs its number (group = 1 for the first)");
            }
          }
        } else if (e.key == kRiskKey) {
          remember(key_path, e.key_place);
          const auto* risk = e.node->as_table();
          if (!risk) fail(*e.node, key_path, "expected a [scenarios.children.risk] table, found " + type_name(*e.node));
          read_fields(*risk, glide_fields(), child.risk, TableKind::scenario_child_risk, key_path + ".");
        } else if (!read_key(e, scenario_child_fields(), child, key_path) &&
                   !read_key(e, scenario_value_fields(), child.values, key_path)) {
          fail(e.key_place, key_path, unknown_key_reason(TableKind::scenario_child, e.key));
        }
      }
      if (!child.number && !child.name) {
        fail(place_of_region(table.source()), child_path,
             "a scenario's child table needs the child: child = 2 (its number in the plan) or child = \"Name\"");
      }
      scenario.children.push_back(std::move(child));
    }
  }

  void check_fall_spring() {
    const std::string in_settings = std::string(kSettingsKey) + ".fall_spring";
    const std::string in_family = std::string(kFamilyKey) + ".fall_spring";
    // The setting holds a character even when it was not written, so its presence is taken from
    // the noted places; otherwise a value given in [family] could clash with a mere default. The
    // same value in both tables is accepted.
    if (document_.family.fall_spring && document_.places.count(in_settings) &&
        *document_.family.fall_spring != document_.settings.fall_spring) {
      fail(document_.place_of(in_settings), in_settings,
           "Fall/Spring is \"" + utf8_of_bytes(std::string(1, *document_.family.fall_spring)) +
               "\" in [family] and \"" + utf8_of_bytes(std::string(1, document_.settings.fall_spring)) +
               "\" here; give it once, in [family]");
    }
  }

  // Whether line n (from 1) is all ASCII, worked out once a line (a list of
  // deposits on one line asks once for each value).
  bool ascii_line(std::size_t n) {
    if (ascii_lines_.empty()) {
      ascii_lines_.reserve(lines_.size());
      for (std::string_view line : lines_) {
        ascii_lines_.push_back(
            std::none_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) >= 128; }));
      }
    }
    return ascii_lines_[n - 1];
  }

  PlanDocument& document_;
  // Views and not copies: the text handed to the constructor owns the characters.
  std::vector<std::string_view> lines_;
  std::vector<bool> ascii_lines_;
  std::unordered_set<std::string> scenario_names_;
};

// Works on the raw text, because a syntax error leaves no tree and no Walker. Lines count from 1,
// and a line past the end gives an empty result. The '\r' of a Windows line ending is cut off so
// that it does not count as part of the line.
std::string_view line_of_text(std::string_view text, std::size_t line) {
  std::size_t start = 0;
  for (std::size_t n = 1; n < line; ++n) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) return {};
    start = end + 1;
  }
  const std::size_t end = text.find('\n', start);
  std::string_view found = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
  if (found.ends_with('\r')) found.remove_suffix(1);
  return found;
}

// Where both text forms meet. The document is returned after the whole tree has passed; on an
// error the exception leaves and the partly filled document is dropped.
PlanDocument read_tree(const toml::table& root, std::string_view source) {
  PlanDocument document;
  Walker(document, source).read_top(root);
  return document;
}

}  // namespace

namespace {

// A value that is not set in over leaves the base as it is, so an overlay can replace a value but
// cannot take one away.
template <class T>
void take_over(std::optional<T>& value, const std::optional<T>& over) {
  if (over) value = over;
}

}  // namespace

// Merges field by field: when over sets just glide_years, the mixes of the base stay. Each field
// needs its own line here, and one without it would keep the base's value whatever over says.
PlanGlidePath overlaid(const PlanGlidePath& base, const PlanGlidePath& over) {
  PlanGlidePath out = base;
  take_over(out.start_mix, over.start_mix);
  take_over(out.final_mix, over.final_mix);
  take_over(out.glide_years, over.glide_years);
  take_over(out.student_start_mix, over.student_start_mix);
  take_over(out.student_final_mix, over.student_final_mix);
  take_over(out.student_glide_years, over.student_glide_years);
  return out;
}

PlanRiskSettings overlaid(const PlanRiskSettings& base, const PlanRiskSettings& over) {
  PlanRiskSettings out = base;
  take_over(out.mode, over.mode);
  take_over(out.mean, over.mean);
  take_over(out.capital_markets, over.capital_markets);
  take_over(out.block_years, over.block_years);
  take_over(out.cost_inflation_volatility, over.cost_inflation_volatility);
  take_over(out.paths, over.paths);
  take_over(out.seed, over.seed);
  take_over(out.target_chance, over.target_chance);
  // The glide path is merged in turn and not copied whole, which would drop the base's mixes
  // whenever over sets a single glide key.
  out.glide = overlaid(base.glide, over.glide);
  return out;
}

// Syntax errors of toml++ are changed into PlanFileError here, so that callers meet the same type
// for bad syntax and bad values. The size is checked before the parser gets the text.
PlanDocument read_plan_document(std::string_view toml_text) {
  planfile::check_toml_size(toml_text);
  toml::table root;
  try {
    root = toml::parse(toml_text);
  } catch (const toml::parse_error& e) {
    const SourcePlace place = place_of_region(e.source());
    std::string reason(e.description());
    // The hint is worked out from the line where the parser stopped together with its own
    // description.
    const std::string hint = syntax_hint(line_of_text(toml_text, static_cast<std::size_t>(place.line)), reason);
    if (!hint.empty()) reason += ". Hint: " + hint;
    // A syntax error belongs to no field, so the path is empty and the message has the place and
    // the reason.
    throw PlanFileError("", place, reason);
  }
  return read_tree(root, toml_text);
}

PlanDocument read_plan_document_json(std::string_view json_text) {
  // The source is left empty because the tree has no places in the JSON text; messages then name
  // the field by its path alone. The tree is a temporary that lives until read_tree returns, which
  // is as long as the Walker needs it.
  return read_tree(planfile::toml_tree_of_json(json_text), {});
}

PlanDocument read_plan_document_any(std::string_view text) {
  // A byte order mark is no part of the text, in either form.
  text = without_byte_order_mark(text);
  // No TOML document can begin with a brace, so the first character that is not blank is enough to
  // tell the forms apart. A blank text goes to the TOML reader, for which it is a valid empty
  // document.
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first != std::string_view::npos && text[first] == '{') return read_plan_document_json(text);
  return read_plan_document(text);
}

// ---------------------------------------------------------------------------

PlanDocument document_of(const Plan& plan) {
  PlanDocument document;
  document.settings = plan.settings;
  // Set to the same value as the settings, so the two places agree and resolve_plan copies it over
  // unchanged.
  document.family.fall_spring = plan.settings.fall_spring;
  for (const PlanChild& c : plan.children) {
    PlanDocumentChild child;
    child.name = c.name;
    child.school_start_year = c.school_start_year;
    child.year_of_school_at_start = c.year_of_school_at_start;
    child.inflation_rate = c.inflation_rate;
    child.student_starting_balance = c.student_starting_balance;
    child.student_growth_rate = c.student_growth_rate;
    child.parental_growth_rate = c.parental_growth_rate;
    child.trust_assets = c.trust_assets;
    child.trust_yield = c.trust_yield;
    child.deposits_to_student = c.deposits_to_student;
    child.first_withdrawal_account = c.first_withdrawal_account;
    child.rollover_choice = c.rollover_choice;
    child.annual_deposits = c.annual_deposits;
    child.cost_groups = c.cost_groups;
    document.children.push_back(std::move(child));
  }
  return document;
}

// Tells whether today's date can change the result of resolve_plan: through saving years, which
// are compared with the year of each deposit, or through an age. A birth date gives the start year
// without it. The conditions have to stay in step with the uses of today there.
bool needs_date(const PlanDocument& document) {
  const bool saving = document.family.saving_from || document.family.saving_to ||
                      std::any_of(document.children.begin(), document.children.end(),
                                  [](const PlanDocumentChild& c) { return c.saving_from || c.saving_to; });
  return saving || std::any_of(document.children.begin(), document.children.end(),
                               [](const PlanDocumentChild& c) { return c.age && !c.school_start_year; });
}

// Builds the plan child by child without changing the document. For a value that both can give,
// the child's own comes first, then the family's, then a fixed default.
Plan resolve_plan(const PlanDocument& document, const CalendarDate& today) {
  const FamilyDefaults& family = document.family;
  Plan plan;
  plan.settings = document.settings;
  if (family.fall_spring) plan.settings.fall_spring = *family.fall_spring;
  for (const PlanDocumentChild& c : document.children) {
    PlanChild child;
    child.name = c.name;
    const int start_age = c.school_start_age.value_or(family.school_start_age.value_or(kDefaultSchoolStartAge));
    if (c.school_start_year) {
      child.school_start_year = *c.school_start_year;
    } else if (c.age) {
      // With today in 2025, a starting age of 18 and an age of 10 this gives 2025 + 18 - 10 =
      // 2033. Whole years are counted, whether or not the birthday has passed.
      child.school_start_year = std::to_string(today.year + start_age - *c.age);
    } else if (c.birth_date) {
      // Born in 2015 and starting at 18 gives 2033; month and day play no part.
      child.school_start_year = std::to_string(c.birth_date->year + start_age);
    }
    child.year_of_school_at_start = c.year_of_school_at_start;
    child.student_starting_balance = c.student_starting_balance;
    // value_or asks whether a value is set, not whether it differs from 0, so a rate of 0 written
    // for a child wins over the family's rate.
    child.student_growth_rate = c.student_growth_rate.value_or(family.student_growth_rate.value_or(0));
    child.trust_assets = c.trust_assets;
    child.trust_yield = c.trust_yield;
    child.cost_groups = c.cost_groups;
    child.annual_deposits = c.annual_deposits;
    child.deposits_to_student = c.deposits_to_student;
    child.rollover_choice = c.rollover_choice;
    child.parental_growth_rate = c.parental_growth_rate.value_or(family.parental_growth_rate.value_or(0));
    child.first_withdrawal_account = c.first_withdrawal_account;
    child.inflation_rate = c.inflation_rate.value_or(family.inflation_rate.value_or(0));
    // The saving years: deposits outside them count as 0.
    const std::optional<int> from = c.saving_from ? c.saving_from : family.saving_from;
    const std::optional<int> to = c.saving_to ? c.saving_to : family.saving_to;
    for (std::size_t j = 0; j < child.annual_deposits.size(); ++j) {
      // Deposit j belongs to the year today.year + j. With today in 2025 and saving from 2027, the
      // first two deposits become 0 and the third stays. They are set to 0 and not removed, as
      // removing them would move the later deposits to earlier years.
      const int year = today.year + static_cast<int>(j);
      if ((from && year < *from) || (to && year > *to)) child.annual_deposits[j] = 0;
    }
    // The balance already saved counts as this year's deposit (whatever the
    // saving years: it is there today).
    if (c.parental_starting_balance && *c.parental_starting_balance != 0) {
      // Gives the balance a first year to go into when the child has no deposits.
      if (child.annual_deposits.empty()) child.annual_deposits.push_back(0);
      // Has to come after the saving years are applied, or a first year outside them would wipe
      // out the balance. A deposit of 12000 set to 0 above and a balance of 5000 leave 5000 for
      // the first year.
      child.annual_deposits[0] += *c.parental_starting_balance;
    }
    plan.children.push_back(std::move(child));
  }
  return plan;
}

}  // namespace zor
