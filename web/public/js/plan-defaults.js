// The published rates a plan can start from (GET /api/defaults: the yearly
// rise of school costs and the accounts' growth, each with where it comes
// from). A family whose cost rise or student account growth is empty gets 0
// for it, which a parent rarely means: the family's defaults then say so
// beside the fields and offer the published rates, which stay changeable.

import { api } from './api.js';
import { h, clear, announce } from './dom.js';
import { getAt } from './paths.js';

let asked = null;

export function planDefaults() {
  if (!asked) {
    asked = api('GET', '/api/defaults').catch((e) => {
      asked = null;
      throw e;
    });
  }
  return asked;
}

const RATES = [
  { path: 'family.inflation_rate', published: (d) => d.inflation_rate, what: 'the school costs do not rise' },
  { path: 'family.student_growth_rate', published: (d) => d.growth_rate, what: 'the accounts do not grow' },
];

// Empty, for the family and for every child that sets none of its own.
function leftOut(editor, rate) {
  if (getAt(editor.doc, rate.path) !== undefined) return false;
  const key = rate.path.slice('family.'.length);
  const children = Array.isArray(editor.doc.children) ? editor.doc.children : [];
  return children.length === 0 || children.some((child) => child[key] === undefined);
}

// The note under the family's defaults; `rerender` draws the form anew
// after the published rates are filled in.
export function defaultsNote(editor, rerender) {
  const note = h('div', { class: 'defaults-note', role: 'note', hidden: true });
  if (editor.readOnly) return note;
  let defaults = null;
  const update = () => {
    const empty = defaults ? RATES.filter((rate) => leftOut(editor, rate)) : [];
    clear(note);
    note.hidden = empty.length === 0;
    if (empty.length === 0) return;
    note.append(
      h('p', {}, `Empty means 0 % a year: ${empty.map((rate) => rate.what).join(' and ')}. Published figures: `,
        empty.map((rate) => `${rate.published(defaults).display} a year (${rate.published(defaults).basis})`)
          .join('; '), '.'),
      h('button', {
        type: 'button',
        onclick: () => {
          for (const rate of empty) editor.set(rate.path, rate.published(defaults).percent);
          announce('The published rates are filled in; they can be changed.');
          rerender({ focus: `[data-path="${empty[0].path}"] input` });
        },
      }, 'Use the published rates'));
  };
  // It follows the typing while it is on the page; a form drawn anew has a
  // note of its own.
  const follow = () => {
    if (!note.isConnected) editor.removeEventListener('change', follow);
    else update();
  };
  editor.addEventListener('change', follow);
  planDefaults().then((answer) => {
    defaults = answer;
    update();
  }).catch(() => { note.hidden = true; });
  return note;
}
