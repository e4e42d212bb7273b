// A family's revisions, newest first: each can be looked at (the plan as it
// was, read only, and its exact report) and restored (saved again as the
// newest revision).

import { api, ApiFailure } from './api.js';
import { h, localTime, announce, scrollFrame } from './dom.js';
import { PlanEditor } from './plan-editor.js';
import { planForm, placeChecks } from './plan-form.js';
import { confirmDialog } from './dialog.js';
import { editorOf, dropEditor } from './family.js';
import { go } from './router.js';
import { serverSignsIn } from './sign-in.js';

async function restore(family, number, note) {
  const editor = editorOf(family.id);
  if (editor && editor.dirty) {
    const yes = await confirmDialog({
      title: `Restore revision ${number}?`,
      text: 'The plan has changes that are not saved yet; restoring this revision replaces them on the page.',
      yes: `Restore revision ${number}`, no: 'Keep my changes',
    });
    if (!yes) return;
  }
  try {
    const current = await api('GET', `/api/families/${family.id}`);
    const answer = await api('POST', `/api/families/${family.id}/revisions/${number}/restore`,
      { json: { base_revision: current.revision } });
    dropEditor(family.id);
    announce(`Revision ${number} restored as revision ${answer.revision}`);
    go(`#/families/${family.id}`);
  } catch (e) {
    note.textContent = e instanceof ApiFailure && e.status === 409
      ? 'Not restored: the plan was saved elsewhere meanwhile; look at the list again.'
      : `Not restored: ${e.message}`;
  }
}

export async function historyView(panel, family) {
  const answer = await api('GET', `/api/families/${family.id}/revisions`);
  const note = h('p', { class: 'form-note', role: 'status' });
  const newest = answer.revisions.length ? answer.revisions[0].number : 0;
  panel.append(h('section', { class: 'panel', 'aria-labelledby': 'history-heading' },
    h('h2', { id: 'history-heading' }, 'Revisions'),
    h('p', { class: 'help' }, 'Every save keeps the plan as it was; the newest comes first.'),
    scrollFrame('Revisions',
      h('table', { class: 'revisions' },
        h('thead', {}, h('tr', {}, h('th', { scope: 'col' }, 'Revision'), h('th', { scope: 'col' }, 'Saved'),
          h('th', { scope: 'col' }, 'How'), h('th', { scope: 'col' }, h('span', { class: 'visually-hidden' }, 'Actions')))),
        h('tbody', {}, answer.revisions.map((revision) => h('tr', {},
          h('th', { scope: 'row' }, String(revision.number)),
          h('td', {}, localTime(revision.saved_at)),
          h('td', {}, revision.note),
          h('td', { class: 'actions' },
            h('a', { href: `#/families/${family.id}/history/${revision.number}` }, `View revision ${revision.number}`),
            revision.number === newest ? h('span', { class: 'current-mark' }, ' (current)') : h('button', {
              type: 'button', class: 'quiet', onclick: () => restore(family, revision.number, note),
            }, `Restore revision ${revision.number}`))))))),
    note));
  await auditTrail(panel, family);
}

// On a firm's server: who saved, restored, shared, exported or deleted what,
// and when. A planner's own server keeps no trail.
async function auditTrail(panel, family) {
  if (!serverSignsIn()) return;
  const trail = await api('GET', `/api/families/${family.id}/audit`);
  panel.append(h('section', { class: 'panel', 'aria-labelledby': 'audit-heading' },
    h('h2', { id: 'audit-heading' }, 'Who did what'),
    scrollFrame('Who did what',
      h('table', { class: 'audit' },
        h('thead', {}, h('tr', {}, h('th', { scope: 'col' }, 'When'), h('th', { scope: 'col' }, 'Who'),
          h('th', { scope: 'col' }, 'What'), h('th', { scope: 'col' }, 'Detail'))),
        h('tbody', {}, trail.entries.slice().reverse().map((entry) => h('tr', {},
          h('td', {}, localTime(entry.at)), h('td', {}, entry.account), h('td', {}, entry.action),
          h('td', {}, entry.detail))))))));
}

export async function revisionView(panel, family, number) {
  const answer = await api('GET', `/api/families/${family.id}/revisions/${number}`);
  const note = h('p', { class: 'form-note', role: 'status' });
  const editor = new PlanEditor({ familyId: family.id, plan: answer.plan, revision: answer.revision, readOnly: true });
  await editor.check();
  const form = planForm(editor);
  placeChecks(form, editor.checks || { errors: [], warnings: [] });
  panel.append(h('section', { class: 'panel', 'aria-labelledby': 'revision-heading' },
    h('h2', { id: 'revision-heading' }, `Revision ${answer.revision}, as saved ${localTime(answer.saved_at)}`),
    h('p', { class: 'help' }, `${answer.note}. This is how the plan stood then; nothing here can be changed.`),
    h('div', { class: 'button-row' },
      h('a', { href: `#/families/${family.id}/history` }, 'All revisions'),
      h('a', { href: `#/families/${family.id}/report/${answer.revision}` }, `Its exact report`),
      family.revision === answer.revision ? null : h('button', {
        type: 'button', class: 'primary', onclick: () => restore(family, answer.revision, note),
      }, `Restore revision ${answer.revision}`)),
    note),
  h('div', { class: 'read-only' }, form));
}
