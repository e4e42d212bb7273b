// The plan tab: the save bar, the list of the plan's errors (and of the
// messages that belong to no one field), a stale save's conflict, and the
// form. Panels that show figures of the plan as it is typed stand between
// the bar and the form and listen to the editor's "checked" event.

import { ApiFailure, NoAnswer } from './api.js';
import { h, clear, localTime, announce } from './dom.js';
import { planForm, placeChecks, focusCheck } from './plan-form.js';
import { editorFor, dropEditor } from './family.js';
import { go } from './router.js';
import { answerPanel } from './answer-panel.js';
import { confirmDialog } from './dialog.js';

function plural(n, one, many) {
  return `${n} ${n === 1 ? one : many}`;
}

export async function planView(panel, family) {
  const editor = await editorFor(family.id);
  if (editor.viewAbort) editor.viewAbort.abort();
  editor.viewAbort = new AbortController();
  const signal = editor.viewAbort.signal;

  const status = h('p', { class: 'save-status', role: 'status' });
  const revisionText = h('p', { class: 'revision-text' });
  const saveButton = h('button', { type: 'button', class: 'primary save' }, 'Save');
  // Discard is offered while there are changes to save.
  const discardButton = h('button', { type: 'button', class: 'quiet', hidden: !editor.dirty }, 'Discard the changes');
  const summary = h('section', { class: 'check-summary', 'aria-label': 'Checks of the plan', tabindex: '-1' });
  const conflict = h('div', { class: 'conflict-slot' });
  const form = planForm(editor);
  const answer = answerPanel(editor);

  const showRevision = () => {
    revisionText.textContent = `Revision ${editor.baseRevision}${editor.savedAt ? `, saved ${localTime(editor.savedAt)}` : ''}`
      + (editor.dirty ? ' — changes not saved yet' : '');
  };

  const showChecks = () => {
    clear(summary);
    if (editor.checkFailure) {
      summary.append(h('p', { class: 'notice' }, `The plan could not be checked: ${editor.checkFailure.message}`));
      return;
    }
    const checks = editor.checks || { errors: [], warnings: [] };
    const unplaced = placeChecks(form, checks);
    const errors = checks.errors || [];
    const warnings = checks.warnings || [];
    const listed = [...errors, ...unplaced.filter((c) => c.level !== 'error')];
    if (errors.length === 0 && warnings.length === 0) {
      summary.append(h('p', { class: 'all-clear' }, 'No errors, no warnings.'));
      return;
    }
    const errorCount = errors.length ? plural(errors.length, 'error', 'errors') : 'No errors';
    summary.append(h('p', { class: errors.length ? 'count has-errors' : 'count' },
      `${errorCount}, ${plural(warnings.length, 'warning', 'warnings')}`
      + (errors.length ? ': a plan with errors cannot be saved.' : ', each shown next to its field.')));
    if (listed.length) {
      summary.append(h('ul', { class: 'check-list' }, listed.map((check) => {
        const placed = !unplaced.includes(check);
        return h('li', { class: check.level },
          h('strong', {}, check.level === 'error' ? 'Error: ' : 'Warning: '), check.message,
          placed ? h('button', { type: 'button', class: 'link-button', onclick: () => focusCheck(form, check) },
            'Go to the field') : null);
      })));
    }
  };

  const showConflict = () => {
    const theirs = editor.conflictRevision;
    clear(conflict).append(h('div', { class: 'panel conflict', role: 'alert' },
      h('h2', {}, 'Not saved: the plan was saved elsewhere'),
      h('p', {}, `Revision ${theirs} of this plan was saved in another tab or window after you opened revision `
        + `${editor.baseRevision} here. Your changes are still on this page.`),
      h('div', { class: 'button-row' },
        h('button', {
          type: 'button', class: 'primary',
          onclick: async () => {
            editor.baseRevision = theirs;
            clear(conflict);
            await save();
          },
        }, `Keep my changes and save them over revision ${theirs}`),
        h('button', {
          type: 'button',
          onclick: async () => {
            dropEditor(family.id);
            announce(`Revision ${theirs} loaded`);
            go(`#/families/${family.id}`);
          },
        }, `Drop my changes and load revision ${theirs}`))));
    conflict.querySelector('button').focus();
  };

  async function save() {
    saveButton.disabled = true;
    status.textContent = 'Saving…';
    try {
      const result = await editor.save();
      if (result.saved) {
        const warnings = editor.checks.warnings.length;
        status.textContent = `Saved as revision ${result.revision}`
          + (warnings ? `, with ${plural(warnings, 'warning', 'warnings')}.` : '.');
        clear(conflict);
      } else if (result.errors) {
        status.textContent = `Not saved: the plan has ${plural(result.errors.length, 'error', 'errors')}. `
          + 'Each is shown next to its field; correct them and save again.';
        summary.focus();
      } else if (result.conflict) {
        status.textContent = `Not saved: revision ${result.conflict} was saved meanwhile.`;
      }
    } catch (e) {
      const reason = e instanceof ApiFailure || e instanceof NoAnswer ? e.message : String(e);
      status.textContent = `Not saved: ${reason}`;
    } finally {
      saveButton.disabled = false;
      discardButton.hidden = !editor.dirty;
      showRevision();
    }
  }

  saveButton.addEventListener('click', save);
  discardButton.addEventListener('click', async () => {
    const yes = await confirmDialog({
      title: 'Discard the changes?',
      text: `The plan on this page goes back to revision ${editor.baseRevision} as it was saved; the changes made since are lost.`,
      yes: 'Discard the changes', no: 'Keep them',
    });
    if (!yes) return;
    editor.discard();
    announce(`Changes discarded: the plan is revision ${editor.baseRevision} again`);
    go(`#/families/${family.id}`);
  });
  editor.addEventListener('checked', showChecks, { signal });
  editor.addEventListener('checked', answer.refresh, { signal });
  editor.addEventListener('rendered', showChecks, { signal });
  editor.addEventListener('change', () => {
    if (!status.textContent.startsWith('Saving')) {
      status.textContent = editor.dirty ? 'Changes not saved yet.' : `No changes: the plan is as revision ${editor.baseRevision} holds it.`;
    }
    discardButton.hidden = !editor.dirty;
    showRevision();
  }, { signal });
  editor.addEventListener('conflict', showConflict, { signal });

  panel.append(
    h('div', { class: 'save-bar' }, saveButton, discardButton, status, revisionText),
    conflict,
    summary,
    answer.element,
    form);
  showRevision();
  showChecks();
  answer.refresh();
  if (editor.dirty) status.textContent = 'Changes not saved yet.';
  // The server's checks of what is on the page now (also after coming back).
  if (editor.dirty) editor.scheduleCheck();
}
