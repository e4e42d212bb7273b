/*
 * Converts a family's plan between JSON, TOML text, the decoded Plan and the record files, and
 * reports a bad plan as an ApiError 400 naming the field at fault. Checking runs in stages: JSON
 * becomes a TOML table and then text, the plan reader reads the text, the encoder makes the record
 * files, and the report runs on those files. The reader, the encoder and the report word their
 * errors differently, so each has its own helper that finds the field path. The matching depends
 * on the exact wording of those messages. A Plan becomes JSON by way of TOML text too.
 */
#include "web/plan_document.h"

#include <toml++/toml.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <utility>
#include <vector>

#include "base/run_error.h"
#include "base/stored_numbers.h"
#include "input/input_files.h"
#include "input/record_layout.h"
#include "planfile/plan_toml.h"
#include "web/api_error.h"
#include "web/report_run.h"

namespace zor::web {

namespace {

// An empty side adds no separator, and an index attaches without a dot: "plan" and "[0]" give
// "plan[0]", "plan" and "settings" give "plan.settings". An error without a field of its own is
// thus reported at the prefix alone.
std::string join(const std::string& prefix, const std::string& path) {
  if (prefix.empty()) return path;
  if (path.empty()) return prefix;
  return path.front() == '[' ? prefix + path : prefix + "." + path;
}

[[noreturn]] void refuse(const std::string& field, const std::string& reason) { throw ApiError(400, field, reason); }

// ---------------------------------------------------------------------------
// JSON -> TOML: the same keys and nesting, so that the plan file's reader
// reads the document. Empty "children" and "cost_groups" arrays stand for
// none (TOML has no empty array of tables).

toml::array toml_array(const PlanDocument& json, const std::string& path);

toml::table toml_table(const PlanDocument& json, const std::string& path);

// Calls itself through toml_array and toml_table, carrying the path down so that a refusal deep in
// the document names its exact place. The path already contains the caller's prefix, so these
// refusals need no join.
std::unique_ptr<toml::node> toml_node(const PlanDocument& json, const std::string& path) {
  switch (json.type()) {
    case nlohmann::json::value_t::object: return std::make_unique<toml::table>(toml_table(json, path));
    case nlohmann::json::value_t::array: return std::make_unique<toml::array>(toml_array(json, path));
    case nlohmann::json::value_t::string: return std::make_unique<toml::value<std::string>>(json.get<std::string>());
    case nlohmann::json::value_t::boolean: return std::make_unique<toml::value<bool>>(json.get<bool>());
    case nlohmann::json::value_t::number_integer:
      return std::make_unique<toml::value<std::int64_t>>(json.get<std::int64_t>());
    // The JSON parser gives whole numbers without a minus sign as unsigned, so ordinary counts and
    // years come this way. TOML integers are signed 64-bit: 9223372036854775807 passes and
    // 9223372036854775808 is refused, where a plain cast would make it negative.
    case nlohmann::json::value_t::number_unsigned: {
      const auto value = json.get<std::uint64_t>();
      if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        refuse(path, "whole number out of range");
      }
      return std::make_unique<toml::value<std::int64_t>>(static_cast<std::int64_t>(value));
    }
    case nlohmann::json::value_t::number_float: return std::make_unique<toml::value<double>>(json.get<double>());
    case nlohmann::json::value_t::null: refuse(path, "null is not a value; leave the field out for its default");
    default: refuse(path, "not a value of a plan");
  }
}

toml::array toml_array(const PlanDocument& json, const std::string& path) {
  toml::array array;
  for (std::size_t i = 0; i < json.size(); ++i) {
    // The index counts from 0 already, unlike the reader's, so conversion errors must not pass
    // through counted_from_zero.
    auto node = toml_node(json[i], path + "[" + std::to_string(i) + "]");
    array.push_back(std::move(*node));
  }
  return array;
}

toml::table toml_table(const PlanDocument& json, const std::string& path) {
  toml::table table;
  for (auto it = json.begin(); it != json.end(); ++it) {
    const std::string field = path.empty() ? it.key() : path + "." + it.key();
    // These two keys are skipped at whatever depth they occur; an empty array under another key
    // goes on to the reader as an empty TOML array.
    if ((it.key() == "children" || it.key() == "cost_groups") && it->is_array() && it->empty()) continue;
    auto node = toml_node(*it, field);
    table.insert_or_assign(it.key(), std::move(*node));
  }
  return table;
}

// ---------------------------------------------------------------------------
// The reader's and the encoder's errors, as a field path of the document.

// "cost_groups[2].years" (the reader counts from 1) -> "cost_groups[1].years".
std::string counted_from_zero(const std::string& field) {
  std::string out;
  std::size_t i = 0;
  while (i < field.size()) {
    // Brackets around a whole number above 0 are renumbered; other text, [0] included, is copied
    // character by character. "children[2].cost_groups[1].years" becomes
    // "children[1].cost_groups[0].years".
    if (field[i] == '[') {
      const std::size_t close = field.find(']', i);
      int number = 0;
      const auto [end, error] = std::from_chars(field.data() + i + 1, field.data() + close, number);
      if (close != std::string::npos && error == std::errc() && end == field.data() + close && number > 0) {
        out += "[" + std::to_string(number - 1) + "]";
        i = close + 1;
        continue;
      }
    }
    out += field[i++];
  }
  return out;
}

// Takes a number counted from 1, as the messages give it: child 1 is "children[0]".
std::string child_path(int child) { return "children[" + std::to_string(child - 1) + "]"; }

// The reader's reason, with the line where the text gives one.
std::string reader_problem(const PlanFileError& e) { return e.reason(); }

std::string reader_path(const PlanFileError& e) { return counted_from_zero(e.path()); }

// The encoder names a field in words; these are its words for each key.
struct EncoderField {
  const char* words;
  const char* key;
};

// Each entry must repeat the encoder's wording exactly, because take_words compares character for
// character. When no entry matches, the error is still reported, but at "settings" as a whole.
constexpr EncoderField kSettingsWords[] = {
    {"border colour", "border_colour"},
    {"background colour", "background_colour"},
    {"foreground colour", "foreground_colour"},
    {"status colour", "status_colour"},
    {"print analysis", "print_analysis"},
    {"print background documents", "print_background"},
    {"printer closing string", "closing_string"},
    {"copies", "copies"},
};

// Keys here are relative to the child; refuse_encoding puts the child's path in front. Words
// without an entry leave the error at the child itself.
constexpr EncoderField kChildWords[] = {
    {"name", "name"},
    {"year of school at start", "year_of_school_at_start"},
    {"school start year", "school_start_year"},
    {"student account starting balance", "student_starting_balance"},
    {"student account growth rate", "student_growth_rate"},
    {"trust assets", "trust_assets"},
    {"trust yield", "trust_yield"},
    {"annual deposits", "annual_deposits"},
    {"parental account growth rate", "parental_growth_rate"},
    {"inflation rate", "inflation_rate"},
};

constexpr EncoderField kCostGroupWords[] = {
    {"present cost", "present_cost"},
    {"gifts/grants", "gifts_grants"},
    {"student earnings", "student_earnings"},
    {"school years", "years"},
};

// "1 present cost ..." after "cost group ", or "7 ..." after "annual
// deposit of plan year ": the number and what follows it.
bool take_number(std::string_view& rest, int& number) {
  // A space must follow the number: "1 present cost" gives 1 and leaves "present cost", while
  // "7th" or a lone "7" fails. On failure rest is untouched, though number may have changed.
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), number);
  if (error != std::errc() || end == rest.data() || end == rest.data() + rest.size() || *end != ' ') return false;
  rest.remove_prefix(static_cast<std::size_t>(end - rest.data()) + 1);
  return true;
}

bool take_words(std::string_view& rest, std::string_view words) {
  // The space after the words is required, so that "name" does not match the start of "names ...".
  // A failed match leaves rest as it was, which lets the callers try the next entry on the same
  // view.
  if (!rest.starts_with(words) || rest.size() <= words.size() || rest[words.size()] != ' ') return false;
  rest.remove_prefix(words.size() + 1);
  return true;
}

// Splits an encoder message into a key path and the reason after it. For a child, "cost group 2
// school years ..." gives "cost_groups[1].years". An empty path means that no words matched, and
// the whole text then serves as the reason.
std::pair<std::string, std::string> encoder_field(std::string_view rest, bool settings) {
  if (settings) {
    for (const auto& f : kSettingsWords) {
      if (take_words(rest, f.words)) return {std::string("settings.") + f.key, std::string(rest)};
    }
    return {"settings", std::string(rest)};
  }
  std::string_view after = rest;
  int number = 0;
  if (take_words(after, "cost group") && take_number(after, number)) {
    for (const auto& f : kCostGroupWords) {
      if (take_words(after, f.words)) {
        return {"cost_groups[" + std::to_string(number - 1) + "]." + f.key, std::string(after)};
      }
    }
  }
  // The cost group attempt may have taken words off the front of after, so this attempt starts
  // again from rest.
  after = rest;
  if (take_words(after, "annual deposit of plan year") && take_number(after, number)) {
    return {"annual_deposits[" + std::to_string(number - 1) + "]", std::string(after)};
  }
  for (const auto& f : kChildWords) {
    if (take_words(rest, f.words)) return {f.key, std::string(rest)};
  }
  return {"", std::string(rest)};
}

// The start of the message decides where the error belongs: the settings, one child, the list of
// children or the whole plan. The plan must be the one that was encoded, since its names rebuild
// the leads the message is compared with.
[[noreturn]] void refuse_encoding(const PlanError& e, const Plan& plan, const std::string& prefix) {
  const std::string message = e.what();
  if (message.starts_with("settings: ")) {
    // 10 is the length of "settings: ". The view is valid as long as message lives, and
    // encoder_field returns copies.
    const auto [field, reason] = encoder_field(std::string_view(message).substr(10), true);
    refuse(join(prefix, field), reason);
  }
  for (std::size_t i = 0; i < plan.children.size(); ++i) {
    const std::string& name = plan.children[i].name;
    // The number stands in the lead beside the name, so two children of the same name are told
    // apart. A second child named Nell gives "child 2 (Nell): ", one without a name "child 2: ".
    const std::string lead = "child " + std::to_string(i + 1) + (name.empty() ? "" : " (" + name + ")") + ": ";
    if (message.starts_with(lead)) {
      const auto [field, reason] = encoder_field(std::string_view(message).substr(lead.size()), false);
      const std::string child = child_path(static_cast<int>(i + 1));
      refuse(join(prefix, field.empty() ? child : child + "." + field), reason);
    }
  }
  // Tried after the leads, so a message about one child keeps its narrower path even when there
  // are too many children.
  if (plan.children.size() > static_cast<std::size_t>(kMaxChildren)) refuse(join(prefix, "children"), message);
  refuse(prefix, message);
}

// The report program's refusal: "Child 2 (NELL): ..." names the child; an
// "Illegal function call" is a screen colour out of the screen's range
// (text colours 0 to 31, background and border 0 to 15).
[[noreturn]] void refuse_report(const std::string& message, const Plan& plan, const std::string& prefix) {
  if (message == messages::kIllegalFunctionCall) {
    const PlanSettings& s = plan.settings;
    // Each colour is paired with its highest allowed value, and the first one out of range is
    // reported. A foreground of 32 gives "32 is outside 0 to 31" at settings.foreground_colour.
    // When all four fit, control goes on to the checks below.
    const std::pair<const char*, std::pair<int, int>> colours[] = {
        {"border_colour", {s.border_colour, 15}},
        {"background_colour", {s.background_colour, 15}},
        {"foreground_colour", {s.foreground_colour, 31}},
        {"status_colour", {s.status_colour, 31}},
    };
    for (const auto& [key, colour] : colours) {
      if (colour.first < 0 || colour.first > colour.second) {
        refuse(join(prefix, std::string("settings.") + key),
               std::to_string(colour.first) + " is outside 0 to " + std::to_string(colour.second) +
                   " (the report program stops with \"" + message + "\")");
      }
    }
  }
  if (message.starts_with("Child ")) {
    // 6 is the length of "Child ". From "Child 2 (NELL): reason" take_number takes 2, the text
    // through the first ": " is dropped, and the field is children[1]. Without a ": " the whole
    // message is the reason.
    std::string_view rest = std::string_view(message).substr(6);
    int child = 0;
    if (take_number(rest, child) && child >= 1) {
      const std::size_t colon = rest.find(": ");
      const std::string reason = colon == std::string_view::npos ? message : std::string(rest.substr(colon + 2));
      refuse(join(prefix, child_path(child)), "the report program refuses the plan: " + reason);
    }
  }
  refuse(prefix, "the report program refuses the plan: " + message);
}

// ---------------------------------------------------------------------------
// TOML -> JSON, for plans given as TOML text.

PlanDocument json_of(const toml::node& node) {
  // Tables and arrays are copied recursively. Integers and floating-point numbers are told apart
  // below, so 5 stays an integer in the JSON and 5.0 a float.
  if (const auto* table = node.as_table()) {
    PlanDocument object = PlanDocument::object();
    for (auto&& [key, value] : *table) object[std::string(key.str())] = json_of(value);
    return object;
  }
  if (const auto* array = node.as_array()) {
    PlanDocument list = PlanDocument::array();
    for (const auto& value : *array) list.push_back(json_of(value));
    return list;
  }
  if (const auto* s = node.as_string()) return s->get();
  if (const auto* i = node.as_integer()) return i->get();
  if (const auto* f = node.as_floating_point()) return f->get();
  if (const auto* b = node.as_boolean()) return b->get();
  // The plan reader has refused dates and times before this is reached.
  return nullptr;
}

// The shortest decimal form of `value` whose stored single (after dividing
// by `divisor`) is the one `value` gives: 6.5 rather than the 6.5000000000
// of a decoded single. The same rule as `zorplan show`.
double shortest_stored(double value, double divisor = 1.0) {
  // Zero and non-finite values have no shorter form to look for and come back unchanged.
  if (value == 0 || !std::isfinite(value)) return value;
  float stored = 0;
  try {
    stored = store_single(value / divisor);
  } catch (const RunError&) {
    // The value does not fit a stored single, so there is nothing to compare candidates with.
    return value;
  }
  // Tries one significant digit, then two, and so on. For 6.5 one digit gives a whole number,
  // which is stored differently, and two give 6.5. Seventeen digits restore a double exactly, so
  // the last try reproduces the value itself.
  for (int digits = 1; digits <= 17; ++digits) {
    char buffer[64];
    // In scientific form the precision counts the digits after the point, hence one less than the
    // significant digits.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, digits - 1);
    double candidate = 0;
    std::from_chars(buffer, end.ptr, candidate);
    try {
      if (store_single(candidate / divisor) == stored) return candidate;
    } catch (const RunError&) {
      // Beyond the single range: not the same value.
    }
  }
  return value;
}

}  // namespace

ValidPlan validate_plan_json(const PlanDocument& document, CalendarDate date, const std::string& prefix,
                             const PlanFiles* existing) {
  if (!document.is_object()) refuse(prefix, "a plan is a JSON object");
  const toml::table table = toml_table(document, prefix);
  std::ostringstream text;
  // The table goes through text because read_plan_toml takes text, so a JSON plan meets the same
  // rules as a plan file. The flag writes non-ASCII characters in names as they are instead of as
  // escapes.
  text << toml::toml_formatter{table, toml::format_flags::allow_unicode_strings};

  ValidPlan valid;
  try {
    valid.plan = read_plan_toml(text.str());
  } catch (const PlanFileError& e) {
    refuse(join(prefix, reader_path(e)), reader_problem(e));
  }
  try {
    // valid.plan is filled by now, and the handler below needs it to find the child a message
    // names.
    valid.files = encode_plan(valid.plan, existing);
  } catch (const PlanError& e) {
    refuse_encoding(e, valid.plan, prefix);
  }
  // The report runs on the encoded files rather than on valid.plan, so it judges the numbers as
  // they are stored. Its refusal comes back as a flag, not as an exception, and has to be tested.
  const ExactReport report = run_exact_report(valid.files, date);
  if (report.refused) refuse_report(report.refusal, valid.plan, prefix);
  return valid;
}

PlanDocument plan_document_from_toml(std::string_view text, const std::string& prefix) {
  try {
    // Called for its errors alone; the plan it returns is dropped. The document comes from the
    // second parse below, so that it holds the keys of the text rather than the fields of a Plan.
    read_plan_toml(text);
  } catch (const PlanFileError& e) {
    const std::string reason = reader_problem(e);
    refuse(join(prefix, reader_path(e)), e.line() > 0 ? "line " + std::to_string(e.line()) + ": " + reason : reason);
  }
  return json_of(toml::parse(text));
}

PlanDocument plan_document_from_plan(const Plan& decoded) {
  // The numbers are shortened in a copy, which leaves the caller's plan as decoded. This has to
  // happen before write_plan_toml, whose text is parsed straight into the document.
  Plan plan = decoded;
  for (PlanChild& child : plan.children) {
    for (double* value : {&child.student_starting_balance, &child.student_growth_rate, &child.trust_assets,
                          &child.trust_yield, &child.parental_growth_rate}) {
      *value = shortest_stored(*value);
    }
    for (PlanCostGroup& group : child.cost_groups) {
      for (double* value : {&group.present_cost, &group.gifts_grants, &group.student_earnings}) {
        *value = shortest_stored(*value);
      }
    }
    for (double& deposit : child.annual_deposits) deposit = shortest_stored(deposit);
    // Stored as its percent divided by 100.
    child.inflation_rate = shortest_stored(child.inflation_rate, 100.0);
  }
  return json_of(toml::parse(write_plan_toml(plan)));
}

Plan plan_from_record_files(const PlanFiles& files, const std::string& prefix) {
  Plan plan;
  try {
    plan = decode_plan(files);
  } catch (const PlanError& e) {
    refuse(prefix, e.what());
  } catch (const RunError& e) {
    refuse(prefix, std::string("the report program cannot read these files: ") + e.what());
  }
  for (std::size_t i = 0; i < plan.children.size(); ++i) {
    // Child records have a fixed length and follow one another, so the third child (i = 2) starts
    // at twice kChildRecordLength. The name is taken from the first characters of the record.
    const std::size_t start = i * static_cast<std::size_t>(kChildRecordLength);
    // When the file ends before this record, this child and the later ones keep their decoded
    // names; substr would throw for a start past the end.
    if (start >= files.children.size()) break;
    std::string name = files.children.substr(start, static_cast<std::size_t>(children_layout::kName.width));
    while (!name.empty() && name.back() == ' ') name.pop_back();
    // Blanks within the name are kept, since trailing ones alone were removed. A field of nothing
    // but blanks gives an empty name.
    plan.children[i].name = name;
  }
  return plan;
}

}  // namespace zor::web
