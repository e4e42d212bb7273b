/*
 * Applies a scenario by writing its values into a copy of the plan, and tells the same values in
 * short phrases. Writer copies everything but the scenarios, lays on the values meant for every
 * child, then each entry for a single child, so that an entry wins over the general value. A value
 * that cannot be applied throws a PlanFileError with the path of its key, and check_scenarios
 * applies each scenario for that error alone. The descriptions read the scenario directly, without
 * applying it, and so must cope with entries that Writer would refuse.
 */
#include "planning/scenarios.h"

#include <algorithm>

#include "planfile/plan_fields.h"
#include "planning/number_forms.h"
#include "planning/school_presets.h"

namespace zor::planning {

namespace {

using planfile::item_path;
using planfile::kScenariosKey;

// Indexes here count from 0 but children are numbered from 1 in messages, so index 0 is passed on
// as child 1.
std::string child_name(const PlanDocumentChild& child, std::size_t index) {
  return child_name_text(child.name, static_cast<int>(index) + 1);
}

// Builds the plan of one scenario. It refers to the document and the scenario without copying
// them, so both must outlive it. write() changes out_ in place and is meant to be called once: a
// second call would add the sums of money again.
class Writer {
 public:
  // An index past the last scenario throws std::out_of_range here, before anything is copied.
  Writer(const PlanDocument& document, std::size_t s)
      : base_(document), scenario_(document.scenarios.at(s)), path_(item_path(kScenariosKey, s)) {
    // The plan without its scenarios: copying them (and their keys' places)
    // for each scenario would make the work grow with the square of their
    // number.
    out_.family = document.family;
    // A member added to PlanDocument must be copied here too, or every scenario's plan would
    // silently lose it.
    out_.children = document.children;
    out_.settings = document.settings;
    out_.risk = document.risk;
    out_.client = document.client;
    out_.finances = document.finances;
    out_.notes = document.notes;
    // (Every member of PlanDocument but the scenarios' is copied.) The
    // scenarios' places are the keys from "scenarios" up to "scenariot".
    std::string after = kScenariosKey;
    ++after.back();
    // lower_bound gives the first key not before its argument, so the two inserts take the keys
    // before the scenarios' range and those after it, and leave out just the range between.
    const auto first = document.places.lower_bound(kScenariosKey);
    const auto last = document.places.lower_bound(after);
    out_.places.insert(document.places.begin(), first);
    out_.places.insert(last, document.places.end());
  }

  // The order of the steps decides which value wins: presets before rates, the values for all
  // children before the entries for one.
  PlanDocument write() {
    const ScenarioValues& values = scenario_.values;
    if (values.preset) {
      for (std::size_t c = 0; c < out_.children.size(); ++c) put_preset(c, *values.preset, path_ + ".preset");
    }
    // After the presets, so that an inflation rate the scenario itself gives replaces the growth a
    // preset may have brought.
    for (std::size_t c = 0; c < out_.children.size(); ++c) put_rates_and_years(c, values);
    if (values.rollover_choice) {
      // Starts at the second child: the choice belongs to the child that receives a rollover, and
      // the first has no child before it to give one.
      for (std::size_t c = 1; c < out_.children.size(); ++c) out_.children[c].rollover_choice = *values.rollover_choice;
    }
    if (values.student_account_owner) {
      for (PlanDocumentChild& child : out_.children) child.student_account_owner = values.student_account_owner;
    }
    if (values.sum_now) {
      // The sum needs a child to go to, so it is refused without one, while the loops above simply
      // do nothing.
      if (out_.children.empty()) fail(path_ + ".sum_now", "the plan has no children to take the sum");
      add_sum_now(0, *values.sum_now);
    }
    out_.risk = overlaid(out_.risk, scenario_.risk);
    // Entries are applied in file order on top of the general values, so a later entry for the
    // same child replaces what an earlier one set. Sums add up instead: 1000 for the family and
    // 500 for child 1 raise that child's first deposit by 1500.
    for (std::size_t k = 0; k < scenario_.children.size(); ++k) {
      const ScenarioChild& entry = scenario_.children[k];
      const std::string entry_path = item_path(path_ + "." + planfile::kChildrenKey, k);
      const std::size_t c = child_index(entry, entry_path);
      const ScenarioValues& v = entry.values;
      if (v.preset) put_preset(c, *v.preset, entry_path + ".preset");
      put_rates_and_years(c, v);
      PlanDocumentChild& child = out_.children[c];
      if (v.rollover_choice) child.rollover_choice = *v.rollover_choice;
      if (v.student_account_owner) child.student_account_owner = v.student_account_owner;
      if (v.sum_now) add_sum_now(c, *v.sum_now);
      child.risk = overlaid(child.risk, entry.risk);
      if (entry.school_start_year) {
        // The year now states the start by itself; the ages and the birth date are cleared so that
        // no second, different start can be worked out from them.
        child.school_start_year = *entry.school_start_year;
        child.age.reset();
        child.birth_date.reset();
        child.school_start_age.reset();
      }
      for (std::size_t g = 0; g < entry.cost_groups.size(); ++g) {
        const ScenarioCostGroup& group = entry.cost_groups[g];
        const std::string group_path = item_path(entry_path + "." + planfile::kCostGroupsKey, g) + ".group";
        // Counted again for each entry on the child as it stands by now, so that the groups of a
        // preset written above, not those of the original plan, are the ones that count.
        const int groups = groups_in_use(child);
        if (group.group < 1 || group.group > groups) {
          fail(group_path, child_name(child, c) + " has " + std::to_string(groups) +
                               (groups == 1 ? " cost group" : " cost groups") + "; there is no cost group " +
                               std::to_string(group.group));
        }
        // A preset clears the college, so this refuses a cost only for a child that still has its
        // named college at this point.
        if (group.present_cost && child.college) {
          fail(group_path, child_name(child, c) +
                               "'s costs are those of the named college; a scenario names a preset for other costs");
        }
        if (group.present_cost) {
          // Groups are numbered from 1, so group 2 is index 1. The range check above keeps the
          // index inside the vector, as the count of groups in use cannot exceed its size.
          child.cost_groups[static_cast<std::size_t>(group.group - 1)].present_cost = *group.present_cost;
        }
      }
    }
    return out_;
  }

 private:
  // The place is looked up in the original document, because the copy no longer has the places of
  // the scenarios' keys.
  [[noreturn]] void fail(const std::string& path, const std::string& reason) const {
    throw PlanFileError(path, base_.place_of(path), "scenario \"" + scenario_.name + "\": " + reason);
  }

  // The cost groups the child has: up to the last one in use.
  static int groups_in_use(const PlanDocumentChild& child) {
    // An unused group before a used one still counts: with groups 1 and 3 in use and 2 all zero
    // the result is 3. With none in use it is 0, and any cost group entry is then refused.
    int n = 0;
    for (std::size_t g = 0; g < child.cost_groups.size(); ++g) {
      const PlanCostGroup& group = child.cost_groups[g];
      if (group.years != 0 || group.present_cost != 0 || group.gifts_grants != 0 || group.student_earnings != 0) {
        n = static_cast<int>(g) + 1;
      }
    }
    return n;
  }

  // Gives the child's index from 0, by number when the entry has one, else by name. An entry
  // without a number must have a name, which is read without a test. Names are compared as stored
  // bytes and turned into UTF-8 only for the messages.
  std::size_t child_index(const ScenarioChild& entry, const std::string& entry_path) const {
    const std::string path = entry_path + "." + planfile::kScenarioChildKey;
    const std::size_t n = out_.children.size();
    if (entry.number) {
      if (*entry.number < 1 || static_cast<std::size_t>(*entry.number) > n) {
        fail(path, "the plan has no child " + std::to_string(*entry.number) + " (it has " + std::to_string(n) +
                       (n == 1 ? " child)" : " children)"));
      }
      return static_cast<std::size_t>(*entry.number - 1);
    }
    std::vector<std::size_t> found;
    std::string names;
    for (std::size_t c = 0; c < n; ++c) {
      if (out_.children[c].name == *entry.name) found.push_back(c);
      // Joins the names for the message as a sentence would: "A and B" for two children, "A, B and
      // C" for three.
      names += (c == 0 ? "" : c + 1 == n ? " and " : ", ") + child_name(out_.children[c], c);
    }
    if (found.empty()) {
      fail(path, "the plan has no child named \"" + utf8_of_bytes(*entry.name) + "\" (" +
                     (n == 0 ? std::string("it has no children") : "its children: " + names) +
                     "; a name is matched exactly, or give the child's number)");
    }
    // A name that fits several children is refused rather than given to the first. The message
    // proposes the first match by number: matches at indexes 1 and 3 suggest child = 2.
    if (found.size() > 1) {
      fail(path, std::to_string(found.size()) + " children are named \"" + utf8_of_bytes(*entry.name) +
                     "\"; give the child's number instead (child = " + std::to_string(found[0] + 1) + ")");
    }
    return found[0];
  }

  // Looks the name up before touching the child. The path is the caller's, since the preset may
  // stand in the scenario itself or in one child's entry, and the error must point to the right
  // one.
  void put_preset(std::size_t c, const std::string& name, const std::string& path) {
    const SchoolPreset* preset = find_school_preset(name);
    if (!preset) {
      fail(path, "there is no school-type preset \"" + utf8_of_bytes(name) + "\" (the presets: " +
                     school_preset_names() + ")");
    }
    PlanDocumentChild& child = out_.children[c];
    // The preset's costs stand instead of a named college's.
    child.college.reset();
    child.college_residency.reset();
    child.college_housing.reset();
    // Its growth, unless the child's inflation is set already: by the
    // plan's own child, or by this scenario for every child. A scenario is
    // written in without the plan's date, so it takes the published cost.
    apply_school_preset(child, *preset, !child.inflation_rate, preset->first_year);
  }

  // A value that is not set leaves the child's own in place. The tests ask whether a value is
  // there, not what it is, so a rate given as 0 is written too.
  void put_rates_and_years(std::size_t c, const ScenarioValues& v) {
    PlanDocumentChild& child = out_.children[c];
    if (v.inflation_rate) child.inflation_rate = v.inflation_rate;
    if (v.student_growth_rate) child.student_growth_rate = v.student_growth_rate;
    if (v.parental_growth_rate) child.parental_growth_rate = v.parental_growth_rate;
    if (v.saving_from) child.saving_from = v.saving_from;
    if (v.saving_to) child.saving_to = v.saving_to;
  }

  // Adds to the first deposit and leaves the later ones alone: deposits of 2000 and 2000 with a
  // sum of 10000 become 12000 and 2000. An empty list first gets a 0 to add to.
  void add_sum_now(std::size_t c, double sum) {
    std::vector<double>& deposits = out_.children[c].annual_deposits;
    if (deposits.empty()) deposits.push_back(0);
    deposits[0] += sum;
  }

  const PlanDocument& base_;
  const PlanScenario& scenario_;
  std::string path_;
  PlanDocument out_;
};

// Appends one phrase for each value that is set. An empty who means the values hold for the whole
// family and nothing is added in brackets; sum_note takes the place of that suffix for the sum,
// which goes to one child even when the family gives it.
void describe(std::vector<std::string>& out, const ScenarioValues& v, const std::string& who,
              const std::string& sum_note = "") {
  const std::string suffix = who.empty() ? "" : " (" + who + ")";
  if (v.preset) out.push_back("school type " + utf8_of_bytes(*v.preset) + suffix);
  if (v.inflation_rate) out.push_back("cost inflation " + percent_text(*v.inflation_rate) + suffix);
  if (v.parental_growth_rate) out.push_back("parental growth " + percent_text(*v.parental_growth_rate) + suffix);
  if (v.student_growth_rate) out.push_back("student growth " + percent_text(*v.student_growth_rate) + suffix);
  // Two ends make one phrase: 2026 and 2030 give "saving 2026 to 2030", while 2030 alone as the
  // end gives "saving until 2030".
  if (v.saving_from && v.saving_to) {
    out.push_back("saving " + std::to_string(*v.saving_from) + " to " + std::to_string(*v.saving_to) + suffix);
  } else if (v.saving_from) {
    out.push_back("saving from " + std::to_string(*v.saving_from) + suffix);
  } else if (v.saving_to) {
    out.push_back("saving until " + std::to_string(*v.saving_to) + suffix);
  }
  if (v.sum_now) out.push_back(whole_units(*v.sum_now) + " more now" + (sum_note.empty() ? suffix : sum_note));
  if (v.rollover_choice) out.push_back("rollover \"" + utf8_of_bytes(std::string(1, *v.rollover_choice)) + "\"" + suffix);
  if (v.student_account_owner) {
    // Any owner other than "parent" is described as the student.
    out.push_back(*v.student_account_owner == "parent" ? "student account held as the parents' education savings" + suffix
                                                        : "student account held in the student's name" + suffix);
  }
}

// The keys a risk table of the scenario sets, for its description:
// "paths, seed".
template <class Record>
void set_keys(std::string& out, const std::vector<planfile::Field<Record>>& fields, const Record& record) {
  for (const auto& field : fields) {
    const bool set = std::visit(
        [&](auto member) {
          // Decided at compile time for each type of member: an optional can tell whether it was
          // set, while a member without has_value cannot and its key is never listed.
          if constexpr (requires { (record.*member).has_value(); }) {
            return (record.*member).has_value();
          } else {
            return false;
          }
        },
        field.member);
    if (set) out += (out.empty() ? "" : ", ") + std::string(field.key);
  }
}

// Takes the glide path apart from the other risk settings because a child's entry has nothing but
// a glide path; its caller passes empty settings beside it. Both sets of keys go into one list,
// and no phrase is added when it stays empty.
void describe_risk(std::vector<std::string>& out, const PlanRiskSettings& risk, const PlanGlidePath& glide,
                   const std::string& who) {
  std::string keys;
  set_keys(keys, planfile::risk_fields(), risk);
  set_keys(keys, planfile::glide_fields(), glide);
  if (!keys.empty()) out.push_back("risk settings: " + keys + (who.empty() ? "" : " (" + who + ")"));
}

}  // namespace

// The plan returned has no scenarios left, so another scenario has to be taken from the original
// document, not from this result.
PlanDocument with_scenario(const PlanDocument& document, std::size_t s) { return Writer(document, s).write(); }

// The plans built are thrown away. The first scenario that cannot be applied ends the loop with
// its error, so later ones are not reached.
void check_scenarios(const PlanDocument& document) {
  for (std::size_t s = 0; s < document.scenarios.size(); ++s) with_scenario(document, s);
}

// Lists the family's values first, then the entries in file order. An index past the last scenario
// throws std::out_of_range.
std::vector<std::string> scenario_descriptions(const PlanDocument& document, std::size_t s) {
  const PlanScenario& scenario = document.scenarios.at(s);
  std::vector<std::string> out;
  // The family's sum goes to the first child.
  describe(out, scenario.values, "",
           document.children.empty() ? "" : " (into " + child_name(document.children[0], 0) + "'s deposits)");
  describe_risk(out, scenario.risk, scenario.risk.glide, "");
  for (const ScenarioChild& entry : scenario.children) {
    std::string who;
    if (entry.name) {
      // The range is tested before the child is looked up, because nothing here has passed through
      // child_index: an entry for child 9 of a plan with two children is shown as "child 9" and
      // does not fail.
      who = utf8_of_bytes(*entry.name);
    } else if (entry.number && *entry.number >= 1 && static_cast<std::size_t>(*entry.number) <= document.children.size()) {
      who = child_name(document.children[static_cast<std::size_t>(*entry.number - 1)],
                       static_cast<std::size_t>(*entry.number - 1));
    } else {
      who = "child " + std::to_string(entry.number.value_or(0));
    }
    describe(out, entry.values, who);
    describe_risk(out, {}, entry.risk, who);
    if (entry.school_start_year) out.push_back("school from " + utf8_of_bytes(*entry.school_start_year) + " (" + who + ")");
    for (const ScenarioCostGroup& group : entry.cost_groups) {
      // An entry that names a group without a cost changes nothing, so it gets no phrase.
      if (group.present_cost) {
        out.push_back("cost group " + std::to_string(group.group) + " at " + whole_units(*group.present_cost) +
                      " a year (" + who + ")");
      }
    }
  }
  return out;
}

}  // namespace zor::planning
