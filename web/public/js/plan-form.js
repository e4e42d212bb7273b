// The plan as a form, in the order a parent thinks: the family's defaults,
// then each child (name and school start, school costs, accounts, yearly
// deposits, choices), then the rarely changed printer and screen settings
// under a fold. Every field writes into the editor's plan document at its
// path; the planning layer's messages are placed next to the field of their
// path (placeChecks).

import { h, append, clear, uid, announce } from './dom.js';
import { getAt, parentPath, childPath } from './paths.js';
import { numberField, textField, dateField, checkField, choiceButtons, parseNumber } from './fields.js';
import { presets, presetText, fillFromPreset } from './presets.js';
import { financesSection, childAidFieldset } from './aid-form.js';
import { defaultsNote } from './plan-defaults.js';
import { planLimits } from './limits.js';
import { whole } from './format.js';

const isYes = (value) => value === 'Y' || value === true;
const isNo = (value) => value === 'N' || value === false;

function yesNo(value, fallback) {
  if (value === undefined) return fallback;
  if (isYes(value)) return true;
  if (isNo(value)) return false;
  return null;
}

// What a choice's letter means, in the server's words, as a sentence.
function meaning(key, letter) {
  const text = planLimits().choices[key].letters[letter];
  return `${text.charAt(0).toUpperCase()}${text.slice(1)}.`;
}

function oddValue(value) {
  return `The plan holds "${value}" here, which is neither yes nor no; ticking or clearing the box replaces it.`;
}

// The closing string's bytes shown with \u00XX for control characters (and
// \\ for a backslash), read back the same way.
export function escapedText(value) {
  if (typeof value !== 'string') return value === undefined ? '' : String(value);
  return value.replace(/[\\\u0000-\u001f\u007f]/g, (c) => (c === '\\' ? '\\\\'
    : `\\u${c.charCodeAt(0).toString(16).padStart(4, '0')}`));
}

export function unescapedText(text) {
  return text.replace(/\\(\\|u([0-9a-fA-F]{4}))/g, (all, what, code) => (what === '\\' ? '\\'
    : String.fromCharCode(parseInt(code, 16))));
}

// --- the family's defaults ---------------------------------------------------

// The rates a parent tries out, on sliders of a tenth of a percent from 0
// to 15 % a year.
const rateSlider = (label) => ({ label, min: 0, max: 15, step: 0.1, unit: '% a year' });

function familySection(editor, rerender) {
  const fallSpring = getAt(editor.doc, 'family.fall_spring') ?? getAt(editor.doc, 'settings.fall_spring');
  return h('section', { class: 'panel', 'aria-labelledby': 'family-heading', dataset: { path: 'family' } },
    h('h2', { id: 'family-heading' }, "The family's defaults"),
    h('p', { class: 'help' }, 'Every child takes these unless it sets its own.'),
    h('ul', { class: 'messages' }),
    defaultsNote(editor, rerender),
    h('div', { class: 'field-grid' },
      numberField(editor, {
        path: 'family.inflation_rate', label: 'Yearly rise in school costs (% a year)', placeholder: '0',
        help: 'Percent a year: 5 means 5 %.', slider: rateSlider('Slide the cost rise'),
      }),
      numberField(editor, {
        path: 'family.student_growth_rate', label: 'Growth of the student account (% a year)', placeholder: '0',
        help: 'After tax, percent a year.', slider: rateSlider('Slide the student account\u2019s growth'),
      }),
      numberField(editor, {
        path: 'family.parental_growth_rate', label: 'Growth of the parental account (% a year)',
        placeholder: 'student rate', help: "After tax; empty or 0 takes the student account's rate.",
        slider: rateSlider('Slide the parental account\u2019s growth'),
      }),
      numberField(editor, {
        path: 'family.school_start_age', label: 'Age at which school starts', placeholder: '18', whole: true,
        help: 'For a child given by age or birth date; 18 when empty.',
      }),
      checkField(editor, {
        path: 'family.fall_spring',
        label: 'Pay each school year half in the Fall and half in the Spring',
        isChecked: () => yesNo(fallSpring, true),
        valueFor: (checked) => {
          // [family] is the one place for it; an old plan's settings value goes.
          delete (editor.doc.settings || {}).fall_spring;
          return checked ? 'Y' : 'N';
        },
        help: (checked) => meaning('fall_spring', checked === false ? 'N' : 'Y'),
        note: oddValue,
      })));
}

// --- a child -----------------------------------------------------------------

// How the child's start is given: by the key the plan holds, else as last
// chosen on the page (a way chosen but not typed in yet).
function startMode(editor, index) {
  const child = editor.doc.children[index];
  if (child.age !== undefined) return 'age';
  if (child.birth_date !== undefined) return 'birth_date';
  if (child.school_start_year !== undefined) return 'school_start_year';
  return (editor.stash.get(index) || {}).mode || 'school_start_year';
}

const START_KEYS = ['school_start_year', 'age', 'birth_date', 'school_start_age'];

function switchStart(editor, index, mode, rerender) {
  const child = editor.doc.children[index];
  const stash = editor.stash.get(index) || {};
  for (const key of START_KEYS) {
    if (child[key] !== undefined) stash[key] = child[key];
    delete child[key];
  }
  stash.mode = mode;
  if (stash[mode] !== undefined) child[mode] = stash[mode];
  if (mode !== 'school_start_year' && stash.school_start_age !== undefined) {
    child.school_start_age = stash.school_start_age;
  }
  editor.stash.set(index, stash);
  editor.touch();
  rerender({ focus: `[data-path="${childPath(index)}.${mode}"] input` });
}

function startFieldset(editor, index, rerender) {
  const base = childPath(index);
  const mode = startMode(editor, index);
  const familyAge = getAt(editor.doc, 'family.school_start_age');
  const year = editor.currentYear;
  let field;
  if (mode === 'school_start_year') {
    field = textField(editor, {
      path: `${base}.school_start_year`, label: 'School start year', placeholder: year ? String(year + 5) : 'YYYY',
      help: 'The calendar year in which school starts; a year already past means the child is in school.',
      parse: (text) => (/^\s*[1-9]\d{3}\s*$/.test(text) ? Number(text) : text),
    });
  } else if (mode === 'age') {
    field = numberField(editor, {
      path: `${base}.age`, label: "The child's age today", whole: true, placeholder: 'years',
      help: `In whole years. School starts in the year the child reaches the start age.`,
    });
  } else {
    field = dateField(editor, {
      path: `${base}.birth_date`, label: 'Birth date',
      help: 'Type it or pick it from the calendar. School starts in the year the child reaches the start age.',
    });
  }
  return h('fieldset', { class: 'subpanel', dataset: { alias: `${base}.school_start_year` } },
    h('legend', {}, 'When school starts'),
    h('ul', { class: 'messages' }),
    editor.readOnly ? null : choiceButtons({
      label: 'Give it as',
      current: mode,
      choices: [
        { value: 'school_start_year', label: 'A calendar year' },
        { value: 'age', label: "The child's age today" },
        { value: 'birth_date', label: 'The birth date' },
      ],
      onChoose: (chosen) => switchStart(editor, index, chosen, rerender),
    }),
    h('div', { class: 'field-grid' },
      field,
      mode === 'school_start_year' ? null : numberField(editor, {
        path: `${base}.school_start_age`, label: 'Age at which this child starts school', whole: true,
        placeholder: familyAge !== undefined ? `family: ${familyAge}` : '18',
        help: "Empty: the family's start age.",
      }),
      numberField(editor, {
        path: `${base}.year_of_school_at_start`, label: 'Year of school in the start year', whole: true,
        placeholder: '1', help: '1 when the child begins its first school year then; numbers the Year of School column.',
      })));
}

function familyPlaceholder(editor, key, fallback) {
  const value = getAt(editor.doc, `family.${key}`);
  return value !== undefined && value !== '' ? `family: ${value}` : fallback;
}

function costGroupsFieldset(editor, index, rerender) {
  const base = childPath(index);
  const child = editor.doc.children[index];
  const groups = Array.isArray(child.cost_groups) ? child.cost_groups : [];
  const groupBoxes = groups.map((group, g) => {
    const path = `${base}.cost_groups[${g + 1}]`;
    return h('fieldset', { class: 'cost-group', dataset: { path } },
      h('legend', {}, `Cost group ${g + 1}`),
      h('ul', { class: 'messages' }),
      h('div', { class: 'field-grid' },
        numberField(editor, { path: `${path}.present_cost`, label: 'Cost of a school year today ($)', placeholder: '0' }),
        numberField(editor, { path: `${path}.gifts_grants`, label: 'Gifts and grants a year ($)', placeholder: '0' }),
        numberField(editor, {
          path: `${path}.student_earnings`, label: "The student's earnings a year ($)", placeholder: '0',
        }),
        numberField(editor, { path: `${path}.years`, label: 'School years', whole: true, placeholder: '0' })),
      editor.readOnly ? null : h('button', {
        type: 'button', class: 'quiet',
        onclick: () => {
          groups.splice(g, 1);
          editor.touch();
          announce(`Cost group ${g + 1} removed`);
          rerender({ focus: `[data-path="${base}.cost_groups"] .add-group` });
        },
      }, `Remove cost group ${g + 1}`));
  });
  return h('fieldset', { class: 'subpanel', dataset: { path: `${base}.cost_groups` } },
    h('legend', {}, 'School costs'),
    h('p', { class: 'help' },
      `Up to ${planLimits().cost_groups} groups of school years that cost the same, in today's money; the yearly rise makes them future costs.`),
    h('ul', { class: 'messages' }),
    h('div', { class: 'field-grid' },
      numberField(editor, {
        path: `${base}.inflation_rate`, label: 'Yearly rise in school costs for this child (% a year)',
        placeholder: familyPlaceholder(editor, 'inflation_rate', '0'), help: "Empty: the family's rate.",
        slider: rateSlider('Slide this child\u2019s cost rise'),
      })),
    editor.readOnly ? null : presetPicker(editor, index, rerender),
    groupBoxes,
    groups.length === 0 ? h('p', { class: 'help' }, 'No school costs yet.') : null,
    editor.readOnly || groups.length >= planLimits().cost_groups ? null : h('button', {
      type: 'button', class: 'add-group',
      onclick: () => {
        if (!Array.isArray(child.cost_groups)) child.cost_groups = [];
        child.cost_groups.push({});
        editor.touch();
        rerender({ focus: `[data-path="${base}.cost_groups[${child.cost_groups.length}]"] input` });
      },
    }, 'Add a cost group'));
}

// A school type chosen from the presets fills the child's costs, which stay
// editable in the cost groups below.
function presetPicker(editor, index, rerender) {
  const base = childPath(index);
  const id = uid('preset');
  const helpId = uid('help');
  const select = h('select', { id, 'aria-describedby': helpId },
    h('option', { value: '' }, 'Choose a school type…'));
  const button = h('button', { type: 'button', class: 'fill-preset', disabled: true }, 'Fill the costs');
  const help = h('p', { class: 'help', id: helpId },
    'Published average yearly costs (tuition and fees, housing and food). Filling replaces the cost groups with one '
    + "group of the school type's years; gifts, grants and earnings stay; an empty yearly rise takes its growth.");
  let known = [];
  const child = editor.doc.children[index];
  presets().then((list) => {
    known = list;
    for (const preset of list) select.append(h('option', { value: preset.name }, presetText(preset)));
    // The school type filled in last stays shown after the form is drawn anew.
    const chosen = editor.presetChoices.get(child);
    if (chosen && list.some((p) => p.name === chosen)) {
      select.value = chosen;
      button.disabled = editor.readOnly;
    }
  }).catch((e) => {
    help.textContent = `The school types could not be read: ${e.message}`;
  });
  select.addEventListener('change', () => { button.disabled = select.value === ''; });
  button.addEventListener('click', () => {
    const preset = known.find((p) => p.name === select.value);
    if (!preset) return;
    fillFromPreset(editor.doc.children[index], preset);
    editor.presetChoices.set(editor.doc.children[index], preset.name);
    editor.touch();
    announce(`Costs filled from the school type: ${presetText(preset)}`);
    rerender({ focus: `[data-path="${base}.cost_groups[1].present_cost"] input` });
  });
  return h('div', { class: 'preset-picker' },
    h('div', { class: 'field field-wide' },
      h('label', { for: id }, 'School type'),
      h('div', { class: 'inline-row' }, select, button),
      help));
}

function accountsFieldset(editor, index) {
  const base = childPath(index);
  return h('fieldset', { class: 'subpanel' },
    h('legend', {}, 'Accounts'),
    h('div', { class: 'field-grid' },
      numberField(editor, {
        path: `${base}.student_starting_balance`, label: 'Student account balance today ($)', placeholder: '0',
      }),
      numberField(editor, {
        path: `${base}.student_growth_rate`, label: 'Growth of the student account (% a year)',
        placeholder: familyPlaceholder(editor, 'student_growth_rate', '0'), help: "After tax; empty: the family's rate.",
      }),
      numberField(editor, {
        path: `${base}.parental_growth_rate`, label: 'Growth of the parental account (% a year)',
        placeholder: familyPlaceholder(editor, 'parental_growth_rate', 'student rate'),
        help: "After tax; 0 takes the student account's rate; empty: the family's rate.",
      }),
      numberField(editor, {
        path: `${base}.parental_starting_balance`, label: 'Already saved in the parental account ($)', placeholder: '0',
        help: 'An education account saved up already. It counts as this year\u2019s deposit, growing from next year.',
      }),
      numberField(editor, { path: `${base}.trust_assets`, label: 'Trust assets ($)', placeholder: '0' }),
      numberField(editor, {
        path: `${base}.trust_yield`, label: 'Trust yield (% a year)', placeholder: '0',
        help: 'After tax; the yield goes into the student account every year.',
      })));
}

function depositsFieldset(editor, index, rerender) {
  const base = childPath(index);
  const child = editor.doc.children[index];
  const deposits = Array.isArray(child.annual_deposits) ? child.annual_deposits : [];
  const year = editor.currentYear;
  const yearOf = (j) => (year ? year + j : null);
  const cellsOf = (list) => list.map((_, j) => {
    const path = `${base}.annual_deposits[${j + 1}]`;
    const box = numberField(editor, {
      path, label: yearOf(j) ? String(yearOf(j)) : `Plan year ${j + 1}`, placeholder: '0',
    });
    box.classList.add('deposit');
    const label = box.querySelector('label');
    label.prepend(h('span', { class: 'visually-hidden' }, 'Deposit in '));
    return box;
  });
  const cells = cellsOf(deposits);
  const fill = editor.readOnly ? null : fillShortcut(editor, index, rerender);
  const row = cells.length ? h('div', { class: 'deposit-row' }, cells) : null;
  const redrawDeposits = () => {
    row.replaceChildren(...cellsOf(child.annual_deposits));
    editor.dispatchEvent(new Event('rendered'));
  };
  const start = editor.readOnly || !row ? null : savingStartSlider(editor, index, year, redrawDeposits);
  const monthly = editor.readOnly || !row ? null : monthlySlider(editor, index, year, redrawDeposits);
  return h('fieldset', { class: 'subpanel', dataset: { path: `${base}.annual_deposits` } },
    h('legend', {}, 'Yearly deposits ($)'),
    h('p', { class: 'help' },
      `The parents' deposit in each year, starting this year${year ? ` (${year})` : ''}; up to ${planLimits().plan_years} years.`),
    h('ul', { class: 'messages' }),
    start,
    monthly,
    row || h('p', { class: 'help' }, 'No deposits yet.'),
    editor.readOnly ? null : h('div', { class: 'button-row' },
      deposits.length >= planLimits().plan_years ? null : h('button', {
        type: 'button', class: 'add-year',
        onclick: () => {
          if (!Array.isArray(child.annual_deposits)) child.annual_deposits = [];
          child.annual_deposits.push(0);
          editor.touch();
          rerender({ focus: `[data-path="${base}.annual_deposits[${child.annual_deposits.length}]"] input` });
        },
      }, 'Add a year'),
      deposits.length === 0 ? null : h('button', {
        type: 'button', class: 'quiet',
        onclick: () => {
          child.annual_deposits.pop();
          editor.touch();
          rerender({ focus: `[data-path="${base}.annual_deposits"] .add-year` });
        },
      }, 'Remove the last year')),
    fill);
}

// The years until the child's saving starts, on a slider: the deposits from
// the first one that is not 0 on move as a block, later or sooner, with 0
// in the years before them (at most the plan's years in all). A plan with no
// deposit yet has nothing to move and no slider.
function savingStartSlider(editor, index, year, redrawDeposits) {
  const child = editor.doc.children[index];
  const firstPaid = (list) => list.findIndex((amount) => amount !== 0 && amount !== '' && amount !== null);
  const lead = firstPaid(child.annual_deposits);
  if (lead < 0) return null;
  const input = h('input', {
    id: uid('slider'), type: 'range', min: 0, max: planLimits().plan_years - (child.annual_deposits.length - lead), step: 1,
    value: String(lead), class: 'slider',
  });
  const output = h('output', { for: input.id, class: 'slider-value' });
  const say = (n) => {
    const text = `${n === 1 ? '1 year' : `${n} years`}${year ? `: the first deposit in ${year + n}` : ''}`;
    output.textContent = text;
    input.setAttribute('aria-valuetext', text);
  };
  say(lead);
  input.addEventListener('input', () => {
    const deposits = child.annual_deposits;
    const from = firstPaid(deposits);
    if (from < 0) return;
    const block = deposits.slice(from);
    const n = Math.min(Number(input.value), planLimits().plan_years - block.length);
    child.annual_deposits = [...new Array(n).fill(0), ...block];
    say(n);
    editor.touch({ live: true });
    redrawDeposits();
  });
  return h('div', { class: 'slider-line saving-start' },
    h('label', { for: input.id, class: 'slider-label' }, 'Years until saving starts'), input, output);
}

// The amount saved a month, on a slider: every deposit from the first one
// that is not 0 to the list's last becomes twelve of it (the model takes a
// year's deposit as one sum), in steps of 10 a month up to what a year's
// deposit field holds in plain digits. A plan with no deposit yet has no
// slider: the years to save in come first.
const MOST_MONTHLY = Math.floor(99999 / 12 / 10) * 10;
function monthlySlider(editor, index, year, redrawDeposits) {
  const child = editor.doc.children[index];
  const firstPaid = (list) => list.findIndex((amount) => amount !== 0 && amount !== '' && amount !== null);
  const from = firstPaid(child.annual_deposits);
  if (from < 0) return null;
  const monthly = Math.min(MOST_MONTHLY, Math.round(Number(child.annual_deposits[from]) / 12 / 10) * 10);
  const input = h('input', {
    id: uid('slider'), type: 'range', min: 0, max: MOST_MONTHLY, step: 10, value: String(monthly), class: 'slider',
  });
  const output = h('output', { for: input.id, class: 'slider-value' });
  const say = (n, first, last) => {
    const years = year ? (first === last ? ` in ${year + first}` : ` in ${year + first}–${year + last}`) : '';
    const text = `${whole(n)} a month: ${whole(12 * n)} a year${years}`;
    output.textContent = text;
    input.setAttribute('aria-valuetext', text);
  };
  say(monthly, from, child.annual_deposits.length - 1);
  input.addEventListener('input', () => {
    const deposits = child.annual_deposits;
    const first = firstPaid(deposits);
    const n = Number(input.value);
    // Set to 0 the deposits keep their years: the first of them stays the
    // first paid one.
    const start = first < 0 ? from : first;
    child.annual_deposits = deposits.map((amount, j) => (j >= start ? 12 * n : amount));
    say(n, start, deposits.length - 1);
    editor.touch({ live: true });
    redrawDeposits();
  });
  return h('div', { class: 'slider-line saving-monthly' },
    h('label', { for: input.id, class: 'slider-label' }, 'Saving a month'), input, output);
}

// "Same amount every year from … to …": fills those years' deposits (and the
// years before the first, when the list is shorter, with 0).
function fillShortcut(editor, index, rerender) {
  const base = childPath(index);
  const year = editor.currentYear;
  const amountId = uid('fill');
  const fromId = uid('fill');
  const toId = uid('fill');
  const noteId = uid('note');
  const amount = h('input', { id: amountId, type: 'text', inputmode: 'decimal', class: 'number', autocomplete: 'off' });
  const from = h('input', {
    id: fromId, type: 'text', inputmode: 'numeric', class: 'number', autocomplete: 'off',
    value: year ? String(year) : '',
  });
  const to = h('input', { id: toId, type: 'text', inputmode: 'numeric', class: 'number', autocomplete: 'off' });
  const note = h('p', { class: 'fill-note', id: noteId, role: 'status' });
  for (const input of [amount, from, to]) input.setAttribute('aria-describedby', noteId);
  const apply = () => {
    const value = parseNumber(amount.value);
    const first = Number(from.value);
    const last = Number(to.value);
    const low = year ?? first;
    if (typeof value !== 'number') {
      note.textContent = 'Type the amount as a number of dollars.';
    } else if (!Number.isInteger(first) || !Number.isInteger(last) || first < low || last < first
      || last - low >= planLimits().plan_years) {
      note.textContent = `Give two years from ${low} to ${low + planLimits().plan_years - 1}, the first not after the last.`;
    } else {
      const child = editor.doc.children[index];
      if (!Array.isArray(child.annual_deposits)) child.annual_deposits = [];
      for (let y = first; y <= last; y += 1) {
        const j = y - low;
        while (child.annual_deposits.length < j) child.annual_deposits.push(0);
        child.annual_deposits[j] = value;
      }
      editor.touch();
      announce(`Deposits of ${value} filled in from ${first} to ${last}`);
      rerender({ focus: `[data-path="${base}.annual_deposits"] .fill-button` });
      return;
    }
    note.focus();
  };
  return h('div', { class: 'fill-shortcut' },
    h('p', { class: 'fill-title' }, 'Same amount every year'),
    h('div', { class: 'fill-fields' },
      h('label', { for: amountId }, 'Amount a year ($)'), amount,
      h('label', { for: fromId }, 'from the year'), from,
      h('label', { for: toId }, 'to the year'), to,
      h('button', { type: 'button', class: 'fill-button', onclick: apply }, 'Fill these years')),
    note);
}

function choicesFieldset(editor, index) {
  const base = childPath(index);
  return h('fieldset', { class: 'subpanel' },
    h('legend', {}, 'Choices'),
    checkField(editor, {
      path: `${base}.deposits_to_student`, label: 'Pay the yearly deposits into the student account',
      isChecked: (value) => yesNo(value, false),
      valueFor: (checked) => (checked ? 'Y' : 'N'),
      help: (checked) => meaning('deposits_to_student', checked ? 'Y' : 'N'),
      note: oddValue,
    }),
    checkField(editor, {
      path: `${base}.first_withdrawal_account`, label: 'Pay school costs from the student account first',
      // "N" pays from the student account first; anything else, the parental.
      isChecked: (value) => value === 'N' || value === false,
      valueFor: (checked) => (checked ? 'N' : 'Y'),
      help: (checked) => meaning('first_withdrawal_account', checked ? 'N' : 'Y'),
    }),
    checkField(editor, {
      path: `${base}.rollover_choice`, label: "Receive what is left in the previous child's accounts",
      // The letters that receive (the server's "yes" letters, the first of
      // them written when the box is ticked); anything else does not.
      isChecked: (value) => planLimits().choices.rollover_choice.yes.includes(value),
      valueFor: (checked, old) => {
        const yes = planLimits().choices.rollover_choice.yes;
        return checked ? (yes.includes(old) ? old : yes[0]) : 'N';
      },
      help: (checked) => meaning('rollover_choice', checked ? planLimits().choices.rollover_choice.yes[0] : 'N'),
    }));
}

function childSection(editor, index, rerenderAll) {
  const base = childPath(index);
  const headingId = uid('child');
  const section = h('section', { class: 'panel child', 'aria-labelledby': headingId, dataset: { path: base } });
  const title = () => {
    const name = editor.doc.children[index].name;
    return `Child ${index + 1}${name ? `: ${name}` : ''}`;
  };
  const rerender = ({ focus } = {}) => {
    const fresh = childSection(editor, index, rerenderAll);
    section.replaceWith(fresh);
    editor.dispatchEvent(new Event('rendered'));
    if (focus) {
      const target = fresh.querySelector(focus);
      if (target) target.focus();
    }
  };
  const heading = h('h2', { id: headingId }, title());
  const nameBox = textField(editor, {
    path: `${base}.name`, label: 'Name', maxlength: 31,
    help: 'Up to 31 characters; the report prints it up to the first blank, in capitals.',
  });
  nameBox.querySelector('input').addEventListener('input', () => { heading.textContent = title(); });
  section.append(
    h('div', { class: 'panel-head' }, heading,
      editor.readOnly ? null : h('button', {
        type: 'button', class: 'quiet danger',
        onclick: () => {
          const name = title();
          editor.doc.children.splice(index, 1);
          editor.stash.clear();
          editor.touch();
          announce(`${name} removed`);
          rerenderAll({ focus: '.add-child' });
        },
      }, `Remove child ${index + 1}`)),
    h('ul', { class: 'messages' }),
    h('div', { class: 'field-grid' }, nameBox),
    startFieldset(editor, index, rerender),
    childAidFieldset(editor, index, base, rerender),
    costGroupsFieldset(editor, index, rerender),
    accountsFieldset(editor, index),
    depositsFieldset(editor, index, rerender),
    choicesFieldset(editor, index));
  return section;
}

// --- printer and screen settings ---------------------------------------------

function settingsFold(editor) {
  const open = editor.settingsOpen === true;
  const details = h('details', { class: 'panel advanced', dataset: { path: 'settings' }, open },
    h('summary', {}, 'Advanced: printer and screen settings'),
    h('p', { class: 'help' }, 'These rarely need changing.'),
    h('ul', { class: 'messages' }),
    h('div', { class: 'field-grid' },
      numberField(editor, { path: 'settings.border_colour', label: 'Screen border colour (0 to 15)', whole: true, placeholder: '0' }),
      numberField(editor, {
        path: 'settings.background_colour', label: 'Screen background colour (0 to 15)', whole: true, placeholder: '1',
      }),
      numberField(editor, {
        path: 'settings.foreground_colour', label: 'Screen text colour (0 to 31)', whole: true, placeholder: '7',
        help: '16 to 31 blink.',
      }),
      numberField(editor, { path: 'settings.status_colour', label: 'Status line colour (0 to 31)', whole: true, placeholder: '15' }),
      numberField(editor, { path: 'settings.copies', label: 'Copies of the analysis (1 to 9)', whole: true, placeholder: '1' }),
      textField(editor, {
        path: 'settings.closing_string', label: 'Closing string for the printer',
        help: 'Exactly 5 characters sent at the very end of the report; \\u0012 stands for the control code 18.',
        display: escapedText, parse: unescapedText,
      }),
      checkField(editor, {
        path: 'settings.print_analysis', label: 'Print the analysis',
        isChecked: (value) => value === undefined || (typeof value === 'number' ? value !== 0 : null),
        valueFor: (checked, old) => (checked ? (typeof old === 'number' && old !== 0 ? old : 1) : 0),
        help: (checked) => (checked === false ? 'Nothing of the analysis is printed.' : 'The analysis is printed.'),
      }),
      checkField(editor, {
        path: 'settings.print_background', label: 'Print the background documents after the analysis',
        isChecked: (value) => value === 1,
        valueFor: (checked) => (checked ? 1 : 0),
        help: (checked) => (checked
          ? 'The documents 0.DOC to 39.DOC of the folder follow the analysis.'
          : 'No background documents are printed.'),
      }),
      checkField(editor, {
        path: 'settings.page_numbering', label: 'Number the pages',
        isChecked: (value) => (value === undefined ? true : isYes(value)),
        valueFor: (checked) => (checked ? 'Y' : 'N'),
        help: (checked) => (checked
          ? 'Every page is filled to 47 lines and its number printed at the foot.'
          : 'A page ends with a form feed only.'),
      }),
      checkField(editor, {
        path: 'settings.final_form_feed', label: 'One more form feed after the last copy',
        isChecked: (value) => value === 'E' || value === 'B',
        valueFor: (checked, old) => (checked ? (old === 'B' ? 'B' : 'E') : 'N'),
        help: (checked) => (checked ? 'The printer gets one more form feed at the end.' : 'No form feed is added at the end.'),
      })));
  details.addEventListener('toggle', () => { editor.settingsOpen = details.open; });
  return details;
}

// --- the whole form ----------------------------------------------------------

export function planForm(editor) {
  const form = h('form', { class: 'plan-form', novalidate: true, 'aria-label': 'The plan' });
  form.addEventListener('submit', (event) => event.preventDefault());
  const render = ({ focus } = {}) => {
    clear(form);
    if (!Array.isArray(editor.doc.children)) editor.doc.children = [];
    const children = editor.doc.children;
    append(form, [
      familySection(editor, render),
      financesSection(editor, render),
      children.map((_, index) => childSection(editor, index, render)),
      children.length === 0 ? h('p', { class: 'panel help' }, 'No children in the plan yet.') : null,
      editor.readOnly || children.length >= planLimits().children ? null : h('p', {},
        h('button', {
          type: 'button', class: 'add-child',
          onclick: () => {
            children.push({ name: '', cost_groups: [{}] });
            editor.touch();
            render({ focus: `[data-path="${childPath(children.length - 1)}.name"] input` });
          },
        }, 'Add a child')),
      settingsFold(editor)]);
    editor.dispatchEvent(new Event('rendered'));
    if (focus) {
      const target = form.querySelector(focus);
      if (target) target.focus();
    }
  };
  render();
  return form;
}

// --- the planning layer's messages at their fields ---------------------------

function boxOf(root, path) {
  for (let p = path; ; p = parentPath(p)) {
    if (p === '') return null;
    const exact = root.querySelector(`[data-path="${CSS.escape(p)}"]`)
      || root.querySelector(`[data-alias="${CSS.escape(p)}"]`);
    if (exact) return exact;
  }
}

function messageList(box) {
  return [...box.children].find((c) => c.classList.contains('messages')) || null;
}

// Puts each check in the messages' list of its field (or of the nearest
// part of the form that holds its path); answers the checks that have no
// place in the form (the whole plan's).
export function placeChecks(root, checks) {
  for (const list of root.querySelectorAll('.messages')) clear(list);
  for (const input of root.querySelectorAll('[aria-invalid]')) input.removeAttribute('aria-invalid');
  for (const box of root.querySelectorAll('.has-error, .has-warning')) box.classList.remove('has-error', 'has-warning');
  const unplaced = [];
  const all = [...(checks.errors || []), ...(checks.warnings || [])];
  for (const check of all) {
    const box = check.path ? boxOf(root, check.path) : null;
    const list = box ? messageList(box) : null;
    if (!list) {
      unplaced.push(check);
      continue;
    }
    const error = check.level === 'error';
    list.append(h('li', { class: error ? 'error' : 'warning' },
      h('strong', {}, error ? 'Error: ' : 'Warning: '), check.message));
    box.classList.add(error ? 'has-error' : 'has-warning');
    const input = box.matches('.field') ? box.querySelector('input') : null;
    if (input && error) input.setAttribute('aria-invalid', 'true');
    const fold = box.closest('details');
    if (fold && !fold.open) fold.open = true;
  }
  return unplaced;
}

// The field where a check's message stands, for a link from the list.
export function focusCheck(root, check) {
  const box = check.path ? boxOf(root, check.path) : null;
  if (!box) return false;
  const fold = box.closest('details');
  if (fold) fold.open = true;
  const target = box.querySelector('input, button, summary') || box;
  target.focus();
  return true;
}
