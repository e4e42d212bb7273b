#pragma once

// Scenarios: the plan's [[scenarios]] written into the plan document in
// memory, as a person would write them by hand into a copy of the plan file
// (the record files are never touched). The document that comes out is a
// plain plan without scenarios: `zorplan summary` on it gives the figures
// that `zorplan compare` shows for the scenario.
//
// What each value does, for every child (in [[scenarios]]) or for the one
// child of a [[scenarios.children]] table (named by its number in the plan,
// from 1, or by its name exactly as the plan writes it):
// - inflation_rate, student_growth_rate, parental_growth_rate: the child's
//   rate (whatever the child or the family gave before);
// - preset: the child's cost groups from the school-type preset
//   (school_presets.h); its cost inflation becomes the preset's growth,
//   unless the scenario sets an inflation for the child or the child sets
//   its own in the plan;
// - saving_from, saving_to: the child's first and last year of saving: its
//   own deposits outside them count as 0 (none is moved), and the deposit
//   that closes a shortfall is sought within them;
// - sum_now: added to the child's deposit of the current year (plan year 1),
//   which goes where the child's deposits go; for the family, the first
//   child's (file order), whose rollover may carry what is left to the next;
// - rollover_choice: the child's; for the family, every child's but the
//   first's (the first has no child before it);
// - student_account_owner: who owns the child's student account, for the
//   aid estimate ("student" or "parent"); the model's figures stay as they
//   are;
// - school_start_year (a child's only): the child's start year, instead of
//   its age or birth date;
// - [[scenarios.children.cost_groups]] (a child's only): a cost group's
//   present cost (group from 1, one of the groups the child has).
// The values for every child come first, then each child's table in order;
// within a child's table the preset first, then the rest.
//
// - [scenarios.risk]: the risk simulation's settings, each key over the
//   plan's [risk] key (its glide path keys too, for every child that sets
//   none of its own, as [risk]'s are); the keys it leaves out stay the
//   plan's;
// - [scenarios.children.risk] (a child's only): the child's glide path
//   keys, each over the child's own [children.risk] key.

#include <string>
#include <vector>

#include "planfile/plan_document.h"

namespace zor::planning {

// The plan with scenario `s` (from 0, of document.scenarios) written in,
// without any scenarios. A scenario that names a child, a cost group or a
// preset that does not exist throws PlanFileError at its field path
// ("scenarios[2].children[1].child") with the reason naming it.
PlanDocument with_scenario(const PlanDocument& document, std::size_t s);

// Every scenario checked as with_scenario checks it; throws the first
// PlanFileError.
void check_scenarios(const PlanDocument& document);

// The scenario's values in a few words each, for a table's reader:
// "inflation 7 % (every child)", "Mira: preset private-nonprofit-four-year".
std::vector<std::string> scenario_descriptions(const PlanDocument& document, std::size_t s);

}  // namespace zor::planning
