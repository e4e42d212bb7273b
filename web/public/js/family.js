// One family: its name as the heading, the views of it as tabs (the plan,
// its scenarios, the exact report, the revisions, the print view, name and notes), and the
// plan editors of the families opened in this tab, kept with their unsaved
// edits while the page stays open.

import { api, ApiFailure } from './api.js';
import { h } from './dom.js';
import { PlanEditor } from './plan-editor.js';
import { planView } from './plan-view.js';
import { reportView } from './report.js';
import { historyView, revisionView } from './history.js';
import { detailsView } from './details.js';
import { printView } from './print-view.js';
import { scenariosView } from './scenarios.js';
import { loadPlanLimits } from './limits.js';

const editors = new Map();

export function anyUnsaved() {
  return [...editors.values()].some((editor) => editor.dirty);
}

export function editorOf(familyId) {
  return editors.get(String(familyId)) || null;
}

export function dropEditor(familyId) {
  editors.delete(String(familyId));
}

// The family's plan editor: the one kept while it has unsaved edits, else the
// current revision read anew (another tab may have saved one), and checked,
// which also gives the server's date.
export async function editorFor(familyId) {
  const key = String(familyId);
  const kept = editors.get(key);
  if (kept && kept.dirty) return kept;
  const answer = await api('GET', `/api/families/${familyId}/plan`);
  const editor = new PlanEditor({ familyId, plan: answer.plan, revision: answer.revision });
  editor.savedAt = answer.saved_at;
  await editor.check();
  editors.set(key, editor);
  return editor;
}

const TABS = [
  { tab: undefined, label: 'Plan' },
  { tab: 'scenarios', label: 'Scenarios' },
  { tab: 'report', label: 'Exact report' },
  { tab: 'history', label: 'History' },
  { tab: 'print', label: 'Print view' },
  { tab: 'details', label: 'Name and notes' },
];

function familyHeader(family, tab) {
  return h('div', { class: 'family-head no-print' },
    h('p', { class: 'crumb' }, h('a', { href: '#/' }, 'All families')),
    h('h1', { tabindex: '-1' }, family.name),
    h('nav', { class: 'tabs', 'aria-label': 'This family' },
      h('ul', {}, TABS.map((t) => h('li', {},
        h('a', {
          href: `#/families/${family.id}${t.tab ? `/${t.tab}` : ''}`,
          'aria-current': t.tab === tab ? 'page' : false,
        }, t.label))))));
}

export async function familyView(main, [id, tab, number]) {
  let family;
  try {
    [family] = await Promise.all([api('GET', `/api/families/${id}`), loadPlanLimits()]);
  } catch (e) {
    if (e instanceof ApiFailure && e.status === 404) {
      dropEditor(id);
      throw new Error(`There is no family number ${id} in this workspace; it may have been deleted.`);
    }
    throw e;
  }
  const panel = h('div', { class: 'tab-panel' });
  main.append(familyHeader(family, tab), panel);
  if (tab === 'report') await reportView(panel, family, number ? Number(number) : null);
  else if (tab === 'history' && number) await revisionView(panel, family, Number(number));
  else if (tab === 'history') await historyView(panel, family);
  else if (tab === 'print') await printView(panel, family);
  else if (tab === 'scenarios') await scenariosView(panel, family);
  else if (tab === 'details') await detailsView(panel, family);
  else await planView(panel, family);
}
