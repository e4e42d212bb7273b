// The print view: a handout for the family that the browser's "Print" (or
// "Save as PDF") turns into a clean document: a cover (the family's name,
// who prepared it, the date, the revision), the figures at a glance (the
// family summary), the plan in plain words, the figures of the exact report
// per child, the charts, the scenarios side by side and, on request, the
// exact report's pages, each on a sheet of its own. All of it is of the
// saved revision.

import { api, ApiFailure } from './api.js';
import { h, clear, uid, scrollFrame } from './dom.js';
import { refusalNotice } from './report.js';
import { years } from './format.js';
import { childCostsChart, cashFlowChart, fanChart, scenarioChart, pictureOf } from './charts.js';
import { compareTable, scenarioRows } from './scenarios.js';
import { chanceCells, chancesBasis } from './chances.js';
import { aidContent } from './aid-view.js';

const dollars = new Intl.NumberFormat('en-US', { style: 'currency', currency: 'USD', maximumFractionDigits: 0 });
const money = (value) => (typeof value === 'number' ? dollars.format(value) : String(value ?? ''));

function startText(child, family) {
  if (child.age !== undefined) {
    const at = child.school_start_age ?? family.school_start_age ?? 18;
    return `${child.age} years old today; starts at ${at}`;
  }
  if (child.birth_date !== undefined) {
    const at = child.school_start_age ?? family.school_start_age ?? 18;
    return `born ${child.birth_date}; starts at ${at}`;
  }
  return child.school_start_year !== undefined ? String(child.school_start_year) : 'not given';
}

function costsText(child) {
  const groups = (child.cost_groups || []).filter((g) => (g.years || 0) !== 0);
  if (groups.length === 0) return 'none';
  return groups.map((g) => `${g.years} × ${money(g.present_cost || 0)}`).join('; ');
}

function depositsText(child, currentYear) {
  const deposits = child.annual_deposits || [];
  const paid = deposits.map((amount, j) => ({ amount, year: currentYear + j })).filter((d) => d.amount);
  if (paid.length === 0) return 'none';
  const first = paid[0];
  const last = paid[paid.length - 1];
  const same = paid.every((d) => d.amount === first.amount) && paid.length === last.year - first.year + 1;
  // The years stay on one line, also in a narrow column.
  const span = h('span', { class: 'nowrap' }, `${first.year}–${last.year}`);
  if (same) return [`${money(first.amount)} a year, `, span];
  const total = paid.reduce((sum, d) => sum + (typeof d.amount === 'number' ? d.amount : 0), 0);
  return [`${money(total)} in ${paid.length} years, `, span];
}

// What each child's figures assume, as the summary says (the rates the
// model uses for the child: its own, or the family's where it sets none).
function assumptionsText(summary, child) {
  const found = summary && (summary.children || []).find((c) => c.child === child);
  if (!found) return null;
  const shown = found.assumptions.display;
  return {
    rise: shown.inflation_rate,
    growth: `${shown.parental_growth_rate} parental, ${shown.student_growth_rate} student`,
    saving: shown.saving_years,
  };
}

function planSection(plan, currentYear, summary) {
  const family = plan.family || {};
  const children = plan.children || [];
  const assumed = children.map((_, i) => assumptionsText(summary, i + 1));
  const withAssumptions = assumed.every(Boolean) && children.length > 0;
  const titles = ['Child', 'School starts', 'School years at today\u2019s cost', 'Student account today', 'Yearly deposits',
    ...(withAssumptions ? ['Yearly rise in school costs', 'Yearly growth of the accounts', 'Saving years'] : [])];
  return h('section', { class: 'handout-section', 'aria-labelledby': 'handout-plan' },
    h('h2', { id: 'handout-plan' }, 'The plan'),
    summary ? h('dl', { class: 'facts' },
      h('dt', {}, 'School years paid'), h('dd', { dataset: { assumes: 'fall-spring' } }, summary.display.fall_spring)) : null,
    children.length === 0 ? h('p', {}, 'The plan has no children yet.') : scrollFrame('The children',
      h('table', { class: 'handout-table' },
        h('caption', {}, withAssumptions ? 'The children, and the rates and years their figures assume' : 'The children'),
        h('thead', {}, h('tr', {}, titles.map((title) => h('th', { scope: 'col' }, title)))),
        h('tbody', {}, children.map((child, i) => h('tr', {},
          h('th', { scope: 'row' }, child.name || '(no name)'),
          h('td', {}, startText(child, family)),
          h('td', {}, costsText(child)),
          h('td', {}, money(child.student_starting_balance || 0)),
          h('td', {}, depositsText(child, currentYear)),
          withAssumptions ? [
            h('td', { dataset: { assumes: 'rise' } }, assumed[i].rise),
            h('td', { dataset: { assumes: 'growth' } }, assumed[i].growth),
            h('td', { dataset: { assumes: 'saving' } }, assumed[i].saving)] : null))))));
}

function figuresSection(numbers) {
  return h('section', { class: 'handout-section', 'aria-labelledby': 'handout-figures' },
    h('h2', { id: 'handout-figures' }, 'Figures of the exact report'),
    scrollFrame('Figures of the exact report',
      h('table', { class: 'handout-table figures' },
        h('caption', {}, `Per child, as the report computes them in ${numbers.current_year}`),
        h('thead', {}, h('tr', {},
          ['Child', 'Total cost in today\u2019s money', 'Total future cost', 'Planned parental contributions',
            'Left in the accounts at the end'].map((title) => h('th', { scope: 'col' }, title)))),
        h('tbody', {}, numbers.children.map((child) => h('tr', {},
          h('th', { scope: 'row' }, child.name),
          h('td', {}, money(child.totals.total_cost_at_present)),
          h('td', {}, money(child.totals.total_future_costs)),
          h('td', {}, money(child.totals.planned_parental_contributions)),
          h('td', {}, money(child.totals.final_parental_balance + child.totals.final_student_balance))))))));
}

function closingText(f) {
  if (f.outcome !== 'shortfall') return 'nothing: no shortfall';
  const level = f.level_deposit || {};
  if (level.impossible) return `no deposit can: ${level.impossible}`;
  const shown = level.display;
  const span = level.deposits === 1 ? `in ${shown.years}` : `a year, ${shown.years}`;
  if (typeof level.yearly !== 'number') return `more than ${shown.more_than} ${span}`;
  return `${shown.yearly} ${span} (${shown.monthly} a month)`;
}

function summarySection(summary, names) {
  const rows = [
    ...summary.children.map((c) => ({ name: names(c), f: c.figures })),
    ...(summary.children.length > 1 ? [{ name: 'Family', f: summary.family.figures }] : []),
  ];
  return h('section', { class: 'handout-section', 'aria-labelledby': 'handout-summary' },
    h('h2', { id: 'handout-summary' }, 'The figures at a glance'),
    scrollFrame('The figures at a glance',
      h('table', { class: 'handout-table summary-table' },
        h('caption', {}, `What the plan pays, on ${summary.date}`),
        h('thead', {}, h('tr', {},
          h('th', { scope: 'col' }, h('span', { class: 'visually-hidden' }, 'Child or family')),
          ['Costs in today\u2019s money', 'Costs when paid', 'Funded share', 'Shortfall or surplus', 'To close it']
            .map((title) => h('th', { scope: 'col' }, title)))),
        h('tbody', {}, rows.map(({ name, f }) => h('tr', {},
          h('th', { scope: 'row' }, name),
          h('td', {}, f.display.cost_today),
          h('td', {}, f.display.cost_when_paid),
          h('td', {}, f.funded_share_percent === null ? 'no costs' : f.display.funded_share_percent),
          h('td', {}, f.outcome === 'shortfall' ? `shortfall ${f.display.unpaid_costs}` : `surplus ${f.display.balance}`),
          h('td', {}, closingText(f))))))),
    h('p', { class: 'figure-note' }, 'Projections at the plan\u2019s rates, not guarantees.'));
}

function chartsSection() {
  const grid = h('div', { class: 'chart-grid handout-charts' });
  const section = h('section', { class: 'handout-section', 'aria-labelledby': 'handout-charts' },
    h('h2', { id: 'handout-charts' }, 'The plan in charts'), grid);
  return { section, grid };
}

function riskLine(child, name, target) {
  const d = child.deposit;
  let more = '';
  if (d && d.reachable && d.per_year > 0) more = `; ${d.display.per_year} a year more ${years(d.from, d.to)} reaches ${target}`;
  else if (d && !d.reachable) more = `; no deposit of those years reaches ${target}`;
  return `${name}: a ${child.display.chance_paid_in_full} chance that every school year is paid${more}`;
}

// Where each named college's costs come from (the plan view says it in
// full; the handout names the college and the rule).
function collegesSection(plan, colleges) {
  const named = (plan.children || []).filter((child) => child.college);
  if (named.length === 0) return null;
  const costText = (child) => {
    const college = colleges.get(child.college);
    if (!college) return `College Scorecard ${child.college}`;
    const residency = child.college_residency === 'out_of_state' ? 'out_of_state' : 'in_state';
    const housing = child.college_housing === 'off_campus' ? 'off_campus' : 'on_campus';
    const choice = college.choices.find((c) => c.college_residency === residency && c.college_housing === housing);
    return `${college.name} (${college.city}, ${college.state})`
      + (choice ? `: ${choice.display.present_cost} a school year in today’s money, rising ${choice.display.rise_percent} `
        + `a year (${choice.school_type})` : '');
  };
  return h('section', { class: 'handout-section', 'aria-labelledby': 'handout-colleges' },
    h('h2', { id: 'handout-colleges' }, 'Named colleges'),
    h('ul', {}, named.map((child) => h('li', {},
      `${child.name || '(no name)'}: ${costText(child)}; `
      + `${child.college_residency === 'out_of_state' ? 'out-of-state' : 'in-state'} tuition, room and board `
      + `${child.college_housing === 'off_campus' ? 'off' : 'on'} campus.`))),
    h('p', { class: 'figure-note' },
      'A named college’s published costs of 2021-22 (tuition and fees, room and board, books and supplies) are '
      + 'grown to the academic year in progress by the yearly rise of its school type (the growth of the school-type '
      + 'preset) and fill the child’s cost groups; its published net price, of 2020-21, is grown the same way.'));
}

function pagesSection(pages) {
  return h('section', { class: 'handout-pages', 'aria-label': 'The exact report' },
    pages.map((text, i) => h('pre', {
      class: 'report-page printed-page', tabindex: '0', 'aria-label': `Report page ${i + 1} of ${pages.length}`,
    }, text)));
}

// Records the handout of this revision as made (for the overview of all
// families, which marks a family saved after its handout).
function recordButton(base, revision) {
  const status = h('span', { role: 'status', class: 'form-note' });
  const button = h('button', {
    type: 'button',
    onclick: async () => {
      try {
        await api('POST', `${base}/handout`, { json: { revision } });
        status.textContent = `Recorded as the handout of revision ${revision}.`;
      } catch (e) {
        status.textContent = `Not recorded: ${e.message}`;
      }
    },
  }, 'Record the handout as made');
  return h('span', {}, button, ' ', status);
}

export async function printView(panel, family) {
  document.body.classList.add('print-view');
  const base = `/api/families/${family.id}`;
  const soft = (promise) => promise.catch((e) => e);
  const [planAnswer, report] = await Promise.all([
    api('GET', `${base}/plan`),
    soft(api('GET', `${base}/report/pages`)),
  ]);
  if (report instanceof Error && !(report instanceof ApiFailure && report.status === 422)) throw report;
  const refused = report instanceof Error ? report : null;
  const query = { query: { revision: planAnswer.revision } };
  const [numbers, summary, risk, comparison, aid] = refused ? [null, null, null, null, null] : await Promise.all([
    soft(api('GET', `${base}/export/numbers.json`, query)),
    soft(api('GET', `${base}/summary`, query)),
    soft(api('GET', `${base}/risk`, query)),
    soft(api('GET', `${base}/compare`, query)),
    soft(api('GET', `${base}/aid`, query)),
  ]);
  const ok = (answer) => answer && !(answer instanceof Error);
  // Each scenario's chance, as the plan's risk is asked for (its revision).
  const scenarioRisks = ok(comparison) ? await Promise.all(comparison.scenarios.map((s) => (s.base ? risk
    : soft(api('GET', `${base}/risk`, { query: { revision: planAnswer.revision, scenario: s.name } }))))) : [];
  const planTarget = ok(risk) ? risk.settings.target : null;
  const plan = planAnswer.plan;
  // The named colleges' costs on the report's date.
  const colleges = new Map();
  const collegeDate = refused ? undefined : report.date;
  await Promise.all([...new Set((plan.children || []).map((c) => c.college).filter(Boolean))].map(async (id) => {
    const answer = await soft(api('GET', '/api/colleges', { query: { id, date: collegeDate } }));
    if (ok(answer) && answer.colleges.length) colleges.set(id, answer.colleges[0]);
  }));
  const names = (child) => ((plan.children || [])[child.child - 1] || {}).name || child.name || `Child ${child.child}`;
  const date = refused ? (refused.body.date || '') : report.date;
  const currentYear = Number(String(date).slice(0, 4)) || new Date().getFullYear();
  const pagesId = uid('pages');
  const withPages = h('input', { id: pagesId, type: 'checkbox', disabled: !!refused });
  const pagesSlot = h('div', {});
  withPages.addEventListener('change', () => {
    clear(pagesSlot);
    if (withPages.checked) pagesSlot.append(pagesSection(report.pages));
  });
  const prepared = new Date(`${date}T12:00:00`);
  const dateText = Number.isNaN(prepared.getTime()) ? date
    : prepared.toLocaleDateString('en-US', { year: 'numeric', month: 'long', day: 'numeric' });
  const client = plan.client || {};
  const preparedBy = [client.planner, client.firm].filter((t) => typeof t === 'string' && t.trim() !== '').join(', ');
  const charts = chartsSection();
  const missing = [summary, risk, comparison].filter((a) => a instanceof Error);
  panel.append(
    h('div', { class: 'panel print-controls no-print' },
      h('p', {}, 'This view prints as a handout for the family. Use Print below, or your browser\u2019s Print, and choose '
        + '"Save as PDF" for a file.'),
      h('div', { class: 'check-line' }, withPages, h('label', { for: pagesId }, 'Add the exact report\u2019s pages after the plan')),
      h('button', { type: 'button', class: 'primary', onclick: () => window.print() }, 'Print'),
      ' ', recordButton(base, planAnswer.revision),
      missing.length ? h('p', { class: 'notice' }, `Left out of the handout: ${missing.map((e) => e.message).join('; ')}`) : null),
    h('article', { class: 'handout', 'aria-label': 'Handout' },
      h('section', { class: 'cover' },
        h('p', { class: 'cover-kicker' }, 'Education funding plan'),
        h('p', { class: 'cover-name' }, typeof client.family_name === 'string' && client.family_name.trim() ? client.family_name : family.name),
        preparedBy ? h('p', { class: 'cover-planner' }, `Prepared by ${preparedBy}`) : null,
        h('p', { class: 'cover-date' }, `Prepared ${dateText}`),
        h('p', { class: 'cover-revision' }, `Plan revision ${planAnswer.revision}`),
        family.notes ? h('p', { class: 'cover-notes' }, family.notes) : null),
      ok(summary) ? summarySection(summary, names) : null,
      planSection(plan, currentYear, ok(summary) ? summary : null),
      refused ? refusalNotice(refused) : null,
      ok(numbers) ? figuresSection(numbers) : null,
      ok(numbers) || ok(risk) ? charts.section : null,
      ok(aid) && aid.finances ? h('section', { class: 'handout-section', 'aria-labelledby': 'handout-aid' },
        h('h2', { id: 'handout-aid' }, 'After expected grants (an estimate)'),
        aidContent(aid, {
          names,
          atPrice: (child) => (ok(summary) ? ((summary.children[child.child - 1] || {}).figures || {}).level_deposit : null),
          idPrefix: 'handout-aid-child',
        })) : null,
      collegesSection(plan, colleges),
      ok(comparison) ? h('section', { class: 'handout-section', 'aria-labelledby': 'handout-scenarios' },
        h('h2', { id: 'handout-scenarios' }, 'Scenarios side by side'),
        comparison.scenarios.length === 1 ? h('p', {}, 'The plan has no scenarios: the plan as written alone.') : null,
        ok(risk) ? h('p', { class: 'figure-note' }, `The chances ${chancesBasis(risk)}.`) : null,
        compareTable(comparison, plan, (i, who) => chanceCells(scenarioRisks[i] || null, who, planTarget))) : null,
      pagesSlot));
  // Each chart drawn on the page once, then kept as a picture (it prints the
  // same at any paper width).
  if (ok(numbers)) {
    for (const child of numbers.children || []) pictureOf(childCostsChart({ ...child, name: names(child) }, charts.grid));
    if ((numbers.children || []).length && numbers.cash_flow_summary) {
      const flow = numbers.cash_flow_summary;
      const flowNames = (flow.children || []).map((c, i) => names({ child: c, name: (flow.names || [])[i] }));
      pictureOf(cashFlowChart({ ...flow, names: flowNames }, charts.grid));
    }
  }
  if (ok(risk)) {
    for (const child of risk.children || []) {
      if (!child.fund_ending_balance || !child.fund_ending_balance.length) continue;
      const line = riskLine(child, names(child), risk.settings.display.target);
      const box = fanChart(names(child), child.fund_ending_balance, risk.display.percentiles, line, charts.grid);
      box.element.append(h('p', { class: 'figure-note' }, `${line}.`));
      pictureOf(box);
    }
    charts.section.append(h('p', { class: 'figure-note' },
      `The fans: ${risk.settings.display.paths} market paths; ${risk.family.display.chance_paid_in_full} chance that every `
      + 'child\u2019s school is paid in full as the plan stands.'));
  }
  if (ok(comparison) && comparison.scenarios.length > 1) {
    const section = panel.querySelector('[aria-labelledby="handout-scenarios"]');
    const grid = h('div', { class: 'chart-grid' });
    section.append(grid);
    const chances = (i) => (ok(scenarioRisks[i]) ? scenarioRisks[i] : null);
    pictureOf(scenarioChart(scenarioRows(comparison, chances), grid), 900, 300);
  }
}
