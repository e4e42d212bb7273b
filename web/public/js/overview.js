// The overview of all families (GET /api/overview): one row a family with
// its funded share, shortfall, monthly need, chance that every school year
// is paid and when its plan was last saved, sortable by any column (the
// column's heading is a button: Enter or Space sorts, again reverses), and
// the families saved since their last handout marked. Each figure reads as
// the answer's display text says it. The handouts of the
// families ticked (or of all) come as one zip (GET /api/handouts.zip).

import { api } from './api.js';
import { h, clear, localTime, announce, uid } from './dom.js';
// A figure as the answer words it ('–' for a plan that cannot be worked
// out, or a monthly amount no deposit reaches).
function shown(f, key) {
  return f.display && typeof f.display[key] === 'string' ? f.display[key] : '–';
}

// Each column: its heading, the value it sorts by, and the cell it shows.
const COLUMNS = [
  { key: 'name', title: 'Family', sort: (f) => f.name.toLocaleLowerCase(),
    cell: (f) => h('a', { href: `#/families/${f.id}` }, f.name) },
  { key: 'funded', title: 'Funded share', number: true, sort: (f) => f.funded_share_percent,
    cell: (f) => (f.error ? '–' : (f.funded_share_percent === null ? 'No school costs' : shown(f, 'funded_share_percent'))) },
  { key: 'shortfall', title: 'Shortfall', number: true, sort: (f) => f.shortfall, cell: (f) => shown(f, 'shortfall') },
  { key: 'monthly', title: 'To budget a month', number: true, sort: (f) => f.monthly, cell: (f) => shown(f, 'monthly') },
  { key: 'chance', title: 'Chance of success', number: true, sort: (f) => f.chance_paid_in_full,
    cell: (f) => shown(f, 'chance_paid_in_full') },
  { key: 'saved', title: 'Last saved', sort: (f) => f.saved_at, cell: (f) => localTime(f.saved_at) },
  { key: 'handout', title: 'Handout', sort: (f) => handoutRank(f), cell: (f) => handoutCell(f) },
];

// Changed since the handout first, then no handout yet, then up to date.
function handoutRank(f) {
  if (f.changed_since_handout) return 0;
  return f.handout ? 2 : 1;
}

function handoutCell(f) {
  if (!f.handout) return h('span', { class: 'mark none' }, 'No handout yet');
  const when = localTime(f.handout.made_at);
  if (f.changed_since_handout) {
    return h('span', { class: 'mark changed', dataset: { mark: 'changed' } },
      `Changed since the handout of ${when} (revision ${f.handout.revision}, now ${f.revision})`);
  }
  return h('span', { class: 'mark current' }, `Up to date: handout of ${when}`);
}

// Missing figures (a plan that cannot be worked out) sort last either way.
function compare(column, direction) {
  return (a, b) => {
    const x = column.sort(a);
    const y = column.sort(b);
    const xMissing = x === null || x === undefined;
    const yMissing = y === null || y === undefined;
    if (xMissing || yMissing) return xMissing === yMissing ? 0 : (xMissing ? 1 : -1);
    const order = x < y ? -1 : (x > y ? 1 : 0);
    return direction === 'ascending' ? order : -order;
  };
}

function overviewTable(answer, state, redraw) {
  const rows = [...answer.families];
  const column = COLUMNS.find((c) => c.key === state.key);
  if (column) rows.sort(compare(column, state.direction));
  const headings = COLUMNS.map((c) => {
    const sorted = c.key === state.key;
    return h('th', { scope: 'col', 'aria-sort': sorted ? state.direction : 'none', class: c.number ? 'number' : null },
      h('button', {
        type: 'button', class: 'sort', dataset: { column: c.key },
        onclick: () => {
          state.direction = sorted && state.direction === 'ascending' ? 'descending' : 'ascending';
          state.key = c.key;
          redraw({ focus: c.key });
          announce(`Sorted by ${c.title.toLowerCase()}, ${state.direction}`);
        },
      }, c.title, h('span', { class: 'sort-mark', 'aria-hidden': 'true' },
        sorted ? (state.direction === 'ascending' ? ' ▲' : ' ▼') : '')));
  });
  return h('div', { class: 'table-frame' },
    h('table', { class: 'overview-table' },
      h('caption', {}, `Every family on ${answer.date}`),
      h('thead', {}, h('tr', {}, h('th', { scope: 'col' }, h('span', { class: 'visually-hidden' }, 'Chosen')), headings)),
      h('tbody', {}, rows.map((f) => h('tr', { dataset: { family: f.id, changed: f.changed_since_handout ? 'yes' : 'no' } },
        h('td', {}, h('input', {
          type: 'checkbox', checked: state.chosen.has(f.id), 'aria-label': `Choose ${f.name}`,
          onchange: (event) => {
            if (event.target.checked) state.chosen.add(f.id);
            else state.chosen.delete(f.id);
          },
        })),
        COLUMNS.map((c) => h(c.key === 'name' ? 'th' : 'td', {
          class: c.number ? 'number' : null, scope: c.key === 'name' ? 'row' : null,
          dataset: c.key === 'name' ? undefined : { column: c.title },
          title: c.key === 'funded' && f.error ? f.error : null,
        }, c.cell(f))))))));
}

// The zip of the handouts: every family's, or the chosen ones'.
async function downloadHandouts(state, note, reload) {
  const chosen = [...state.chosen];
  note.textContent = 'Making the handouts…';
  try {
    const { blob, headers } = await api('GET', '/api/handouts.zip', { blob: true, query: { families: chosen.join(',') } });
    const failed = Number(headers.get('X-Zorweb-Handouts-Failed') || 0);
    const link = h('a', { href: URL.createObjectURL(blob), download: 'handouts.zip' });
    document.body.append(link);
    link.click();
    link.remove();
    const which = chosen.length === 0 ? 'every family' : `${chosen.length} ${chosen.length === 1 ? 'family' : 'families'}`;
    note.textContent = `Downloaded the handouts of ${which} as handouts.zip`
      + (failed ? `; ${failed} could not be made (see failed.txt in the zip).` : '.');
    await reload();
  } catch (e) {
    note.textContent = `No handouts: ${e.message}`;
  }
}

export async function overviewView(main) {
  const state = { key: 'name', direction: 'ascending', chosen: new Set() };
  const frame = h('div', { class: 'overview' });
  const noteId = uid('note');
  const note = h('p', { id: noteId, class: 'form-note', role: 'status' });
  let answer = null;
  const redraw = ({ focus } = {}) => {
    clear(frame).append(answer.families.length === 0 ? h('p', { class: 'empty' }, 'No families yet.')
      : overviewTable(answer, state, redraw));
    if (focus) {
      const button = frame.querySelector(`button[data-column="${focus}"]`);
      if (button) button.focus();
    }
  };
  const load = async () => {
    answer = await api('GET', '/api/overview');
    redraw();
  };
  main.append(
    h('h1', { tabindex: '-1' }, 'All families'),
    h('p', {}, h('a', { href: '#/' }, 'Back to the families')),
    h('section', { class: 'panel', 'aria-labelledby': 'overview-heading' },
      h('h2', { id: 'overview-heading' }, 'The families at a glance'),
      h('p', { class: 'help' }, 'Each family\u2019s plan as last saved. A column\u2019s heading sorts by it; '
        + 'families saved since their last handout are marked.'),
      frame,
      h('p', {}, h('button', {
        type: 'button', 'aria-describedby': noteId,
        onclick: () => downloadHandouts(state, note, load),
      }, 'Download the handouts (zip)'), ' ', h('span', { class: 'help' }, 'Of the families ticked, or of all when none is.')),
      note));
  await load();
}
