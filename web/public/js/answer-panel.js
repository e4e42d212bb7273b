// The answer as the plan is typed: per child and for the family the funded
// share, the shortfall or surplus and the deposit a year (and a month) that
// closes it, from POST /api/summary of the plan on the page; the risk fan
// from POST /api/risk of the same plan; and the charts of the model's years
// (costs against both accounts per child, the family's cash flow by child)
// from POST /api/export/numbers.json of the same plan.
//
// Each answer is asked for after the editor's checks find no error, one
// request of each kind per pause in the typing (and, while a slider moves,
// one round at a time: the editor waits for these before it asks again). Every request carries a
// number; an answer to an older request than the newest one shown is
// dropped, so a slow answer never overwrites a newer one.

import { api, NoAnswer, serverState, isServerDown } from './api.js';
import { h, clear, redraw } from './dom.js';
import { years } from './format.js';
import { childCostsChart, cashFlowChart, fanChart } from './charts.js';
import { targetChanceField } from './chances.js';
import { mixChoice } from './mix.js';
import { depositFanChart, WITH_DEPOSITS_QUERY } from './deposit-fan.js';

// --- the figures --------------------------------------------------------------

// What closes a shortfall: the level deposit a year until school, else the
// one sum now when there are no years to save in.
function closing(figures) {
  if (figures.outcome !== 'shortfall') return { text: 'Nothing: there is no shortfall.', monthlyText: null };
  const level = figures.level_deposit || {};
  const now = figures.one_sum_now || {};
  const useful = level.impossible && !now.impossible ? now : level;
  if (useful.impossible) return { text: `No deposit can: ${useful.impossible}`, monthlyText: null };
  const shown = useful.display;
  const span = useful.deposits === 1 ? `in ${shown.years}` : `a year, ${shown.years}`;
  if (typeof useful.yearly !== 'number') {
    return { text: `More than ${shown.more_than} ${span}: more than the record files hold.`, monthlyText: null };
  }
  return { text: `${shown.yearly} ${span}`, amount: shown.yearly, unit: span, monthlyText: shown.monthly };
}

// The family's deposits a year as runs of one amount: [{deposit, display,
// from, to}] (display: the server's texts of the deposit and its month).
function scheduleRuns(schedule) {
  const runs = [];
  for (const step of schedule || []) {
    const last = runs[runs.length - 1];
    if (last && last.deposit === step.deposit && last.to === step.year - 1) last.to = step.year;
    else runs.push({ deposit: step.deposit, display: step.display, from: step.year, to: step.year });
  }
  return runs;
}

// What the monthly figure is: the model counts a year's deposit as one sum
// that earns nothing in its own year, so a twelfth of it saved at each
// month's end of that year has reached it by 31 December (more with any
// growth), and an account fed so holds at least the model's at school.
export const YEARLY_MODEL_NOTE = 'The model is yearly: it counts a year\u2019s deposit as one sum. '
  + 'A twelfth of it saved at the end of each month of a year before school reaches it by 31 December; '
  + 'in a school year, have it saved before the bill.';

function figureCard(title, figures, { family = false, levelSchedule = null } = {}) {
  const shown = figures.display;
  const shortfall = figures.outcome === 'shortfall';
  const shareText = figures.funded_share_percent === null ? 'No school costs' : shown.funded_share_percent;
  const runs = family ? scheduleRuns(levelSchedule) : [];
  let close = closing(figures);
  if (shortfall && runs.length > 1 && typeof figures.level_deposit.yearly === 'number') {
    // The family's deposit falls as the children's deposits end.
    close = {
      amount: runs[0].display.deposit,
      unit: runs[0].from === runs[0].to ? `in ${runs[0].from}` : `a year, ${years(runs[0].from, runs[0].to)}`,
      monthlyText: runs[0].display.monthly,
    };
  }
  const balanceLabel = shortfall ? 'Shortfall' : 'Surplus';
  const balanceValue = shortfall ? shown.unpaid_costs : shown.balance;
  const later = shortfall && runs.length > 1
    ? h('p', { class: 'figure-note', dataset: { figure: 'later' } }, 'Then ',
      runs.slice(1).map((run) => `${run.display.deposit} a year ${years(run.from, run.to)} (${run.display.monthly} a month)`)
        .join(', then '),
      ', as the children\u2019s deposits end.')
    : null;
  return h('section', { class: `figure-card${family ? ' family' : ''}${shortfall ? ' short' : ''}`, 'aria-label': title },
    h('h3', {}, title),
    h('dl', { class: 'figure-list' },
      h('div', { class: 'figure' }, h('dt', {}, 'Funded'), h('dd', { class: 'big', dataset: { figure: 'share' } }, shareText)),
      h('div', { class: 'figure' }, h('dt', {}, balanceLabel), h('dd', { class: 'big', dataset: { figure: 'balance' } }, balanceValue)),
      h('div', { class: 'figure' }, h('dt', {}, 'To close it'),
        close.amount === undefined ? h('dd', { class: 'closing', dataset: { figure: 'yearly' } }, close.text)
          : h('dd', { dataset: { figure: 'yearly' } }, h('span', { class: 'big' }, close.amount), ' ',
            h('span', { class: 'unit' }, close.unit))),
      close.monthlyText ? h('div', { class: 'figure' }, h('dt', {}, 'To budget'),
        h('dd', { dataset: { figure: 'monthly' } }, h('span', { class: 'big' }, close.monthlyText), ' ',
          h('span', { class: 'unit' }, 'a month'))) : null),
    later,
    close.monthlyText ? h('p', { class: 'figure-note', dataset: { figure: 'monthly-rule' } }, YEARLY_MODEL_NOTE) : null,
    h('p', { class: 'figure-note' },
      `Costs ${shown.cost_today} in today\u2019s money, ${shown.cost_when_paid} when paid.`));
}

function figuresView(summary) {
  const children = summary.children || [];
  return h('div', { class: 'figure-cards' },
    figureCard(`The family (${children.length} ${children.length === 1 ? 'child' : 'children'})`,
      summary.family.figures, { family: true, levelSchedule: summary.family.level_schedule }),
    children.map((child) => figureCard(child.name || `Child ${child.child}`, child.figures)));
}

// --- the risk --------------------------------------------------------------------

function riskChanceText(child, target) {
  const deposit = child.deposit;
  let depositText = '';
  if (deposit) {
    const shown = deposit.display;
    if (!deposit.reachable) depositText = `; no deposit a year ${years(deposit.from, deposit.to)} reaches ${target}`;
    else if (deposit.per_year === 0) depositText = `; it reaches ${target} without more deposits`;
    else depositText = `; ${shown.per_year} a year more ${years(deposit.from, deposit.to)} reaches ${target}`;
  }
  return `a ${child.display.chance_paid_in_full} chance that every school year is paid${depositText}`;
}

function riskView(risk, boxes, slot, names) {
  for (const box of boxes.splice(0)) box.destroy();
  const settings = risk.settings || {};
  const children = risk.children || [];
  const family = risk.family || {};
  const target = settings.display.target;
  const famDeposits = children.filter((c) => c.deposit && c.deposit.reachable && c.deposit.per_year > 0);
  const content = h('div', { class: 'risk' },
    h('p', { class: 'risk-headline' },
      h('strong', { class: 'big', dataset: { figure: 'chance' } }, family.display.chance_paid_in_full),
      ' chance that every child\u2019s school is paid in full as the plan stands'
      + (typeof family.chance_with_deposits === 'number' && famDeposits.length
        ? `; ${family.display.chance_with_deposits} with the deposits below.` : '.')),
    h('ul', { class: 'risk-children' }, children.map((child) => h('li', {},
      h('strong', {}, `${names(child)}: `), riskChanceText(child, target), '.'))),
    h('p', { class: 'figure-note' },
      `Over ${settings.display.paths} market paths (seed ${settings.seed}): yearly returns and cost inflation vary `
      + 'around the plan\u2019s rates.'));
  const charts = h('div', { class: 'chart-grid' });
  content.append(charts);
  clear(slot).append(content);
  for (const child of children) {
    if (!child.fund_ending_balance || child.fund_ending_balance.length === 0) continue;
    boxes.push(fanChart(names(child), child.fund_ending_balance, risk.display.percentiles,
      riskChanceText(child, target), charts));
    const withDeposit = depositFanChart(child, names(child), risk.display.percentiles, charts);
    if (withDeposit) boxes.push(withDeposit);
  }
}

// --- the panel --------------------------------------------------------------------

export function answerPanel(editor) {
  const status = h('p', { class: 'answer-status', role: 'status' });
  const figures = h('div', { class: 'answer-figures' });
  const riskSlot = h('div', { class: 'answer-risk' });
  const yearsSlot = h('div', { class: 'answer-years' });
  const yearsNote = h('p', { class: 'figure-note years-note' });
  const riskBoxes = [];
  const yearBoxes = [];
  let summarySequence = 0;
  let summaryShown = 0;
  let riskSequence = 0;
  let riskShown = 0;
  let yearsSequence = 0;
  let yearsShown = 0;
  // The report's figures name a child in capitals; the page says the name as
  // the plan writes it.
  const nameOf = (child) => {
    const typed = ((editor.doc.children || [])[child.child - 1] || {}).name;
    return typed || child.name || `Child ${child.child}`;
  };

  const element = h('section', { class: 'panel answer', 'aria-labelledby': 'answer-heading' },
    h('h2', { id: 'answer-heading' }, 'The answer'),
    status,
    figures,
    h('section', { class: 'subpanel-plain', 'aria-labelledby': 'risk-heading' },
      h('h3', { id: 'risk-heading' }, 'How likely the plan is to pay'),
      targetChanceField(editor),
      mixChoice(editor),
      riskSlot),
    h('section', { class: 'subpanel-plain', 'aria-labelledby': 'years-heading' },
      h('h3', { id: 'years-heading' }, 'Year by year'),
      yearsNote,
      yearsSlot));

  async function askSummary() {
    summarySequence += 1;
    const mine = summarySequence;
    element.dataset.asked = String(mine);
    try {
      const answer = await api('POST', '/api/summary', { json: editor.doc });
      // Every answer is counted, also one dropped for being older than the one shown.
      element.dataset.received = String(Number(element.dataset.received || 0) + 1);
      if (mine < summaryShown) return;
      summaryShown = mine;
      redraw(figures, () => clear(figures).append(figuresView(answer)));
      element.dataset.summary = String(mine);
      status.textContent = `Figures of the plan as it stands on this page, on ${answer.date}.`;
      delete element.dataset.stale;
      editor.lastSummary = answer;
      editor.dispatchEvent(new Event('answered'));
    } catch (e) {
      if (mine < summaryShown) return;
      summaryShown = mine;
      if (e instanceof NoAnswer && figures.childElementCount) showStale();
      else status.textContent = `No figures: ${e.message}`;
    }
  }

  // The server does not answer: the figures shown are of an earlier state
  // of the plan, or of the server's earlier answer.
  function showStale() {
    element.dataset.stale = 'true';
    status.textContent = 'zorweb does not answer: the figures shown are stale, of the plan as it was when it last '
      + 'answered. They are worked out again once it answers.';
  }

  async function askRisk() {
    riskSequence += 1;
    const mine = riskSequence;
    element.dataset.riskAsked = String(mine);
    try {
      const answer = await api('POST', '/api/risk', { json: editor.doc, query: WITH_DEPOSITS_QUERY });
      if (mine < riskShown) return;
      riskShown = mine;
      redraw(riskSlot, () => riskView(answer, riskBoxes, riskSlot, nameOf));
      element.dataset.risk = String(mine);
    } catch (e) {
      if (mine < riskShown) return;
      riskShown = mine;
      clear(riskSlot).append(h('p', { class: 'notice' }, `No risk figures: ${e.message}`));
    }
  }

  // The model's years of the plan on the page.
  async function askYears() {
    yearsSequence += 1;
    const mine = yearsSequence;
    element.dataset.yearsAsked = String(mine);
    try {
      const numbers = await api('POST', '/api/export/numbers.json', { json: editor.doc });
      element.dataset.yearsReceived = String(Number(element.dataset.yearsReceived || 0) + 1);
      if (mine < yearsShown) return;
      yearsShown = mine;
      redraw(yearsSlot, () => drawYears(numbers));
    } catch (e) {
      if (mine < yearsShown) return;
      yearsShown = mine;
      for (const box of yearBoxes.splice(0)) box.destroy();
      clear(yearsSlot);
      yearsNote.textContent = `No yearly figures: ${e.message}`;
    }
    element.dataset.years = String(mine);
  }

  function drawYears(numbers) {
    for (const box of yearBoxes.splice(0)) box.destroy();
    clear(yearsSlot);
    yearsNote.textContent = `The model\u2019s years of the plan as it stands on this page, from ${numbers.current_year}.`;
    const grid = h('div', { class: 'chart-grid' });
    yearsSlot.append(grid);
    for (const child of numbers.children || []) yearBoxes.push(childCostsChart({ ...child, name: nameOf(child) }, grid));
    if ((numbers.children || []).length > 0 && numbers.cash_flow_summary) {
      const flow = numbers.cash_flow_summary;
      const names = (flow.children || []).map((c, i) => nameOf({ child: c, name: (flow.names || [])[i] }));
      yearBoxes.push(cashFlowChart({ ...flow, names }, grid));
    }
  }

  const refresh = () => {
    const checks = editor.checks;
    if (editor.checkFailure || !checks) return;
    if (checks.errors.length > 0) {
      // The figures of the last plan without errors stay, said to be older.
      status.textContent = 'The figures wait until the plan has no errors; those shown are of an earlier state of it.';
      summarySequence += 1;
      summaryShown = summarySequence;
      riskSequence += 1;
      riskShown = riskSequence;
      yearsSequence += 1;
      yearsShown = yearsSequence;
      yearsNote.textContent = yearBoxes.length
        ? 'The yearly charts wait until the plan has no errors; those shown are of an earlier state of it.'
        : 'The yearly charts wait until the plan has no errors.';
      return;
    }
    status.textContent = figures.childElementCount ? 'Updating the figures…' : 'Working out the figures…';
    editor.awaitAnswer(askSummary());
    editor.awaitAnswer(askYears());
    // Market paths need a child to run for.
    if ((editor.doc.children || []).length > 0) {
      editor.awaitAnswer(askRisk());
    } else {
      riskSequence += 1;
      riskShown = riskSequence;
      element.dataset.riskAsked = String(riskSequence);
      element.dataset.risk = String(riskSequence);
      for (const box of riskBoxes.splice(0)) box.destroy();
      clear(riskSlot).append(h('p', { class: 'help' }, 'No children in the plan yet.'));
    }
  };

  // A failed request anywhere on the page says the server is down; the
  // next answer that comes says it is back.
  const signal = editor.viewAbort ? editor.viewAbort.signal : undefined;
  serverState.addEventListener('down', () => {
    if (figures.childElementCount) showStale();
  }, { signal });
  serverState.addEventListener('up', () => {
    if (element.dataset.stale) editor.check();
  }, { signal });
  if (isServerDown() && figures.childElementCount) showStale();
  return { element, refresh };
}
