// A three-way merge of plan documents, field by field: the revision both
// tabs started from (base), the revision saved meanwhile (theirs) and the
// plan on this page (mine). A field only one side changed takes that side's
// value; a field both changed to different values is a question for the
// planner. Children are matched by position, scenarios by name; a field is
// one value of the family, a child, a scenario or the settings (a child's
// deposits or cost groups are one field each).

import { samePlan } from './plan-editor.js';

// The document's fields: a map from a field's key (its place, as JSON) to
// {place, value}. place: ['family', 'inflation_rate'], ['children', 1,
// 'trust_assets'], ['scenarios', 'Lower costs', 'inflation_rate'],
// ['notes'] (a top-level value that is not a table).
function fieldsOf(doc) {
  const fields = new Map();
  const add = (place, value) => fields.set(JSON.stringify(place), { place, value });
  for (const [key, value] of Object.entries(doc || {})) {
    if (key === 'children' && Array.isArray(value)) {
      value.forEach((child, i) => {
        for (const [name, v] of Object.entries(child || {})) add(['children', i, name], v);
      });
    } else if (key === 'scenarios' && Array.isArray(value)) {
      for (const scenario of value) {
        for (const [name, v] of Object.entries(scenario || {})) add(['scenarios', scenario.name, name], v);
      }
    } else if (value !== null && typeof value === 'object' && !Array.isArray(value)) {
      for (const [name, v] of Object.entries(value)) add([key, name], v);
    } else {
      add([key], value);
    }
  }
  return fields;
}

// The document of merged fields. Scenarios keep theirs' order, then the
// ones added here; a child or scenario left without fields is gone.
function documentOf(fields, orderOfScenarios) {
  const doc = {};
  const children = [];
  const scenarios = new Map();
  for (const { place, value } of fields.values()) {
    if (value === undefined) continue;
    if (place[0] === 'children') {
      children[place[1]] = children[place[1]] || {};
      children[place[1]][place[2]] = value;
    } else if (place[0] === 'scenarios') {
      if (!scenarios.has(place[1])) scenarios.set(place[1], {});
      scenarios.get(place[1])[place[2]] = value;
    } else if (place.length === 2) {
      doc[place[0]] = doc[place[0]] || {};
      doc[place[0]][place[1]] = value;
    } else {
      doc[place[0]] = value;
    }
  }
  const kept = children.filter(Boolean);
  if (kept.length) doc.children = kept;
  const named = orderOfScenarios.filter((name) => scenarios.get(name)?.name !== undefined)
    .map((name) => scenarios.get(name));
  if (named.length) doc.scenarios = named;
  return doc;
}

const scenarioNames = (doc) => (Array.isArray(doc?.scenarios) ? doc.scenarios.map((s) => s.name) : []);

// → {merged, theirsTaken: [place], questions: [{key, place, base, theirs, mine}],
//    resolve(answers)}: `merged` holds every field both sides agree on or only
// one changed (a question's field as mine until answered); resolve() gives the
// document with each question's answer ('theirs' or 'mine', by key).
export function mergePlans(base, theirs, mine) {
  const b = fieldsOf(base);
  const t = fieldsOf(theirs);
  const m = fieldsOf(mine);
  const keys = new Set([...b.keys(), ...t.keys(), ...m.keys()]);
  const chosen = new Map();
  const theirsTaken = [];
  const questions = [];
  for (const key of keys) {
    const place = (m.get(key) || t.get(key) || b.get(key)).place;
    const [bv, tv, mv] = [b.get(key)?.value, t.get(key)?.value, m.get(key)?.value];
    if (samePlan(tv, mv) || samePlan(bv, tv)) {
      chosen.set(key, { place, value: mv });
    } else if (samePlan(bv, mv)) {
      chosen.set(key, { place, value: tv });
      theirsTaken.push(place);
    } else {
      chosen.set(key, { place, value: mv });
      questions.push({ key, place, base: bv, theirs: tv, mine: mv });
    }
  }
  const order = [...scenarioNames(theirs), ...scenarioNames(mine).filter((n) => !scenarioNames(theirs).includes(n))];
  const resolve = (answers = {}) => {
    const fields = new Map(chosen);
    for (const q of questions) {
      if (answers[q.key] === 'theirs') fields.set(q.key, { place: q.place, value: q.theirs });
    }
    return documentOf(fields, order);
  };
  return { merged: resolve(), theirsTaken, questions, resolve };
}

// The field's path as the plan form names its fields ("children[2].trust_assets").
export function pathOfPlace(place) {
  if (place[0] === 'children') return `children[${place[1] + 1}].${place[2]}`;
  return place.join('.');
}
