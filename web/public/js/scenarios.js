// The scenarios tab: named what-ifs written into the plan's [[scenarios]]
// (higher cost inflation, a school type, saving that starts later, a sum
// now, another growth rate), each removable; the plan as written and every
// scenario side by side (POST /api/compare of the plan on the page), each
// one's chance of success over the market paths and its deposit for the
// target chance (POST /api/risk?scenario=NAME, one request a scenario, each
// filled in as it comes), and a chart of what each one needs and its chance.

import { api, ApiFailure } from './api.js';
import { h, clear, uid, announce, scrollFrame, redraw } from './dom.js';
import { whole } from './format.js';
import { parseNumber, choiceButtons } from './fields.js';
import { presets, presetTitle } from './presets.js';
import { scenarioChart, scenarioChartParts } from './charts.js';
import { targetChanceField, chanceCells, askChances, chancesBasis } from './chances.js';
import { editorFor } from './family.js';

const KINDS = [
  { value: 'inflation', label: 'Costs rise faster' },
  { value: 'preset', label: 'A school type' },
  { value: 'saving', label: 'Start saving later' },
  { value: 'sum', label: 'A sum now' },
  { value: 'growth', label: 'Another growth rate' },
];

function childName(doc, n) {
  const child = (doc.children || [])[n - 1] || {};
  return child.name || `child ${n}`;
}

// --- the comparison's table ----------------------------------------------------------

// A row's cells as the server words them: the share, the shortfall or
// surplus, the level deposit a year and a month, and its years (on a
// child's row; the family's deposit has no one window); under a scenario's
// row, its difference to the plan as written.
function cells(shown, withYears) {
  return [shown.funded_share_percent, shown.balance, shown.level_deposit, shown.level_deposit_monthly,
    withYears ? shown.level_deposit_years : ''];
}

// The figure columns' titles; each figure cell carries its column's title
// too, which a narrow screen shows beside the figure (a row is stacked there).
// The level deposit is what is needed on top of the plan's own deposits.
const FIGURE_COLUMNS = ['Funded share', 'Shortfall (−) or surplus', 'Extra deposit needed a year', 'a month', 'years'];
// With the chances: the chance of every school year paid, and the extra
// deposit a year (and a month) that reaches the target chance.
const CHANCE_COLUMNS = ['Chance paid in full', 'Extra a year for the target chance', 'a month for it'];

function figureRow(className, label, cells, chances = null, data = {}) {
  const columns = [...FIGURE_COLUMNS, ...CHANCE_COLUMNS];
  return h('tr', { class: className, dataset: data }, h('th', { scope: 'row' }, label),
    cells.map((text, i) => h('td', { dataset: { column: columns[i] } }, text)),
    chances ? chances.map((cell, i) => h('td', { class: 'chance', dataset: { column: CHANCE_COLUMNS[i], ...cell.data } }, cell.text))
      : CHANCE_COLUMNS.map(() => h('td', { class: 'chance' })));
}

// The table of the comparison; `chances` (optional) gives a scenario's row
// of chance cells: chances(s, child) with child a number from 1 or 'family'.
function compareTable(comparison, doc, chances = null) {
  const rows = [];
  const nameOf = (child) => ((doc.children || [])[child.child - 1] || {}).name || child.name || `Child ${child.child}`;
  const width = String(1 + FIGURE_COLUMNS.length + CHANCE_COLUMNS.length);
  comparison.scenarios.forEach((scenario, s) => {
    rows.push(h('tr', { class: 'scenario-head' },
      h('th', { scope: 'rowgroup', colspan: width }, scenario.name,
        scenario.changes && scenario.changes.length ? h('span', { class: 'changes' }, ` — ${scenario.changes.join('; ')}`) : null)));
    const line = (label, shown, isChild, who) => {
      // Each figure row says whose it is, for its chance cells.
      rows.push(figureRow('figures-row', label, cells(shown.figures, isChild), chances ? chances(s, who) : null,
        { scenario: String(s), who: String(who) }));
      if (!scenario.base) rows.push(figureRow('difference-row', 'vs plan as written', cells(shown.difference, true)));
    };
    scenario.children.forEach((child, c) => line(nameOf(child), child.display, true, c + 1));
    if (scenario.children.length > 1) line('Family', scenario.family.display, false, 'family');
  });
  return scrollFrame('The scenarios side by side', h('table', { class: 'compare-table' },
    h('caption', {}, `The plan as written and each scenario, on ${comparison.date}`),
    h('thead', {}, h('tr', {},
      h('th', { scope: 'col', class: 'label' }, h('span', { class: 'visually-hidden' }, 'Scenario and child')),
      FIGURE_COLUMNS.map((title) => h('th', { scope: 'col' }, title)),
      CHANCE_COLUMNS.map((title) => h('th', { scope: 'col', class: 'chance' }, title)))),
    h('tbody', {}, rows)));
}

// Per scenario, the family's figures the chart draws (the only child's with
// one child): the extra deposit needed a year and a month (null when no
// deposit closes it) and its chance once it has come, each with the
// server's words for it.
function scenarioRows(comparison, chancesOf = () => null) {
  return comparison.scenarios.map((s, i) => {
    const one = s.children.length === 1 ? s.children[0] : s.family;
    const f = one.figures;
    const shown = one.display.figures;
    const level = typeof f.level_deposit === 'number' ? f.level_deposit : null;
    const risk = chancesOf(i);
    let odds = null;
    if (risk && risk.family) odds = s.children.length === 1 ? risk.children[0] : risk.family;
    return {
      name: s.name,
      yearly: level,
      yearlyText: shown.level_deposit,
      monthly: level === null ? null : f.level_deposit_monthly,
      monthlyText: shown.level_deposit_monthly,
      chance: odds ? odds.chance_paid_in_full : null,
      chanceText: odds ? odds.display.chance_paid_in_full : null,
    };
  });
}

// --- adding one ----------------------------------------------------------------------

function uniqueName(doc, name) {
  const taken = new Set((doc.scenarios || []).map((s) => s.name));
  if (!taken.has(name)) return name;
  for (let n = 2; ; n += 1) if (!taken.has(`${name} (${n})`)) return `${name} (${n})`;
}

function addForm(editor, onAdded) {
  const doc = editor.doc;
  const year = editor.currentYear || new Date().getFullYear();
  let kind = 'inflation';
  let nameTyped = false;
  const slot = h('div', { class: 'field-grid' });
  const nameId = uid('field');
  const nameInput = h('input', { id: nameId, type: 'text', autocomplete: 'off', maxlength: 60 });
  nameInput.addEventListener('input', () => { nameTyped = nameInput.value.trim() !== ''; });
  const note = h('p', { class: 'form-note', role: 'status' });
  const kindsSlot = h('div', {});
  let read = () => null;

  const field = (label, input, help) => {
    input.id = uid('field');
    const helpId = help ? uid('help') : null;
    if (helpId) input.setAttribute('aria-describedby', helpId);
    return h('div', { class: 'field' }, h('label', { for: input.id }, label), input,
      help ? h('p', { class: 'help', id: helpId }, help) : null);
  };
  const numberInput = (value) => h('input', { type: 'text', inputmode: 'decimal', autocomplete: 'off', class: 'number', value });
  const suggest = (text) => { if (!nameTyped) nameInput.value = uniqueName(doc, text); };

  const showKind = () => {
    clear(slot);
    clear(kindsSlot).append(choiceButtons({
      label: 'What if',
      current: kind,
      choices: KINDS,
      onChoose: (chosen) => {
        kind = chosen;
        nameTyped = false;
        showKind();
        const pressed = kindsSlot.querySelector('[aria-pressed="true"]');
        if (pressed) pressed.focus();
      },
    }));
    const family = doc.family || {};
    if (kind === 'inflation') {
      const now = typeof family.inflation_rate === 'number' ? family.inflation_rate : 5;
      const input = numberInput(String(now + 2));
      const name = () => suggest(`${input.value.trim()} % inflation`);
      input.addEventListener('input', name);
      name();
      slot.append(field('Yearly rise in school costs for every child (% a year)', input,
        'Every child\u2019s rate, whatever the child gave.'));
      read = () => ({ inflation_rate: parseNumber(input.value) });
    } else if (kind === 'preset') {
      const select = h('select', {});
      const forWhom = h('select', {}, h('option', { value: '' }, 'Every child'),
        (doc.children || []).map((c, i) => h('option', { value: String(i + 1) }, c.name || `Child ${i + 1}`)));
      const name = () => {
        const who = forWhom.value ? ` for ${childName(doc, Number(forWhom.value))}` : '';
        if (select.value) suggest(`${presetTitle({ name: select.value })}${who}`);
      };
      presets().then((list) => {
        for (const p of list) select.append(h('option', { value: p.name }, presetTitle(p)));
        name();
      }).catch((e) => { note.textContent = `The school types could not be read: ${e.message}`; });
      select.addEventListener('change', name);
      forWhom.addEventListener('change', name);
      slot.append(field('School type', select, 'Its published yearly costs and their growth replace the child\u2019s costs.'),
        field('For', forWhom));
      read = () => {
        if (!select.value) return null;
        if (!forWhom.value) return { preset: select.value };
        return { children: [{ child: Number(forWhom.value), preset: select.value }] };
      };
    } else if (kind === 'saving') {
      const input = numberInput(String(year + 2));
      const name = () => suggest(`Saving from ${input.value.trim()}`);
      input.addEventListener('input', name);
      name();
      slot.append(field('Start saving in the year', input, 'Every child\u2019s deposits before that year are left out.'));
      read = () => ({ saving_from: parseNumber(input.value) });
    } else if (kind === 'sum') {
      const input = numberInput('10000');
      const name = () => suggest(`${whole(Number(parseNumber(input.value)))} more now`);
      input.addEventListener('input', name);
      name();
      slot.append(field('Sum put in now ($)', input,
        `Added to the first child\u2019s deposit of ${year}; what that child leaves rolls over as the plan says.`));
      read = () => ({ sum_now: parseNumber(input.value) });
    } else {
      const now = typeof family.student_growth_rate === 'number' ? family.student_growth_rate : 5;
      const input = numberInput(String(Math.max(0, now - 2)));
      const name = () => suggest(`Growth ${input.value.trim()} %`);
      input.addEventListener('input', name);
      name();
      slot.append(field('Growth of both accounts for every child (% a year)', input, 'After tax, percent a year.'));
      read = () => ({ student_growth_rate: parseNumber(input.value), parental_growth_rate: parseNumber(input.value) });
    }
  };

  const add = () => {
    const values = read();
    const name = nameInput.value.trim();
    if (!values) {
      note.textContent = 'Choose a school type first.';
      return;
    }
    const bad = Object.entries(values).find(([key, value]) => key !== 'children' && key !== 'preset' && typeof value !== 'number');
    if (bad) {
      note.textContent = 'Not added: type a number.';
      return;
    }
    if (!name) {
      note.textContent = 'Not added: give the scenario a name.';
      nameInput.focus();
      return;
    }
    if ((doc.scenarios || []).some((s) => s.name === name)) {
      note.textContent = `Not added: the plan has a scenario named "${name}" already.`;
      nameInput.focus();
      return;
    }
    if (!Array.isArray(doc.scenarios)) doc.scenarios = [];
    doc.scenarios.push({ name, ...values });
    editor.touch();
    nameTyped = false;
    note.textContent = `Added "${name}".`;
    announce(`Scenario "${name}" added`);
    showKind();
    onAdded();
  };

  showKind();
  return h('fieldset', { class: 'subpanel add-scenario' },
    h('legend', {}, 'Add a scenario'),
    kindsSlot,
    slot,
    h('div', { class: 'field' }, h('label', { for: nameId }, 'Name of the scenario'), nameInput),
    h('div', { class: 'button-row' }, h('button', { type: 'button', class: 'primary', onclick: add }, 'Add the scenario')),
    note);
}

// --- the view ------------------------------------------------------------------------

export async function scenariosView(panel, family) {
  const editor = await editorFor(family.id);
  if (editor.viewAbort) editor.viewAbort.abort();
  editor.viewAbort = new AbortController();
  const signal = editor.viewAbort.signal;

  const status = h('p', { class: 'save-status', role: 'status' });
  const saveButton = h('button', { type: 'button', class: 'primary save' }, 'Save');
  const list = h('div', { class: 'scenario-list' });
  const compareStatus = h('p', { class: 'compare-status', role: 'status' });
  const compareSlot = h('div', { class: 'compare' });
  const chanceStatus = h('p', { class: 'chance-status', role: 'status' });
  const chartSlot = h('div', { class: 'chart-grid' });
  let chartBox = null;
  let sequence = 0;
  let shown = 0;
  // Each scenario's changes as the last comparison words them, by name.
  let described = new Map();

  const changesOf = (scenario) => {
    const changes = described.get(scenario.name);
    if (!changes) return 'its changes are shown once the comparison is worked out';
    return changes.length ? changes.join('; ') : 'no changes';
  };
  const showList = () => {
    const scenarios = editor.doc.scenarios || [];
    clear(list);
    if (scenarios.length === 0) {
      list.append(h('p', { class: 'help' }, 'No scenarios yet: the comparison shows the plan as written alone.'));
      return;
    }
    list.append(h('ul', { class: 'scenarios' }, scenarios.map((scenario, i) => h('li', {},
      h('strong', {}, scenario.name), ': ', changesOf(scenario), ' ',
      h('button', {
        type: 'button', class: 'quiet',
        onclick: () => {
          editor.doc.scenarios.splice(i, 1);
          if (editor.doc.scenarios.length === 0) delete editor.doc.scenarios;
          editor.touch();
          announce(`Scenario "${scenario.name}" removed`);
          showList();
          compareSoon();
          const next = list.querySelector('button') || panel.querySelector('.add-scenario button[aria-pressed="true"]');
          if (next) next.focus();
        },
      }, `Remove "${scenario.name}"`)))));
  };

  // The chance cells of scenario `s` from its risk answer (or Error), in
  // place.
  const fillChances = (s, risk, planTarget) => {
    for (const row of compareSlot.querySelectorAll(`tr[data-scenario="${s}"]`)) {
      const who = row.dataset.who === 'family' ? 'family' : Number(row.dataset.who);
      const cells = chanceCells(risk, who, planTarget);
      const tds = row.querySelectorAll('td');
      cells.forEach((cell, i) => {
        const td = tds[tds.length - cells.length + i];
        td.textContent = cell.text;
        for (const key of ['chance', 'perYear']) delete td.dataset[key];
        Object.assign(td.dataset, cell.data);
      });
    }
  };

  async function compare() {
    sequence += 1;
    const mine = sequence;
    compareStatus.textContent = 'Comparing…';
    try {
      const doc = structuredClone(editor.doc);
      const answer = await api('POST', '/api/compare', { json: doc });
      if (mine < shown) return;
      shown = mine;
      const risks = answer.scenarios.map(() => null);
      let planTarget = null;
      described = new Map(answer.scenarios.filter((s) => !s.base).map((s) => [s.name, s.changes || []]));
      showList();
      redraw(compareSlot, () => clear(compareSlot).append(
        compareTable(answer, editor.doc, (s, who) => chanceCells(null, who, null))));
      const chartRows = () => scenarioRows(answer, (i) => (risks[i] instanceof Error ? null : risks[i]));
      redraw(chartSlot, () => {
        if (chartBox) chartBox.destroy();
        clear(chartSlot);
        chartBox = scenarioChart(chartRows(), chartSlot);
      });
      const count = answer.scenarios.length - 1;
      compareStatus.textContent = count === 0 ? 'No scenarios yet: the plan as written alone, as it stands on this page.'
        : `${count} ${count === 1 ? 'scenario' : 'scenarios'} beside the plan as written, as the plan stands on this page.`;
      panel.dataset.compared = String(mine);
      if ((doc.children || []).length === 0) {
        chanceStatus.textContent = 'No chances: the plan has no children yet.';
        panel.dataset.chances = String(mine);
        return;
      }
      let done = 0;
      const total = answer.scenarios.length;
      chanceStatus.textContent = `Working out the chances: 0 of ${total}…`;
      delete panel.dataset.chances;
      await askChances(doc, answer, (s, risk) => {
        if (mine !== sequence) return;
        done += 1;
        risks[s] = risk;
        if (s === 0 && !(risk instanceof Error)) planTarget = risk.settings.target;
        fillChances(s, risk, planTarget ?? (risk.settings || {}).target);
        if (chartBox) chartBox.update(scenarioChartParts(chartRows()));
        const failed = risks.filter((r) => r instanceof Error);
        const basis = risks[0] && !(risks[0] instanceof Error) ? `, ${chancesBasis(risks[0])}` : '';
        chanceStatus.textContent = done < total ? `Working out the chances: ${done} of ${total}${basis}…`
          : `Chances of every school year paid${basis}.`
            + (failed.length ? ` Not worked out: ${failed.map((e) => e.message).join('; ')}.` : '');
      });
      if (mine !== sequence) return;
      // A scenario's cells say "for N %" where its own target differs from
      // the plan's, which may have come after it.
      risks.forEach((risk, s) => { if (risk) fillChances(s, risk, planTarget ?? (risk.settings || {}).target); });
      panel.dataset.chances = String(mine);
    } catch (e) {
      if (mine < shown) return;
      shown = mine;
      const errors = e instanceof ApiFailure && e.body.errors ? e.body.errors : [];
      compareStatus.textContent = errors.length
        ? `No comparison: the plan has ${errors.length === 1 ? 'an error' : `${errors.length} errors`}.`
        : `No comparison: ${e.message}`;
      clear(compareSlot).append(errors.length ? h('ul', { class: 'check-list' },
        errors.map((c) => h('li', { class: 'error' }, h('strong', {}, 'Error: '), c.message))) : '');
    }
  }
  // Compared once the planning layer's checks of the plan on the page find
  // no error (a scenario that names what the plan has not is one).
  const compareChecked = () => {
    const checks = editor.checks;
    if (editor.checkFailure) {
      compareStatus.textContent = `No comparison: the plan could not be checked: ${editor.checkFailure.message}`;
      return;
    }
    if (!checks) return;
    if (checks.errors.length > 0) {
      sequence += 1;
      shown = sequence;
      compareStatus.textContent = `No comparison: the plan has ${checks.errors.length === 1 ? 'an error' : `${checks.errors.length} errors`}.`;
      clear(compareSlot).append(h('ul', { class: 'check-list' },
        checks.errors.map((c) => h('li', { class: 'error' }, h('strong', {}, 'Error: '), c.message))));
      if (chartBox) chartBox.destroy();
      chartBox = null;
      clear(chartSlot);
      return;
    }
    compare();
  };
  const compareSoon = () => {
    compareStatus.textContent = 'Comparing…';
    editor.scheduleCheck();
  };

  const showSaved = () => {
    status.textContent = editor.dirty ? 'Changes not saved yet.' : `Revision ${editor.baseRevision}, saved.`;
  };

  saveButton.addEventListener('click', async () => {
    saveButton.disabled = true;
    status.textContent = 'Saving…';
    try {
      const result = await editor.save();
      if (result.saved) status.textContent = `Saved as revision ${result.revision}.`;
      else if (result.errors) status.textContent = `Not saved: the plan has ${result.errors.length === 1 ? '1 error' : `${result.errors.length} errors`}; the Plan tab shows each at its field.`;
      else if (result.conflict) {
        status.textContent = `Not saved: revision ${result.conflict} was saved meanwhile. `
          + 'The Plan tab lets you keep your changes or load that revision.';
      }
    } catch (e) {
      status.textContent = `Not saved: ${e.message}`;
    } finally {
      saveButton.disabled = false;
    }
  });
  editor.addEventListener('change', () => { showSaved(); compareStatus.textContent = 'Comparing…'; }, { signal });
  editor.addEventListener('checked', compareChecked, { signal });

  panel.append(
    h('div', { class: 'save-bar' }, saveButton, status),
    h('section', { class: 'panel', 'aria-labelledby': 'scenarios-heading' },
      h('h2', { id: 'scenarios-heading' }, 'Scenarios'),
      h('p', { class: 'help' }, 'What-ifs kept with the plan: each changes a few values of the plan as written, '
        + 'and the comparison shows what that does to the figures.'),
      list,
      addForm(editor, () => { showList(); compareSoon(); })),
    h('section', { class: 'panel', 'aria-labelledby': 'compare-heading' },
      h('h2', { id: 'compare-heading' }, 'Side by side'),
      targetChanceField(editor),
      compareStatus,
      chanceStatus,
      compareSlot,
      chartSlot));
  showList();
  showSaved();
  if (!editor.checks) await editor.check();
  else compareChecked();
}

// For the handout: the comparison of a stored revision, as a table and the
// rows of its chart.
export { compareTable, scenarioRows };
