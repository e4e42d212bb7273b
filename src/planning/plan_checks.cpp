/*
 * Checks a plan document and collects errors and warnings, with a field path and place for each.
 * The document is first resolved to a plan, which is encoded into record files and tried on the
 * report; a refusal in either step is traced back from its message text to the field behind it.
 * That trial must come first, because it also fills the yearly results that later warnings read.
 * The remaining checks compare the document, which shows who gave a value, with the resolved plan,
 * which shows what the report gets. At the end errors are moved ahead of warnings.
 */
#include "planning/plan_checks.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>

#include "base/run_error.h"
#include "input/input_files.h"
#include "input/record_layout.h"
#include "model/choices.h"
#include "planning/number_forms.h"
#include "planning/report_run.h"
#include "planning/scenarios.h"
#include "planning/results.h"

namespace zor::planning {

// Counted from the list on each call, so the number stays right when checks are added or removed.
std::size_t CheckedPlan::errors() const {
  return static_cast<std::size_t>(
      std::count_if(checks.begin(), checks.end(), [](const PlanCheck& c) { return c.level == CheckLevel::error; }));
}

// Whatever is not an error counts as a warning, so the two counts add up to the whole list.
std::size_t CheckedPlan::warnings() const { return checks.size() - errors(); }

const char* level_name(CheckLevel level) { return level == CheckLevel::error ? "error" : "warning"; }

namespace {

// The screen's colour ranges: outside them the report program stops at its
// start with "Illegal function call".
struct ColourField {
  // The key inside the settings section; errors() puts "settings." before it to form the path.
  const char* key;
  // A member pointer lets one loop read the plan's colour and write the default into the copy that
  // is run.
  int PlanSettings::*member;
  // The highest value still accepted; the lowest is 0 for each of the colours.
  int highest;
};
// A colour added here must also join the comparison in errors() that decides whether the files are
// encoded again, or its replacement would not reach the report trial.
constexpr ColourField kColours[] = {
    {"border_colour", &PlanSettings::border_colour, 15},
    {"background_colour", &PlanSettings::background_colour, 15},
    {"foreground_colour", &PlanSettings::foreground_colour, 31},
    {"status_colour", &PlanSettings::status_colour, 31},
};

// Names and choice letters are code page 437 bytes and messages are UTF-8, so such text passes
// through here on its way into a message.
std::string utf8(std::string_view bytes) { return utf8_of_bytes(std::string(bytes)); }

std::string quoted(std::string_view bytes) { return "\"" + utf8(bytes) + "\""; }

// The digits of the double itself, without the special case number_text makes for values that are
// exact singles.
std::string shortest(double v) {
  char buffer[64];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, v);
  return std::string(buffer, end.ptr);
}

// A value in percent, to ten significant digits (0.05 gives 5, not
// 5.000000000000001).
std::string percent_of(double fraction) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.10g", fraction * 100);
  return buffer;
}

// Takes 1000 to 9999 only: "27", "0027" and " 2027" all fail, and start_year then reports how the
// text is read.
bool is_four_digit_year(const std::string& text) {
  return text.size() == 4 && text[0] >= '1' && text[0] <= '9' &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string plan_years_text(int from, int to) {
  return from == to ? "plan year " + std::to_string(from)
                    : "plan years " + std::to_string(from) + " to " + std::to_string(to);
}

// Holds one pass over one document. The checks use the same index for a child in document_ and in
// plan_, so the two lists must stay in step.
class Checker {
 public:
  // The plan is resolved once and kept const, so the checks all judge the same values.
  Checker(const PlanDocument& document, const CalendarDate& today)
      : document_(document), today_(today), plan_(resolve_plan(document, today)) {}

  CheckedPlan run() {
    // Has to run before child_warnings, which reads the results_ filled here.
    errors();
    saving_years_errors();
    scenario_errors();
    reading_notes();
    family_rates();
    // The choice belongs to the whole plan, so it is checked once here with child 0 and not in the
    // loop over the children.
    const char fall_spring = plan_.settings.fall_spring;
    if (!kFallSpringChoice.is_letter(fall_spring)) {
      warn("choice", 0, fall_spring_path(),
           label_of(fall_spring_path()) + ": " + quoted(std::string(1, fall_spring)) +
               std::string(kFallSpringChoice.other));
    }
    for (std::size_t c = 0; c < plan_.children.size(); ++c) child_warnings(c);
    // The stable form keeps the order in which the checks were found within each level.
    std::stable_partition(checks_.begin(), checks_.end(),
                          [](const PlanCheck& c) { return c.level == CheckLevel::error; });
    // The plan goes back as resolved, with its own colours, not with the defaults errors() puts in
    // for the trial.
    return {plan_, checks_};
  }

 private:
  // The child counts from 1, and 0 means the check is tied to no single child. The place is looked
  // up by path, so the path must be spelled the way the document spells it.
  void add(CheckLevel level, const std::string& kind, int child, const std::string& path, const std::string& message) {
    checks_.push_back({level, kind, child, path, document_.place_of(path), message});
  }
  void warn(const std::string& kind, int child, const std::string& path, const std::string& message) {
    add(CheckLevel::warning, kind, child, path, message);
  }

  // "children[2]" and "children[2].key".
  static std::string child_path(std::size_t c) { return "children[" + std::to_string(c + 1) + "]"; }
  static std::string child_path(std::size_t c, const std::string& key) { return child_path(c) + "." + key; }

  // How a message names a child: "child 2 (Oskar)".
  std::string child_label(std::size_t c) const {
    const std::string& name = plan_.children[c].name;
    return "child " + std::to_string(c + 1) + (name.empty() ? "" : " (" + utf8(name) + ")");
  }

  // How a message names a field path: "child 2 (Oskar), inflation_rate",
  // "[family] inflation_rate", "[settings] copies".
  std::string label_of(const std::string& path) const {
    if (path.starts_with("children[")) {
      // Skips the nine characters of "children[" and lets atoi stop at the bracket:
      // "children[2].age" gives 2, so index 1.
      const std::size_t c = static_cast<std::size_t>(std::atoi(path.c_str() + 9)) - 1;
      // The first "]." ends the child's part, so "children[1].cost_groups[2].years" keeps
      // "cost_groups[2].years" as its field.
      const std::size_t dot = path.find("].");
      // A path may name a child the plan does not have; it then gets the bare number instead of a
      // read past the list.
      const std::string label = c < plan_.children.size() ? child_label(c) : "child " + std::to_string(c + 1);
      return dot == std::string::npos ? label : label + ", " + path.substr(dot + 2);
    }
    const std::size_t dot = path.find('.');
    // A path without a section, such as "children", is its own label.
    if (dot == std::string::npos) return path;
    return "[" + path.substr(0, dot) + "] " + path.substr(dot + 1);
  }

  // Where a child's value that may come from the family stands.
  std::string rate_path(std::size_t c, const std::string& key, bool child_gives, bool family_gives) const {
    // The family's field is named only when the value really comes from there. When neither gives
    // one, the path is the child's own field.
    if (!child_gives && family_gives) return "family." + key;
    return child_path(c, key);
  }

  std::string fall_spring_path() const {
    // The family's entry goes first; the settings entry is named only when the document has a
    // place for it. With neither, the family's field is where the message points.
    if (!document_.family.fall_spring && document_.places.count("settings.fall_spring")) return "settings.fall_spring";
    return "family.fall_spring";
  }

  // The field that says when the child's school starts, or the child.
  std::string start_path(std::size_t c) const {
    // The first of the three fields that is given is the one named, in this order. With none of
    // them there is no field to point at, so the child itself is named.
    const PlanDocumentChild& child = document_.children[c];
    if (child.school_start_year) return child_path(c, "school_start_year");
    if (child.age) return child_path(c, "age");
    if (child.birth_date) return child_path(c, "birth_date");
    return child_path(c);
  }

  // ------------------------------------------------------------------ errors

  void errors() {
    // Each stage needs the one before it: files that cannot be encoded cannot be tried, and a
    // refused plan has no results. An early return leaves results_ as constructed, and the
    // warnings that need the years drop out.
    PlanFiles files;
    try {
      files = encode_plan(plan_);
    } catch (const PlanError& e) {
      // The path helpers get the raw message, because they compare it with the name's own bytes;
      // only the text for the reader is turned into UTF-8.
      add(CheckLevel::error, "does-not-fit", encoder_child(e.what()), encoder_path(e.what()),
          "the plan does not fit the record files: " + utf8(e.what()));
      return;
    }
    // The colours first: the report program stops on them before anything
    // else. The report then runs with colours it takes, for its other
    // refusals.
    Plan runnable = plan_;
    // A default-constructed settings object supplies the colours that replace the refused ones.
    const PlanSettings defaults;
    for (const ColourField& colour : kColours) {
      const int value = plan_.settings.*colour.member;
      if (value >= 0 && value <= colour.highest) continue;
      // The status line's colour is set only for the analysis and for the
      // background documents.
      if (colour.member == &PlanSettings::status_colour && plan_.settings.print_analysis == 0 &&
          plan_.settings.print_background != 1) {
        continue;
      }
      const std::string path = std::string("settings.") + colour.key;
      add(CheckLevel::error, "screen-colour", 0, path,
          label_of(path) + ": " + std::to_string(value) + " is outside 0 to " + std::to_string(colour.highest) +
              "; the report program stops at its start with \"Illegal function call\"");
      // Only the copy is changed. With the refused colour gone, the trial below can still find a
      // second, unrelated refusal in the same run.
      runnable.settings.*colour.member = defaults.*colour.member;
    }
    // The files are encoded again only when a colour was replaced. This stands outside the try
    // because the same plan has just been encoded and only its colours differ.
    if (plan_.settings.border_colour != runnable.settings.border_colour ||
        plan_.settings.background_colour != runnable.settings.background_colour ||
        plan_.settings.foreground_colour != runnable.settings.foreground_colour ||
        plan_.settings.status_colour != runnable.settings.status_colour) {
      files = encode_plan(runnable);
    }
    // An empty result means the report ran through. As above, the path is found from the raw
    // message.
    if (const std::optional<std::string> refusal = report_refusal(files, today_)) {
      add(CheckLevel::error, "report-refuses", report_child(*refusal), report_path(*refusal),
          "the report program would refuse the plan in " + std::to_string(today_.year) + ": " + utf8(*refusal));
      return;
    }
    try {
      results_ = results_of(files, today_.year);
    } catch (const RunError&) {
      // The report ran through on these files, so its model does too; the
      // warnings that need the years are left out otherwise.
    }
  }

  // A child's saving years that end before they start.
  void saving_years_errors() {
    for (std::size_t c = 0; c < document_.children.size(); ++c) {
      const PlanDocumentChild& child = document_.children[c];
      // Each end is settled on its own, the child's value before the family's. A child that sets
      // only saving_from 2030 under a family saving_to of 2028 is therefore caught.
      const std::optional<int> from = child.saving_from ? child.saving_from : document_.family.saving_from;
      const std::optional<int> to = child.saving_to ? child.saving_to : document_.family.saving_to;
      // Equal years pass, as a window of one year; with either end open there is nothing to
      // compare.
      if (!from || !to || *from <= *to) continue;
      // The end year is the field blamed, in whichever section gave it, even when the start year
      // came from the other one.
      const std::string path = child.saving_to ? child_path(c, "saving_to") : "family.saving_to";
      add(CheckLevel::error, "saving-years", static_cast<int>(c + 1), path,
          child_label(c) + ": the saving years end in " + std::to_string(*to) + ", before they start in " +
              std::to_string(*from));
    }
  }

  // A scenario that names a child, a cost group or a preset that is not
  // there (planning/scenarios.h).
  void scenario_errors() {
    try {
      // The check reports by throwing, so one run adds at most one scenario error, the first one
      // met.
      check_scenarios(document_);
    } catch (const PlanFileError& e) {
      // Path and reason come from the exception. No child is worked out, so the number stays 0
      // even if the path lies under one.
      add(CheckLevel::error, "scenario", 0, e.path(), e.reason());
    }
  }

  // The encoder names a place "settings" or "child N (name)", then the field.
  int encoder_child(const std::string& message) const {
    // The compared place runs up to its colon, so "child 1: " cannot match a message about child
    // 11.
    for (std::size_t c = 0; c < plan_.children.size(); ++c) {
      if (message.starts_with(encoder_place(c))) return static_cast<int>(c + 1);
    }
    return 0;
  }
  // Must repeat the encoder's wording byte for byte, which is why the name is not turned into
  // UTF-8 here as it is in child_label.
  std::string encoder_place(std::size_t c) const {
    const std::string& name = plan_.children[c].name;
    return "child " + std::to_string(c + 1) + (name.empty() ? "" : " (" + name + ")") + ": ";
  }

  // The field path of the encoder's message, from the field it names.
  std::string encoder_path(const std::string& message) const {
    // The encoder's phrases on the left, the document's keys on the right. A phrase reworded in
    // the encoder no longer matches here, and the error then loses its field path.
    static const std::pair<const char*, const char*> kSettings[] = {
        {"border colour", "border_colour"},           {"background colour", "background_colour"},
        {"foreground colour", "foreground_colour"},   {"status colour", "status_colour"},
        {"print analysis", "print_analysis"},         {"print background documents", "print_background"},
        {"printer closing string", "closing_string"}, {"copies", "copies"},
    };
    // A message about the plan's number of children belongs to the list, not to one child.
    if (message.starts_with("the plan has")) return "children";
    if (message.starts_with("settings: ")) {
      // 10 is the length of "settings: ".
      const std::string rest = message.substr(10);
      for (const auto& [phrase, key] : kSettings) {
        if (rest.starts_with(phrase)) return std::string("settings.") + key;
      }
      // An empty path means the field is not known; the error is still reported with its message.
      return {};
    }
    const int child = encoder_child(message);
    if (child == 0) return {};
    const std::size_t c = static_cast<std::size_t>(child - 1);
    const PlanDocumentChild& d = document_.children[c];
    const FamilyDefaults& f = document_.family;
    const std::string rest = message.substr(encoder_place(c).size());
    // In "cost group 2 present cost" the group's digit stands at 11 and the field's phrase starts
    // at 12 with its blank. The length test makes sure both are there, and only a one-digit group
    // number is read.
    if (rest.starts_with("cost group ") && rest.size() > 12) {
      const std::string k = rest.substr(11, 1);
      const std::string group = child_path(c, "cost_groups[" + k + "]");
      for (const auto& [phrase, key] :
           {std::pair{" present cost", "present_cost"}, std::pair{" gifts/grants", "gifts_grants"},
            std::pair{" student earnings", "student_earnings"}, std::pair{" school years", "years"}}) {
        if (rest.substr(12).starts_with(phrase)) return group + "." + key;
      }
      // The group is still known when the phrase is not, so the path stops at the group.
      return group;
    }
    if (rest.starts_with("annual deposit of plan year ")) {
      // 28 is the length of the phrase, so atoi starts at the plan year: year 3 gives
      // "annual_deposits[3]".
      return child_path(c, "annual_deposits[" + std::to_string(std::atoi(rest.c_str() + 28)) + "]");
    }
    // Built anew on each call, unlike the settings table, because the paths depend on the child
    // and on who gave each rate.
    const std::pair<const char*, std::string> kChild[] = {
        {"name", child_path(c, "name")},
        {"year of school at start", child_path(c, "year_of_school_at_start")},
        {"school start year", start_path(c)},
        {"student account starting balance", child_path(c, "student_starting_balance")},
        {"student account growth rate",
         rate_path(c, "student_growth_rate", d.student_growth_rate.has_value(), f.student_growth_rate.has_value())},
        {"trust assets", child_path(c, "trust_assets")},
        {"trust yield", child_path(c, "trust_yield")},
        {"annual deposits", child_path(c, "annual_deposits")},
        {"parental account growth rate",
         rate_path(c, "parental_growth_rate", d.parental_growth_rate.has_value(), f.parental_growth_rate.has_value())},
        {"inflation rate", rate_path(c, "inflation_rate", d.inflation_rate.has_value(), f.inflation_rate.has_value())},
    };
    for (const auto& [phrase, path] : kChild) {
      if (rest.starts_with(phrase)) return path;
    }
    return child_path(c);
  }

  // The report names a child "Child N (NAME): ".
  static int report_child(const std::string& message) {
    // Reads the number after the six characters of "Child ": "Child 2 (OSKAR): " gives 2. Any
    // other opening gives 0, which report_path takes as no child.
    return message.starts_with("Child ") ? std::atoi(message.c_str() + 6) : 0;
  }
  std::string report_path(const std::string& message) const {
    const int child = report_child(message);
    // The number comes from message text, so it is held to the plan's children before it is used
    // as an index.
    if (child < 1 || static_cast<std::size_t>(child) > plan_.children.size()) return {};
    const std::size_t c = static_cast<std::size_t>(child - 1);
    const PlanDocumentChild& d = document_.children[c];
    const FamilyDefaults& f = document_.family;
    // The plan years needed depend on when school starts, so the message leads to the field that
    // sets the start.
    if (message.find("the plan needs plan years up to") != std::string::npos) return start_path(c);
    if (message.find(": the inflation rate of") != std::string::npos) {
      return rate_path(c, "inflation_rate", d.inflation_rate.has_value(), f.inflation_rate.has_value());
    }
    if (message.find(": the student account after-tax growth rate of") != std::string::npos) {
      return rate_path(c, "student_growth_rate", d.student_growth_rate.has_value(), f.student_growth_rate.has_value());
    }
    if (message.find(": the parental account after-tax growth rate of") != std::string::npos) {
      // When neither the child nor the family gives a parental rate, the path goes to the student
      // rate instead, so that it names a field the user may have filled in.
      const bool own = d.parental_growth_rate.has_value() || f.parental_growth_rate.has_value();
      return own ? rate_path(c, "parental_growth_rate", d.parental_growth_rate.has_value(),
                             f.parental_growth_rate.has_value())
                 : rate_path(c, "student_growth_rate", d.student_growth_rate.has_value(),
                             f.student_growth_rate.has_value());
    }
    return child_path(c);
  }

  // ---------------------------------------------------------------- warnings

  void reading_notes() {
    for (const ReadingNote& note : document_.notes) {
      const int child = note.path.starts_with("children[") ? std::atoi(note.path.c_str() + 9) : 0;
      std::string path = note.path;
      const std::size_t item = path.rfind('[');
      // Cuts a list index off the label only: "children[2].annual_deposits[3]" is labelled by
      // "annual_deposits". In "children[2]" no dot is found, and npos is larger than any position,
      // so the child's own index stays.
      if (item != std::string::npos && path.ends_with("]") && item > path.rfind('.')) path.erase(item);
      // Stored directly and not through add, because the note brings its own place. The stored
      // path keeps the index that the label drops.
      checks_.push_back(
          {CheckLevel::warning, "list-thousands", child, note.path, note.place, label_of(path) + ": " + note.message});
    }
  }

  // A rate in percent between 0 and 1 is most likely a fraction.
  void percent(int child, const std::string& path, double value) {
    // Both limits are left out: 0 is no rate at all and 1 may well mean 1 %. The negated form also
    // lets a NaN pass without a warning.
    if (!(value > 0 && value < 1)) return;
    // For 0.05 the text reads "0.05 is read as 0.05 %; for 5 % write 5".
    std::string message = label_of(path) + ": " + shortest(value) + " is read as " + shortest(value) + " %; for " +
                          percent_of(value) + " % write " + percent_of(value);
    if (path.starts_with("family.")) {
      // 7 is the length of "family.", which leaves the bare key.
      message += " (every child that sets no " + path.substr(7) + " of its own takes it)";
    }
    warn("percent-as-fraction", child, path, message);
  }

  // Family rates are checked once with child 0. The children's checks look only at rates of their
  // own, so one family value does not bring a warning for each child.
  void family_rates() {
    const FamilyDefaults& f = document_.family;
    if (f.inflation_rate) percent(0, "family.inflation_rate", *f.inflation_rate);
    if (f.student_growth_rate) percent(0, "family.student_growth_rate", *f.student_growth_rate);
    if (f.parental_growth_rate) percent(0, "family.parental_growth_rate", *f.parental_growth_rate);
  }

  void child_warnings(std::size_t c) {
    const PlanDocumentChild& d = document_.children[c];
    const PlanChild& p = plan_.children[c];
    const int n = static_cast<int>(c + 1);
    // Null when errors() got no results. start_year accepts that and leaves out its last check;
    // deposits is not called at all.
    const ChildResult* years = c < results_.children.size() ? &results_.children[c] : nullptr;

    // Read from the document and not from the resolved plan, where a rate taken over from the
    // family could not be told from the child's own.
    if (d.inflation_rate) percent(n, child_path(c, "inflation_rate"), *d.inflation_rate);
    if (d.student_growth_rate) percent(n, child_path(c, "student_growth_rate"), *d.student_growth_rate);
    if (d.parental_growth_rate) percent(n, child_path(c, "parental_growth_rate"), *d.parental_growth_rate);
    percent(n, child_path(c, "trust_yield"), d.trust_yield);

    start_year(c, years);
    names(c);

    // Also true when there is no group at all, since all_of holds for an empty range.
    const bool no_school_years =
        std::all_of(p.cost_groups.begin(), p.cost_groups.end(), [](const PlanCostGroup& g) { return g.years <= 0; });
    if (no_school_years) {
      warn("no-school-years", n, child_path(c, "cost_groups"),
           label_of(child_path(c, "cost_groups")) +
               ": no cost group has years above 0, so the report shows no school costs for the child");
    }
    if (years) deposits(c, *years);
    choices(c);
  }

  // The branches on the start text exclude one another, so a child gets at most one of those
  // warnings. The fall and spring check after them is independent and may add another.
  void start_year(std::size_t c, const ChildResult* years) {
    const PlanChild& p = plan_.children[c];
    const int n = static_cast<int>(c + 1);
    const std::string path = start_path(c);
    const std::string& text = p.school_start_year;
    // An empty text and one of blanks only both count as no start year.
    if (text.find_first_not_of(' ') == std::string::npos) {
      warn("no-start-year", n, path,
           child_label(c) +
               ": no school start year (school_start_year, age or birth_date); the report counts the child as "
               "already in school");
    } else if (!is_four_digit_year(text)) {
      // The text goes through the record decoder, so the message can quote the number that comes
      // out of it, however odd.
      const double year = decode_number(text);
      std::string message = label_of(path) + ": " + quoted(text) +
                            " is not a four-digit year; the report reads it as the year " + shortest(year);
      if (year < today_.year) {
        message += ", before " + std::to_string(today_.year) + ", and counts the child as already in school";
      }
      // Only a whole number from 1 to 99 is taken for a shortened year: 27 suggests 2027, while
      // 27.5 gets no suggestion. The range tests come first, so the cast to int sees small values
      // only.
      if (year >= 1 && year <= 99 && year == static_cast<int>(year)) {
        message += "; for " + std::to_string(2000 + static_cast<int>(year)) + " write " +
                   std::to_string(2000 + static_cast<int>(year));
      }
      // The place is the field that set the start, which may be the age or the birth date when no
      // start year is written.
      warn("start-year-not-a-year", n, path, message);
    } else if (decode_number(text) < today_.year && p.year_of_school_at_start == 1) {
      warn("started-in-year-1", n, path,
           label_of(path) + ": school started in " + text + ", before " + std::to_string(today_.year) +
               ", and year_of_school_at_start is 1: the report charges every school year of the cost groups from " +
               std::to_string(today_.year) +
               " on, as if the child were starting school now; for a child already in school, list only the "
               "school years still to come and set year_of_school_at_start to the child's year of school now");
    }
    // Any value but N brings this warning, including one that is not among the choice's letters.
    // It needs the yearly results and at least one school year.
    if (years && years->already_in_school && plan_.settings.fall_spring != 'N' && years->school_years > 0) {
      // One whole cost in plan year 1 and half a cost again in year 2 add half a year: 3 school
      // years are charged as 3.5.
      const int g = years->school_years;
      warn("fall-spring-in-school", n, fall_spring_path(),
           child_label(c) + ": already in school with fall_spring " +
               quoted(std::string(1, plan_.settings.fall_spring)) +
               ": the report charges the whole present cost in plan year 1 and half a year's cost again in plan "
               "year 2, so " +
               std::to_string(g) + (g == 1 ? " school year costs " : " school years cost ") + std::to_string(g) +
               ".5 years of costs");
    }
  }

  void names(std::size_t c) {
    const std::string& name = plan_.children[c].name;
    const int n = static_cast<int>(c + 1);
    if (name.size() > static_cast<std::size_t>(children_layout::kName.width)) return;  // the encoder refuses it
    // decode_child_name works on a whole record, so the name is put at the start of one filled up
    // with blanks. What comes back is the name as the report prints it.
    std::string record = name;
    record.resize(static_cast<std::size_t>(kChildRecordLength), ' ');
    const std::string printed = decode_child_name(record);
    const std::string path = child_path(c, "name");
    // A control byte reaches the printer as a command, and a name is never
    // meant as one.
    if (std::any_of(name.begin(), name.end(), [](char b) { return static_cast<unsigned char>(b) < 32; })) {
      add(CheckLevel::error, "name-control", n, path,
          label_of(path) + ": the name holds control characters, which the printer takes as commands");
    }
    // Blanks at the end cut nothing off, and a name of blanks only has nothing to lose, so neither
    // brings a warning. "Oskar Maria" does, as only its first part is printed.
    const std::size_t blank = name.find(' ');
    if (blank == 0 && name.find_first_not_of(' ') != std::string::npos) {
      warn("name-cut", n, path, label_of(path) + ": the name starts with a blank, so the report prints no name");
    } else if (blank != std::string::npos && name.find_first_not_of(' ', blank) != std::string::npos) {
      warn("name-cut", n, path,
           label_of(path) + ": the report prints only the part before the first blank, " + quoted(printed));
    }
    std::string changes;
    // Compares position by position, which relies on the printed name being no longer than the
    // written one and starting at the same character.
    for (std::size_t i = 0; i < printed.size(); ++i) {
      const auto written = static_cast<unsigned char>(name[i]);
      const auto shown = static_cast<unsigned char>(printed[i]);
      // Turning a to z into capitals is expected and not reported. Other codes above 96 move by 32
      // as well: "{" is 123 and comes out as 91, which is "[".
      const bool capital = written >= 'a' && written <= 'z' && shown == written - 32;
      if (shown == written || capital) continue;
      const std::string change =
          utf8(std::string(1, static_cast<char>(written))) + " as " + utf8(std::string(1, static_cast<char>(shown)));
      // A change that is already in the list is not added again, so a letter used twice is named
      // once.
      if (changes.find(change) == std::string::npos) changes += (changes.empty() ? "" : ", ") + change;
    }
    if (!changes.empty()) {
      warn("name-changed", n, path,
           label_of(path) + ": the report prints it as " + quoted(printed) + " (" + changes +
               "): it lowers every character code above 96 by 32, which makes capitals only of a to z");
    }
  }

  void deposits(std::size_t c, const ChildResult& years) {
    const std::vector<double>& deposits = plan_.children[c].annual_deposits;
    const int last = years.last_simulated_plan_year;
    // Plan years count from 1, so 0 can stand for none found.
    int first_unused = 0, last_unused = 0;
    // Entry j belongs to plan year j + 1, so index last is the first year after the table. With a
    // table of 5 years and deposits in years 7 and 8, the zero of year 6 is skipped and the range
    // is 7 to 8. With last at 0 the whole list is looked at.
    for (std::size_t j = static_cast<std::size_t>(last); j < deposits.size(); ++j) {
      if (deposits[j] == 0) continue;
      if (first_unused == 0) first_unused = static_cast<int>(j + 1);
      last_unused = static_cast<int>(j + 1);
    }
    if (first_unused == 0) return;
    const std::string path = child_path(c, "annual_deposits");
    // Plan year 1 is the current year, hence the minus one: a table of 5 years seen in 2027 ends
    // in 2031.
    std::string message = label_of(path) + ": " +
                          (last == 0 ? std::string("the child has no year in the funding account table")
                                     : "the funding account table ends in plan year " + std::to_string(last) + " (" +
                                           std::to_string(today_.year + last - 1) + ")") +
                          ", so no account takes the deposits listed for " + plan_years_text(first_unused, last_unused);
    // The summary has one row for each plan year and may be longer than the child's table. For
    // unused years 7 to 10, ten rows list them all, eight rows list those up to year 8, and six
    // rows list none, so nothing is added.
    const int summary_rows = static_cast<int>(results_.cash_flow.rows.size());
    if (last_unused <= summary_rows) {
      message += "; the cash flow summary still lists them as paid";
    } else if (first_unused <= summary_rows) {
      message += "; the cash flow summary still lists those up to plan year " + std::to_string(summary_rows) +
                 " as paid";
    }
    warn("unused-deposits", static_cast<int>(c + 1), path, message);
  }

  // A choice outside its letters: the report reads it in a way of its own,
  // said in the message. A printable ASCII letter is a warning (the record
  // files hold it, and the report prints it as it is, as in an old plan); any
  // other character is an error: a control byte, or a code page letter that
  // stands in the answers' texts as no letter a person typed for the choice.
  void choice(int n, const std::string& path, char value, const std::string& message) {
    const auto code = static_cast<unsigned char>(value);
    // The cast keeps bytes above 127 out of the warning range whatever the sign of char.
    add(code >= 32 && code < 127 ? CheckLevel::warning : CheckLevel::error, "choice", n, path, message);
  }

  void choices(std::size_t c) {
    const PlanChild& p = plan_.children[c];
    const int n = static_cast<int>(c + 1);
    const auto one = [](char ch) { return quoted(std::string(1, ch)); };
    // Returns whether the letter is one of the choice's own, so that the caller can go on with
    // further tests on it; if not, the check has already been added.
    const auto check_letter = [&](const ChoiceMeanings& meanings, char value) {
      if (meanings.is_letter(value)) return true;
      const std::string path = child_path(c, std::string(meanings.key));
      choice(n, path, value, label_of(path) + ": " + one(value) + std::string(meanings.other));
      return false;
    };
    // The result is not needed here, as no further test hangs on these two choices.
    check_letter(kDepositsToStudentChoice, p.deposits_to_student);
    check_letter(kFirstWithdrawalChoice, p.first_withdrawal_account);
    const char r = p.rollover_choice;
    const std::string path = child_path(c, std::string(kRolloverChoice.key));
    // The order matters: the letter is settled only after it has proved valid, so a bad one gets
    // its own message and not this one too. The rollover test concerns the first child alone.
    if (check_letter(kRolloverChoice, r) && c == 0 && takes_rollover(settled_rollover_choice(r))) {
      warn("rollover-into-first-child", n, path,
           label_of(path) + ": " + one(r) + " on the first child: no child comes before it, so nothing rolls over");
    }
  }

  // A reference, so the document must outlive the Checker; in check_plan it does, as the Checker
  // lasts for one expression.
  const PlanDocument& document_;
  const CalendarDate today_;
  const Plan plan_;
  // Filled only when the report trial ran through. Otherwise it keeps its constructed state, and
  // users compare the child's index with its size first.
  Results results_;
  // In the order found until run() moves the errors to the front.
  std::vector<PlanCheck> checks_;
};

}  // namespace

// Each call builds a new Checker, so nothing carries over from one document to the next.
CheckedPlan check_plan(const PlanDocument& document, const CalendarDate& today) {
  return Checker(document, today).run();
}

}  // namespace zor::planning
