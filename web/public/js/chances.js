// The chance of success of the plan and of each of its scenarios, and the
// extra deposit a year that reaches the target chance: one POST /api/risk a
// scenario (?scenario=NAME; the plan as written without), each through the
// server's risk gate, so that they run side by side as far as its cores
// allow and each is shown as it comes. The target chance is the plan's own
// setting ([risk] target_chance, percent, 90 when not set), which the risk
// section and the scenarios both read; `zorplan risk --scenario NAME` of the
// same plan gives the same figures.

import { api, ApiFailure } from './api.js';
import { numberField } from './fields.js';

export const TARGET_PATH = 'risk.target_chance';
export const DEFAULT_TARGET_PERCENT = 90;

// The target chance's field with its slider (whole percents from 50 to 99
// by the arrow keys; any figure the plan takes may be typed).
export function targetChanceField(editor) {
  const field = numberField(editor, {
    path: TARGET_PATH,
    label: 'Target chance of success (%)',
    help: 'The chance of every school year paid that the extra deposits are worked out to reach, kept with the plan; '
      + `${DEFAULT_TARGET_PERCENT} % when left empty.`,
    placeholder: String(DEFAULT_TARGET_PERCENT),
    slider: { label: 'Target chance', min: 50, max: 99, step: 1, unit: '%' },
  });
  // Left empty, the slider stands at the target that applies.
  const range = field.querySelector('input[type="range"]');
  const typed = field.querySelector('input.number');
  if (range && typed.value.trim() === '') range.value = String(DEFAULT_TARGET_PERCENT);
  return field;
}

// The target chance of a risk answer as the server words it.
export function targetText(risk) {
  const s = (risk && risk.settings) || {};
  return (s.display && s.display.target) || '–';
}

// The chance cells of a row (`who`: a child's number from 1, or 'family')
// of a risk answer: the chance of every school year paid, and a child's
// extra deposit a year and a month for the target chance (its years are
// those of the level deposit beside it), each {text, data}. `planTarget` is
// the plan's target: a scenario that sets its own says so in its cell.
export function chanceCells(risk, who, planTarget) {
  const cell = (text, data = {}) => ({ text, data });
  if (!risk) return [cell('…'), cell(who === 'family' ? '' : '…'), cell('')];
  if (risk instanceof Error) return [cell('not worked out'), cell(''), cell('')];
  if (who === 'family') {
    const family = risk.family || {};
    return [cell(family.display.chance_paid_in_full, { chance: String(family.chance_paid_in_full) }), cell(''), cell('')];
  }
  const child = (risk.children || [])[who - 1] || {};
  const odds = cell(child.display ? child.display.chance_paid_in_full : '', { chance: String(child.chance_paid_in_full) });
  const deposit = child.deposit;
  if (!deposit) return [odds, cell(''), cell('')];
  const own = risk.settings && risk.settings.target !== planTarget ? ` for ${targetText(risk)}` : '';
  if (!deposit.reachable) return [odds, cell(`none reaches it${own}`), cell('')];
  if (deposit.per_year === 0) return [odds, cell(`none needed${own}`, { perYear: '0' }), cell('')];
  return [odds, cell(`${deposit.display.per_year}${own}`, { perYear: String(deposit.per_year) }), cell(deposit.display.monthly)];
}

// Asks for the risk answer of the plan as written (index 0 of the
// comparison) and of each scenario at once; onEach(index, answer or Error)
// as each comes. Resolves when all have.
// A scenario the server's risk gate turns away (503: as many runs as it
// takes, and as many waiting) is asked again after the second its answer
// says, a few times.
export function askChances(doc, comparison, onEach) {
  const ask = async (query, tries) => {
    try {
      return await api('POST', '/api/risk', { json: doc, query });
    } catch (e) {
      if (!(e instanceof ApiFailure) || e.status !== 503 || tries <= 1) throw e;
      await new Promise((resolve) => { setTimeout(resolve, 1000); });
      return ask(query, tries - 1);
    }
  };
  return Promise.all(comparison.scenarios.map((scenario, i) => {
    const query = scenario.base ? {} : { scenario: scenario.name };
    return ask(query, 3).then((answer) => onEach(i, answer), (e) => onEach(i, e));
  }));
}

// What the chances were worked out over, in words, from the plan's answer.
export function chancesBasis(risk) {
  const s = (risk && risk.settings) || {};
  return `over ${s.display ? s.display.paths : '–'} market paths (seed ${s.seed}, ${s.mode}), for a target chance of ${targetText(risk)}`;
}
