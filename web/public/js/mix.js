// The investment mix of the plan's accounts: one of the server's named
// mixes (GET /api/limits, mix_profiles) or a custom one typed share by
// share, written into the plan's [risk] table (start_mix, final_mix,
// glide_years), so that the risk answer, its fan and its chance follow it.
// A plan with none of these keys runs the age-based glide path, which the
// choice then shows.

import { h, uid, clear } from './dom.js';
import { numberField } from './fields.js';
import { planLimits } from './limits.js';
import { samePlan } from './plan-editor.js';

const MIX_KEYS = ['start_mix', 'final_mix', 'glide_years'];
const STUDENT_KEYS = ['student_start_mix', 'student_final_mix', 'student_glide_years'];
const DEFAULT_KEY = 'age_based';
const CUSTOM = 'custom';

function profiles() {
  return planLimits().mix_profiles || [];
}

// The [risk] keys of the mix as the plan holds them.
function writtenMix(doc) {
  const risk = doc.risk || {};
  return Object.fromEntries([...MIX_KEYS, ...STUDENT_KEYS].filter((k) => k in risk).map((k) => [k, risk[k]]));
}

// The named mix the plan's [risk] table holds, or 'custom'.
export function chosenMix(doc) {
  const written = writtenMix(doc);
  if (Object.keys(written).length === 0) return DEFAULT_KEY;
  const found = profiles().find((p) => samePlan(p.risk, written));
  return found ? found.key : CUSTOM;
}

// Writes the mix keys `risk` into the plan in place of those it has
// (the student account's own keys go too: it follows the parental one).
function writeMix(editor, risk) {
  const table = { ...(editor.doc.risk || {}) };
  for (const key of [...MIX_KEYS, ...STUDENT_KEYS]) delete table[key];
  Object.assign(table, structuredClone(risk));
  if (Object.keys(table).length === 0) delete editor.doc.risk;
  else editor.doc.risk = table;
  editor.touch();
}

// The fields of one mix (its stocks, bonds and cash in percent).
function mixFields(editor, key, heading) {
  return h('fieldset', { class: 'subpanel mix-shares', dataset: { path: `risk.${key}` } },
    h('legend', {}, heading),
    ['stocks', 'bonds', 'cash'].map((share) => numberField(editor, {
      path: `risk.${key}.${share}`,
      label: `${heading}: ${share} (%)`,
      placeholder: '0',
    })));
}

export function mixChoice(editor) {
  const name = uid('mix');
  const legendId = uid('legend');
  const custom = h('div', { class: 'mix-custom' });
  const note = h('p', { class: 'help mix-note' });
  const element = h('fieldset', { class: 'subpanel mix-choice', 'aria-labelledby': legendId, dataset: { path: 'risk' } });

  const showCustom = (chosen) => {
    clear(custom);
    if (chosen !== CUSTOM) return;
    custom.append(
      h('p', { class: 'help' }, 'The shares of each mix add up to 100. The accounts hold the starting mix until the '
        + 'glide years before school, then move evenly to the final mix, which they reach in the first school year.'),
      mixFields(editor, 'start_mix', 'Starting mix'),
      mixFields(editor, 'final_mix', 'Final mix'),
      numberField(editor, { path: 'risk.glide_years', label: 'Glide years before school', whole: true, placeholder: '0' }));
  };

  const children = editor.doc.children || [];
  const own = children.filter((c) => c.risk && Object.keys(c.risk).length > 0).map((c) => c.name).filter(Boolean);
  note.textContent = own.length
    ? `${own.join(', ')} ${own.length === 1 ? 'has its' : 'have their'} own mix in the plan file, which this choice does not change.`
    : '';

  const choose = (key) => {
    if (key === CUSTOM) {
      // The mix written so far stays; a plan without one starts from the
      // age-based glide path's shares, ready to be changed.
      if (Object.keys(writtenMix(editor.doc)).length === 0) {
        const start = profiles().find((p) => p.key === DEFAULT_KEY);
        if (start) writeMix(editor, start.risk);
      }
    } else {
      writeMix(editor, profiles().find((p) => p.key === key).risk);
    }
    element.dataset.mix = key;
    showCustom(key);
  };

  const current = chosenMix(editor.doc);
  element.dataset.mix = current;
  const options = [...profiles().map((p) => ({ key: p.key, label: p.label, description: p.description })),
    { key: CUSTOM, label: 'Custom', description: 'Type the starting and final mixes and the glide years.' }];
  element.append(
    h('legend', { id: legendId }, 'Investment mix of the accounts'),
    h('div', { class: 'mix-options' }, options.map((o) => {
      const id = uid('mix-option');
      const describedBy = uid('mix-help');
      return h('div', { class: 'mix-option' },
        h('input', {
          type: 'radio', id, name, value: o.key, checked: o.key === current, disabled: editor.readOnly,
          'aria-describedby': describedBy, onchange: () => choose(o.key),
        }),
        h('label', { for: id }, o.label),
        h('span', { class: 'help', id: describedBy }, ` ${o.description}`));
    })),
    note,
    custom);
  showCustom(current);
  return element;
}
