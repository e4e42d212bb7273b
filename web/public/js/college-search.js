// The college search: a combobox over the named colleges of GET
// /api/colleges (the College Scorecard's 3,067 institutions), as the
// combobox pattern of the ARIA Authoring Practices has it with a list box
// popup: typing asks the server for the colleges whose name or city holds
// the text (or of a state: "springfield, MA"); Down and Up move through
// the suggestions (the input keeps the focus, aria-activedescendant names
// the option), Enter chooses, Escape closes the list (and a second Escape
// empties the box), Alt+Down opens it again; a click chooses too.

import { api } from './api.js';
import { h, clear, uid, debounce } from './dom.js';

function place(college) {
  return `${college.city}, ${college.state}`;
}

export function collegeText(college) {
  return `${college.name} (${place(college)})`;
}

// label: the box's label; onChoose(college) is called with the college
// chosen (its unit_id, name, city, state, ...).
export function collegeCombobox({ label, help, onChoose, disabled = false }) {
  const inputId = uid('college');
  const listId = uid('colleges');
  const helpId = uid('help');
  const statusId = uid('status');
  const input = h('input', {
    id: inputId, type: 'text', role: 'combobox', autocomplete: 'off', spellcheck: 'false',
    'aria-autocomplete': 'list', 'aria-expanded': 'false', 'aria-controls': listId,
    'aria-describedby': `${helpId} ${statusId}`, readonly: disabled, class: 'college-input',
  });
  const list = h('ul', { id: listId, role: 'listbox', 'aria-label': 'Colleges found', class: 'college-list', hidden: true });
  const status = h('p', { id: statusId, class: 'help college-status', role: 'status' });
  let found = [];
  let active = -1;
  let asked = 0;

  const options = () => [...list.querySelectorAll('[role="option"]')];
  const open = () => {
    if (found.length === 0) return;
    list.hidden = false;
    input.setAttribute('aria-expanded', 'true');
  };
  const close = () => {
    list.hidden = true;
    input.setAttribute('aria-expanded', 'false');
    input.removeAttribute('aria-activedescendant');
    active = -1;
    for (const option of options()) option.setAttribute('aria-selected', 'false');
  };
  const activate = (index) => {
    const all = options();
    if (all.length === 0) return;
    active = (index + all.length) % all.length;
    all.forEach((option, i) => option.setAttribute('aria-selected', i === active ? 'true' : 'false'));
    input.setAttribute('aria-activedescendant', all[active].id);
    all[active].scrollIntoView({ block: 'nearest' });
  };
  const choose = (index) => {
    const college = found[index];
    if (!college) return;
    input.value = collegeText(college);
    close();
    onChoose(college);
  };

  const search = debounce(async () => {
    const text = input.value.trim();
    asked += 1;
    const mine = asked;
    if (text.length < 2) {
      found = [];
      clear(list);
      close();
      status.textContent = text.length === 0 ? '' : 'Type at least two letters.';
      return;
    }
    try {
      const answer = await api('GET', '/api/colleges', { query: { text } });
      if (mine !== asked) return;
      found = answer.colleges;
      clear(list).append(...found.map((college, i) => h('li', {
        id: `${listId}-${i}`, role: 'option', 'aria-selected': 'false', class: 'college-option',
        onmousedown: (event) => event.preventDefault(),
        onclick: () => choose(i),
      }, h('span', { class: 'college-name' }, college.name), ' ', h('span', { class: 'college-place' }, place(college)))));
      status.textContent = answer.count === 0 ? 'No college found.'
        : answer.count > found.length ? `${answer.count} colleges found; the first ${found.length} are listed.`
          : `${answer.count} ${answer.count === 1 ? 'college' : 'colleges'} found.`;
      active = -1;
      if (found.length) open();
      else close();
    } catch (e) {
      if (mine !== asked) return;
      status.textContent = `The colleges could not be searched: ${e.message}`;
    }
  }, 150);

  input.addEventListener('input', () => search());
  input.addEventListener('keydown', (event) => {
    if (event.key === 'ArrowDown') {
      event.preventDefault();
      if (list.hidden) {
        open();
        if (!event.altKey) activate(0);
      } else {
        activate(active + 1);
      }
    } else if (event.key === 'ArrowUp') {
      event.preventDefault();
      if (list.hidden) open();
      activate(active < 0 ? -1 : active - 1);
    } else if (event.key === 'Enter') {
      if (!list.hidden && active >= 0) {
        event.preventDefault();
        choose(active);
      }
    } else if (event.key === 'Escape') {
      if (!list.hidden) {
        event.preventDefault();
        close();
      } else if (input.value) {
        event.preventDefault();
        input.value = '';
        found = [];
        clear(list);
        status.textContent = '';
      }
    }
  });
  input.addEventListener('blur', () => close());

  const element = h('div', { class: 'field field-wide college-search' },
    h('label', { for: inputId }, label),
    h('div', { class: 'combobox' }, input, list),
    h('p', { class: 'help', id: helpId }, help),
    status);
  return { element, input };
}
