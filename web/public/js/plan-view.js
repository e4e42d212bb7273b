// The plan tab: the save bar, the list of the plan's errors (and of the
// messages that belong to no one field), a stale save's conflict, and the
// form. Panels that show figures of the plan as it is typed stand between
// the bar and the form and listen to the editor's "checked" event.

import { api, ApiFailure, NoAnswer } from './api.js';
import { h, clear, localTime, announce } from './dom.js';
import { planForm, placeChecks, focusCheck } from './plan-form.js';
import { editorFor, dropEditor } from './family.js';
import { go } from './router.js';
import { answerPanel } from './answer-panel.js';
import { aidPanel } from './aid-panel.js';
import { confirmDialog } from './dialog.js';
import { mergePlans, pathOfPlace } from './plan-merge.js';
import { askMergeQuestions } from './merge-dialog.js';
import { watchFamily } from './family-events.js';

// Names of the fields the form shows as more than one box (a list's values).
const LIST_FIELDS = { annual_deposits: 'Yearly deposits', cost_groups: 'School costs (cost groups)' };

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
  // What the server told of this family's changes elsewhere.
  const news = h('div', { class: 'news-slot' });
  let form = planForm(editor);
  const answer = answerPanel(editor);
  const aid = aidPanel(editor);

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

  // A field of the plan document as this page labels it: its section's
  // heading and its field's label.
  const labelOf = (place) => {
    if (place[0] === 'scenarios') return `Scenario ${place[1]}: ${place[2]}`;
    const section = form.querySelector(`[data-path="${CSS.escape(place[0] === 'children' ? `children[${place[1] + 1}]` : place[0])}"]`);
    const heading = section ? section.querySelector('h2, h3') : null;
    const label = form.querySelector(`.field[data-path="${CSS.escape(pathOfPlace(place))}"] > label`);
    const name = label ? label.textContent : (LIST_FIELDS[place[place.length - 1]] || place[place.length - 1]);
    if (heading) return `${heading.textContent}: ${name}`;
    return place[0] === 'children' ? `Child ${place[1] + 1}: ${name}` : name;
  };

  // The form anew, of the document as the editor now holds it.
  const renderForm = () => {
    const fresh = planForm(editor);
    form.replaceWith(fresh);
    form = fresh;
    showChecks();
  };

  // The current revision merged into the plan on this page, field by field
  // against the revision this page started from; the fields both changed
  // are asked about. → {revision, taken} once merged, null when the
  // planner cancelled the question.
  async function mergeWithCurrent(confirm) {
    const current = await api('GET', `/api/families/${family.id}/plan`);
    const merge = mergePlans(editor.saved, current.plan, editor.doc);
    let doc = merge.merged;
    if (merge.questions.length) {
      const answers = await askMergeQuestions({
        questions: merge.questions.map((q) => ({ ...q, label: labelOf(q.place) })),
        baseRevision: editor.baseRevision, theirsRevision: current.revision, confirm,
      });
      if (!answers) return { cancelled: current.revision };
      doc = merge.resolve(answers);
    }
    const taken = merge.theirsTaken.map(labelOf);
    editor.saved = structuredClone(current.plan);
    editor.baseRevision = current.revision;
    editor.savedAt = current.saved_at;
    editor.doc = doc;
    editor.stash.clear();
    renderForm();
    editor.touch();
    clear(news);
    return { revision: current.revision, taken };
  }

  const showConflict = (theirs) => {
    clear(conflict).append(h('div', { class: 'panel conflict', role: 'alert' },
      h('h2', {}, 'Not saved: the plan was saved elsewhere'),
      h('p', {}, `Revision ${theirs} of this plan was saved in another tab or window after you opened revision `
        + `${editor.baseRevision} here. Your changes are still on this page.`),
      h('div', { class: 'button-row' },
        h('button', {
          type: 'button', class: 'primary',
          onclick: async () => {
            clear(conflict);
            await save();
          },
        }, `Merge my changes with revision ${theirs} and save`),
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

  // The notice that the family changed elsewhere, with its action: merge
  // into the changes on this page, or load the newer revision.
  let lastNews = null;
  const showNews = (event) => {
    lastNews = event;
    if (event.change === 'deleted') {
      clear(news).append(h('div', { class: 'panel notice', role: 'status' },
        h('p', {}, 'This family was deleted in another tab or by another planner.')));
      return;
    }
    if (event.revision <= editor.baseRevision) {
      lastNews = null;
      clear(news);
      return;
    }
    const revision = event.revision;
    const action = editor.dirty
      ? h('button', {
        type: 'button',
        onclick: async () => {
          try {
            const merged = await mergeWithCurrent('Use these values');
            if (merged.revision) {
              status.textContent = `Merged with revision ${merged.revision}: not saved yet.`;
              showRevision();
            }
          } catch (e) {
            status.textContent = `Not merged: ${e instanceof ApiFailure || e instanceof NoAnswer ? e.message : String(e)}`;
          }
        },
      }, `Merge revision ${revision} into my changes`)
      : h('button', {
        type: 'button',
        onclick: () => {
          dropEditor(family.id);
          go(`#/families/${family.id}`);
        },
      }, `Load revision ${revision}`);
    clear(news).append(h('div', { class: 'panel notice', role: 'status' },
      h('p', {}, `This family changed in another tab or by another planner: revision ${revision} is newer.`),
      action));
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
        // The other revision's changes merged in, then saved on it (a
        // question first when both changed a field).
        status.textContent = `Saving… merging with revision ${result.conflict}, saved meanwhile.`;
        const merged = await mergeWithCurrent('Save the merged plan');
        if (merged.cancelled) {
          status.textContent = `Not saved: revision ${merged.cancelled} was saved meanwhile.`;
          showConflict(merged.cancelled);
          return;
        }
        const again = await editor.save();
        if (again.saved) {
          status.textContent = `Saved as revision ${again.revision}, merged with revision ${merged.revision}`
            + (merged.taken.length ? ` (its changes kept: ${merged.taken.join('; ')}).` : '.');
          clear(conflict);
        } else if (again.conflict) {
          status.textContent = `Not saved: revision ${again.conflict} was saved meanwhile.`;
          showConflict(again.conflict);
        } else if (again.errors) {
          status.textContent = `Not saved: the merged plan has ${plural(again.errors.length, 'error', 'errors')}. `
            + 'Each is shown next to its field; correct them and save again.';
        }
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
  editor.addEventListener('checked', aid.refresh, { signal });
  editor.addEventListener('rendered', showChecks, { signal });
  editor.addEventListener('change', () => {
    if (!status.textContent.startsWith('Saving')) {
      status.textContent = editor.dirty ? 'Changes not saved yet.' : `No changes: the plan is as revision ${editor.baseRevision} holds it.`;
    }
    discardButton.hidden = !editor.dirty;
    showRevision();
  }, { signal });

  panel.append(
    h('div', { class: 'save-bar' }, saveButton, discardButton, status, revisionText),
    news,
    conflict,
    summary,
    answer.element,
    aid.element,
    form);
  showRevision();
  showChecks();
  answer.refresh();
  aid.refresh();
  if (editor.dirty) status.textContent = 'Changes not saved yet.';
  // The server's checks of what is on the page now (also after coming back).
  if (editor.dirty) editor.scheduleCheck();

  // The family's changes elsewhere, heard while this view is shown.
  watchFamily(family.id, (event) => {
    if (panel.isConnected) showNews(event);
  }, signal);
  editor.addEventListener('saved', () => clear(news), { signal });
  // The notice's action follows whether there are edits to merge.
  editor.addEventListener('change', () => {
    if (lastNews && news.childElementCount) showNews(lastNews);
  }, { signal });
}
