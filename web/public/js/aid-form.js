// The plan form's aid fields: the family's finances ([family.finances],
// what the federal Student Aid Index is worked from), and per child who
// owns the student account and a named college whose published costs fill
// the child's cost groups.

import { api } from './api.js';
import { h, announce } from './dom.js';
import { getAt } from './paths.js';
import { numberField, choiceButtons } from './fields.js';
import { collegeCombobox, collegeText } from './college-search.js';
import { fillCosts } from './presets.js';

export function financesSection(editor, rerenderAll) {
  const given = getAt(editor.doc, 'family.finances') !== undefined;
  const money = (key, label, help) => numberField(editor, { path: `family.finances.${key}`, label, help, placeholder: '0' });
  return h('section', { class: 'panel', 'aria-labelledby': 'finances-heading', dataset: { path: 'family.finances' } },
    h('h2', { id: 'finances-heading' }, "The family's finances"),
    h('p', { class: 'help' },
      'For the aid estimate: the figures of the last tax year, as the federal aid form asks for them. The plan\u2019s '
      + 'own accounts count by themselves; give only what is outside them. Leave them all out for no aid estimate.'),
    h('ul', { class: 'messages' }),
    h('div', { class: 'field-grid' },
      money('parent_earnings', "A parent's earnings from work ($ a year)"),
      money('other_parent_earnings', "The other parent's earnings ($ a year)", 'Empty: one parent.'),
      money('adjusted_gross_income', "The parents' adjusted gross income ($)", 'Of the joint return, or the one parent\u2019s.'),
      money('income_tax', "The parents' federal income tax paid ($)"),
      money('untaxed_income', 'Untaxed income ($ a year)', 'Tax-exempt interest and other untaxed income the form asks for.'),
      money('assets', 'Savings and investments outside the plan ($)'),
      numberField(editor, {
        path: 'family.finances.family_size', label: 'People in the family', whole: true,
        placeholder: 'parents + children', help: 'Empty: the parents and the plan\u2019s children.',
      }),
      money('student_earnings', "Each child's own earnings from work ($ a year)"),
      numberField(editor, {
        path: 'family.finances.income_growth_percent', label: 'Yearly growth of the incomes (% a year)', placeholder: '0',
      })),
    given && !editor.readOnly ? h('button', {
      type: 'button', class: 'quiet leave-out-finances',
      onclick: () => {
        delete editor.doc.family.finances;
        editor.touch();
        announce('The finances are left out: no aid estimate');
        rerenderAll({ focus: '#finances-heading' });
      },
    }, 'Leave out the finances') : null);
}

// What a named college's costs come to for the child's choices, in words.
function choiceText(college, choice) {
  if (!choice) return `${college.name} gives no figures for these choices.`;
  const d = choice.display;
  return `Its published costs of ${choice.grown_from} (tuition, room and board, books) grown ${d.rise_percent} a `
    + `year, the rise of ${choice.school_type} schools, to ${d.academic_year}: ${d.present_cost} a school year for `
    + `${choice.school_years} years. They fill the cost groups below.`;
}

export function childAidFieldset(editor, index, base, rerender) {
  const child = editor.doc.children[index];
  const owner = child.student_account_owner === 'parent' ? 'parent' : 'student';
  const note = h('p', { class: 'help college-costs', role: 'status' });
  const residency = child.college_residency === 'out_of_state' ? 'out_of_state' : 'in_state';
  const housing = child.college_housing === 'off_campus' ? 'off_campus' : 'on_campus';

  // The chosen college's costs for the choices, written into the cost
  // groups as the plan's named college fills them.
  const showCosts = async (fill) => {
    if (!child.college) return;
    try {
      const answer = await api('GET', '/api/colleges', { query: { id: child.college } });
      const college = answer.colleges[0];
      if (!college) {
        note.textContent = `No college has the id ${child.college}.`;
        return;
      }
      const choice = college.choices.find((c) => c.college_residency === residency && c.college_housing === housing);
      note.textContent = `${collegeText(college)}. ${choiceText(college, choice)}`;
      if (search.input.value === '') search.input.value = collegeText(college);
      if (fill && choice) {
        fillCosts(child, choice.present_cost, choice.school_years, choice.rise_percent);
        editor.touch();
        announce(`Costs filled from ${college.name}: ${choice.display.present_cost} a school year`);
        rerender({ focus: `[data-path="${base}.college"] input` });
      }
    } catch (e) {
      note.textContent = `The college could not be read: ${e.message}`;
    }
  };
  const setChoice = (key, value) => {
    child[key] = value;
    editor.touch();
    showCosts(true);
  };
  const search = collegeCombobox({
    label: 'College to attend',
    help: 'Type part of its name or city, or a state\u2019s code ("springfield, MA"); Down and Up move through the '
      + 'colleges found, Enter chooses.',
    disabled: editor.readOnly,
    onChoose: (college) => {
      child.college = college.unit_id;
      showCosts(true);
    },
  });
  const box = h('div', { class: 'college-box', dataset: { path: `${base}.college` } }, search.element,
    h('ul', { class: 'messages' }));
  if (child.college) showCosts(false);
  return h('fieldset', { class: 'subpanel', dataset: { path: `${base}.student_account_owner` } },
    h('legend', {}, 'College and aid'),
    h('ul', { class: 'messages' }),
    box,
    child.college ? [
      note,
      editor.readOnly ? null : h('div', { class: 'button-row' },
        choiceButtons({
          label: 'Tuition', current: residency,
          choices: [{ value: 'in_state', label: 'In-state' }, { value: 'out_of_state', label: 'Out-of-state' }],
          onChoose: (value) => setChoice('college_residency', value),
        }),
        choiceButtons({
          label: 'Room and board', current: housing,
          choices: [{ value: 'on_campus', label: 'On campus' }, { value: 'off_campus', label: 'Off campus' }],
          onChoose: (value) => setChoice('college_housing', value),
        }),
        h('button', {
          type: 'button', class: 'quiet',
          onclick: () => {
            delete child.college;
            delete child.college_residency;
            delete child.college_housing;
            editor.touch();
            announce('The named college is removed; the cost groups stay as they are');
            rerender({ focus: `[data-path="${base}.college"] input` });
          },
        }, 'Remove the named college')),
    ] : null,
    editor.readOnly ? h('p', {}, `The student account is held ${owner === 'parent' ? 'by the parents' : 'in the student\u2019s name'}.`)
      : choiceButtons({
      label: 'The student account, for the aid estimate, is held', current: owner,
      choices: [
        { value: 'student', label: 'In the student\u2019s name (custodial)' },
        { value: 'parent', label: 'By the parents (education savings)' },
      ],
      onChoose: (value) => {
        if (value === 'parent') child.student_account_owner = 'parent';
        else delete child.student_account_owner;
        editor.touch();
        rerender({ focus: `[data-path="${base}.student_account_owner"] button[aria-pressed="true"]` });
      },
    }));
}
