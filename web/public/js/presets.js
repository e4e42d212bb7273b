// The school-type presets of GET /api/presets (published yearly costs of a
// school type and their typical growth), asked for once a page, and their
// names in words.

import { api } from './api.js';

let asked = null;

export function presets() {
  if (!asked) {
    asked = api('GET', '/api/presets').then((answer) => {
      const list = answer.presets || [];
      for (const preset of list) preset.year = answer.year;
      return list;
    }).catch((e) => {
      asked = null;
      throw e;
    });
  }
  return asked;
}

const WORDS = {
  'public-two-year': 'Public two-year college',
  'public-four-year-in-state': 'Public four-year college, in state',
  'public-four-year-out-of-state': 'Public four-year college, out of state',
  'private-nonprofit-four-year': 'Private nonprofit four-year college',
};

export function presetTitle(preset) {
  return WORDS[preset.name] || preset.name;
}

// The cost it fills in is the published one grown by the type's own rise
// to the plan's current year, and the text says so.
export function presetText(preset) {
  const shown = preset.display;
  const grown = shown.published_cost !== undefined && preset.published_cost !== preset.present_cost;
  return `${presetTitle(preset)}: ${shown.present_cost} a year for ${preset.school_years} years, `
    + `rising ${shown.yearly_growth_percent} a year `
    + (grown ? `(${shown.published_cost} in ${preset.academic_year}, grown by its rise to ${preset.year})`
      : `(${preset.academic_year})`);
}

// The child's costs from the preset, as a plan's preset fills them: one cost
// group of the preset's years at tuition and fees + housing and food; the
// first group's gifts and grants and the student's earnings stay; the
// child's yearly rise becomes the preset's growth unless it has its own.
export function fillFromPreset(child, preset) {
  fillCosts(child, preset.present_cost, preset.school_years, preset.yearly_growth_percent);
}

// One cost group of `years` at `presentCost` (a preset's or a named
// college's), the first group's gifts, grants and earnings kept, and the
// rise as the child's unless it has its own.
export function fillCosts(child, presentCost, years, rise) {
  const first = (Array.isArray(child.cost_groups) && child.cost_groups[0]) || {};
  const group = { present_cost: presentCost, years };
  if (first.gifts_grants !== undefined) group.gifts_grants = first.gifts_grants;
  if (first.student_earnings !== undefined) group.student_earnings = first.student_earnings;
  child.cost_groups = [group];
  if (child.inflation_rate === undefined) child.inflation_rate = rise;
}
