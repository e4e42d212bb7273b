// The Aid section of the plan view: the aid estimate of the plan as it is
// typed (POST /api/aid), asked for after the editor's checks find no
// error, one request per pause in the typing; an answer to an older
// request than the one shown is dropped.

import { api } from './api.js';
import { h, clear, redraw } from './dom.js';
import { aidContent } from './aid-view.js';

export function aidPanel(editor) {
  const status = h('p', { class: 'aid-status', role: 'status' });
  const body = h('div', { class: 'aid-body' });
  const element = h('section', { class: 'panel aid', 'aria-labelledby': 'aid-heading' },
    h('h2', { id: 'aid-heading' }, 'Aid (an estimate)'), status, body);
  let sequence = 0;
  let shown = 0;
  const names = (child) => ((editor.doc.children || [])[child.child - 1] || {}).name || child.name || `Child ${child.child}`;
  const atPrice = (child) => {
    const summary = editor.lastSummary;
    const row = summary && (summary.children || [])[child.child - 1];
    return row ? row.figures.level_deposit : null;
  };

  async function ask() {
    sequence += 1;
    const mine = sequence;
    element.dataset.asked = String(mine);
    try {
      const answer = await api('POST', '/api/aid', { json: editor.doc });
      if (mine < shown) return;
      shown = mine;
      if (!answer.finances) {
        clear(body);
        status.textContent = 'Give the family\u2019s finances (above the children) to see the Student Aid Index, the '
          + 'Pell Grants and the need of each school year.';
      } else {
        redraw(body, () => clear(body).append(...aidContent(answer, { names, atPrice, idPrefix: 'aid-child' }).flat()
          .filter(Boolean)));
        status.textContent = 'The aid of the plan as it stands on this page.';
      }
      element.dataset.answered = String(mine);
    } catch (e) {
      if (mine < shown) return;
      shown = mine;
      status.textContent = `No aid estimate: ${e.message}`;
      element.dataset.answered = String(mine);
    }
  }

  const refresh = () => {
    const checks = editor.checks;
    if (editor.checkFailure || !checks) return;
    if (checks.errors.length > 0) {
      sequence += 1;
      shown = sequence;
      status.textContent = 'The aid estimate waits until the plan has no errors.';
      return;
    }
    ask();
  };
  return { element, refresh };
}
