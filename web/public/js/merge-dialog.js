// The question of a merge: the fields both tabs changed, each with the
// value of the revision this page started from, the other revision's and
// this page's, and a choice for each; answered by "Save the merged plan"
// (or "Use these values" when nothing is saved yet) or cancelled. A modal
// <dialog>, as the page's other questions.

import { h, uid } from './dom.js';

function shownValue(value) {
  if (value === undefined || value === null || value === '') return '(empty)';
  if (typeof value === 'boolean') return value ? 'Yes' : 'No';
  if (Array.isArray(value)) return value.every((v) => typeof v !== 'object') ? value.join(', ') : JSON.stringify(value);
  if (typeof value === 'object') return JSON.stringify(value);
  return String(value);
}

// questions: [{key, label, base, theirs, mine}]. → answers by key
// ('theirs' or 'mine'), or null when cancelled.
export function askMergeQuestions({ questions, baseRevision, theirsRevision, confirm }) {
  return new Promise((resolve) => {
    const back = document.activeElement;
    const titleId = uid('merge');
    const choices = questions.map((q) => {
      const name = uid('choice');
      const legendId = uid('field');
      const option = (value, text) => {
        const id = uid('option');
        return h('div', { class: 'choice' },
          h('input', { type: 'radio', id, name, value, checked: value === 'mine' }),
          h('label', { for: id }, text));
      };
      return {
        q,
        name,
        element: h('fieldset', { class: 'merge-question', 'aria-labelledby': legendId },
          h('legend', { id: legendId }, q.label),
          h('p', {}, `In revision ${baseRevision}, where this page started: ${shownValue(q.base)}`),
          option('theirs', `Revision ${theirsRevision}'s value: ${shownValue(q.theirs)}`),
          option('mine', `My value: ${shownValue(q.mine)}`)),
      };
    });
    const dialog = h('dialog', { class: 'dialog merge-dialog', 'aria-labelledby': titleId },
      h('h2', { id: titleId }, questions.length === 1 ? 'One field was changed in both places'
        : `${questions.length} fields were changed in both places`),
      h('p', {}, `Revision ${theirsRevision} and this page both changed ${questions.length === 1 ? 'this field' : 'these fields'}. `
        + 'Choose the value to keep for each; every other change of both is kept.'),
      choices.map((c) => c.element),
      h('div', { class: 'button-row' },
        h('button', { type: 'button', class: 'primary', onclick: () => dialog.close('yes') }, confirm),
        h('button', { type: 'button', onclick: () => dialog.close('no') }, 'Cancel')));
    dialog.addEventListener('close', () => {
      const answers = {};
      for (const c of choices) answers[c.q.key] = dialog.querySelector(`input[name="${c.name}"]:checked`).value;
      dialog.remove();
      if (back && back.isConnected) back.focus();
      resolve(dialog.returnValue === 'yes' ? answers : null);
    });
    document.body.append(dialog);
    dialog.showModal();
  });
}
