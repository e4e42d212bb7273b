// The plan form's fields. Each field shows one value of the plan document
// at its path, writes what is typed back into the document through the
// editor, and has a place for the planning layer's messages about that path
// (found by its data-path attribute; see PlanEditor.placeChecks).

import { h, uid } from './dom.js';
import { getAt } from './paths.js';

// A typed number as the document holds it: a number when it reads as one
// (12,000 with thousands commas too), otherwise the text itself, which the
// plan reader then reads ("5 %", "$25,850", "25 850") or refuses with its
// own message at this field.
export function parseNumber(text) {
  let written = text.trim();
  // "25.850": 25 dollars 85 cents, or 25,850 with a point between the
  // thousands? Only the plan reader knows whether the field is an amount,
  // so the text goes to it as typed (it reads a rate's 2.500 as 2.5).
  if (/^-?\d{1,3}\.\d{3}$/.test(written)) return written;
  if (/^-?\d{1,3}(,\d{3})+(\.\d*)?$/.test(written)) written = written.replaceAll(',', '');
  if (written !== '' && /^[-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?$/.test(written)) {
    const value = Number(written);
    if (Number.isFinite(value)) return value;
  }
  return text.trim();
}

function shown(value) {
  if (value === undefined || value === null) return '';
  if (typeof value === 'boolean') return value ? 'Y' : 'N';
  return String(value);
}

// The label, the input, a help sentence and the messages' list, held in one
// box that carries the field's path.
function fieldBox({ path, alias, label, help, input, wide, extra }) {
  const helpId = help ? uid('help') : null;
  const messagesId = uid('messages');
  input.setAttribute('aria-describedby', [helpId, messagesId].filter(Boolean).join(' '));
  return h('div', { class: `field${wide ? ' field-wide' : ''}`, dataset: { path, ...(alias ? { alias } : {}) } },
    h('label', { for: input.id }, label),
    input,
    help ? h('p', { class: 'help', id: helpId }, help) : null,
    extra || null,
    h('ul', { class: 'messages', id: messagesId }));
}

// A number or whole number, typed as text so that nothing typed is lost; an
// empty field is left out of the plan (its default applies, shown greyed).
// With `slider` ({label, min, max, step, unit}) a range input beside it
// moves the same value by steps (arrow keys, Page Up and Down, Home, End,
// or the mouse); the typed field and the slider follow each other.
export function numberField(editor, { path, label, help, placeholder, whole = false, wide = false, slider }) {
  const input = h('input', {
    id: uid('field'), type: 'text', inputmode: whole ? 'numeric' : 'decimal', autocomplete: 'off',
    value: shown(getAt(editor.doc, path)), placeholder, readonly: editor.readOnly, class: 'number',
  });
  const range = slider && !editor.readOnly ? sliderFor(input, slider) : null;
  input.addEventListener('input', () => {
    if (input.value.trim() === '') editor.remove(path);
    else editor.set(path, parseNumber(input.value));
    if (range) range.follow(getAt(editor.doc, path));
  });
  if (range) {
    range.input.addEventListener('input', () => {
      input.value = range.input.value;
      editor.set(path, Number(range.input.value), { live: true });
    });
  }
  return fieldBox({ path, label, help, input, wide, extra: range ? range.element : null });
}

// The range input of a number field: its own label, the value it stands
// at shown beside it as typed in the field (a value the slider cannot take,
// such as 5.25 or text, is shown as it is and the slider waits at the
// nearest step).
function sliderFor(field, { label, min, max, step, unit }) {
  const input = h('input', { id: uid('slider'), type: 'range', min, max, step, class: 'slider' });
  const output = h('output', { for: input.id, class: 'slider-value' });
  const follow = (value) => {
    // An empty field shows what applies instead: its placeholder, a number
    // ("0") or words ("student rate").
    const typed = field.value.trim() || field.placeholder || '';
    const text = /^[-+.\d]/.test(typed) ? `${typed} ${unit}` : typed;
    output.textContent = text;
    input.setAttribute('aria-valuetext', text);
    if (typeof value === 'number') input.value = String(Math.min(max, Math.max(min, value)));
    else if (field.value.trim() === '') input.value = String(min);
  };
  follow(field.value.trim() === '' ? undefined : parseNumber(field.value));
  input.addEventListener('input', () => {
    output.textContent = `${input.value} ${unit}`;
    input.setAttribute('aria-valuetext', `${input.value} ${unit}`);
  });
  return {
    input,
    follow,
    element: h('div', { class: 'slider-line' }, h('label', { for: input.id, class: 'slider-label' }, label), input, output),
  };
}

export function textField(editor, { path, label, help, placeholder, maxlength, wide = false, alias, display, parse }) {
  const value = getAt(editor.doc, path);
  const input = h('input', {
    id: uid('field'), type: 'text', autocomplete: 'off', spellcheck: 'false',
    value: display ? display(value) : shown(value), placeholder, maxlength, readonly: editor.readOnly,
  });
  input.addEventListener('input', () => {
    if (input.value === '') editor.remove(path);
    else editor.set(path, parse ? parse(input.value) : input.value);
  });
  return fieldBox({ path, alias, label, help, input, wide });
}

// A calendar date as the browser's date input: typed in the reader's own
// order (month/day/year in the United States) or picked from its calendar,
// and written to the plan as YYYY-MM-DD. A value of the plan that is no such
// date (a file written by hand) is shown as text, as it stands, so that the
// plan reader's message at the field says what is wrong with it.
export function dateField(editor, { path, label, help, wide = false }) {
  const value = getAt(editor.doc, path);
  const iso = value === undefined || (typeof value === 'string' && /^\d{4}-\d{2}-\d{2}$/.test(value));
  const input = h('input', {
    id: uid('field'), type: iso ? 'date' : 'text', autocomplete: 'off',
    value: shown(value), readonly: editor.readOnly, min: '1900-01-01', max: '2099-12-31',
  });
  input.addEventListener('input', () => {
    // A date input's value is "" until every part of the date is typed.
    if (input.value === '') editor.remove(path);
    else editor.set(path, input.value);
  });
  return fieldBox({ path, label, help, input, wide });
}

// A yes/no choice as a checkbox. `isChecked(value)` reads the document's value
// (true, false, or null for a value that is neither, shown as mixed), and
// `valueFor(checked, old)` writes one.
export function checkField(editor, { path, label, help, isChecked, valueFor, note }) {
  const value = getAt(editor.doc, path);
  const state = isChecked(value);
  const input = h('input', {
    id: uid('field'), type: 'checkbox', checked: state === true, indeterminate: state === null,
    disabled: editor.readOnly,
  });
  const helpId = uid('help');
  const messagesId = uid('messages');
  const oddNote = state === null && note ? h('p', { class: 'help' }, note(value)) : null;
  input.setAttribute('aria-describedby', `${helpId} ${messagesId}`);
  const sentence = h('p', { class: 'help', id: helpId }, help(state));
  input.addEventListener('change', () => {
    editor.set(path, valueFor(input.checked, getAt(editor.doc, path)));
    sentence.textContent = help(input.checked);
    if (oddNote) oddNote.remove();
  });
  return h('div', { class: 'field field-check field-wide', dataset: { path } },
    h('div', { class: 'check-line' }, input, h('label', { for: input.id }, label)),
    sentence, oddNote,
    h('ul', { class: 'messages', id: messagesId }));
}

// A choice among a few ways of giving one thing (a child's school start),
// as buttons that stay pressed: they work with Tab, Enter and Space alone.
export function choiceButtons({ label, choices, current, onChoose, disabled }) {
  const labelId = uid('label');
  return h('div', { class: 'choice-buttons', role: 'group', 'aria-labelledby': labelId },
    h('span', { id: labelId, class: 'choice-label' }, label),
    choices.map((choice) => h('button', {
      type: 'button', class: 'toggle', 'aria-pressed': choice.value === current ? 'true' : 'false', disabled,
      onclick: () => { if (choice.value !== current) onChoose(choice.value); },
    }, choice.label)));
}
