// The print view: a handout for the family that the browser's "Print" (or
// "Save as PDF") turns into a clean document: a cover (the family's name,
// the date, the revision), the plan in plain words, the figures of the
// exact report per child and, on request, the exact report's pages, each on
// a sheet of its own.

import { api, ApiFailure } from './api.js';
import { h, clear, uid, scrollFrame } from './dom.js';
import { refusalNotice } from './report.js';

const dollars = new Intl.NumberFormat('en-US', { style: 'currency', currency: 'USD', maximumFractionDigits: 0 });
const money = (value) => (typeof value === 'number' ? dollars.format(value) : String(value ?? ''));
const percent = (value) => (value === undefined ? '0 %' : `${value} %`);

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
  if (same) return `${money(first.amount)} a year, ${first.year}–${last.year}`;
  const total = paid.reduce((sum, d) => sum + (typeof d.amount === 'number' ? d.amount : 0), 0);
  return `${money(total)} in ${paid.length} years, ${first.year}–${last.year}`;
}

function planSection(plan, currentYear) {
  const family = plan.family || {};
  const fallSpring = family.fall_spring ?? (plan.settings || {}).fall_spring ?? 'Y';
  const children = plan.children || [];
  return h('section', { class: 'handout-section', 'aria-labelledby': 'handout-plan' },
    h('h2', { id: 'handout-plan' }, 'The plan'),
    h('dl', { class: 'facts' },
      h('dt', {}, 'Yearly rise in school costs'), h('dd', {}, percent(family.inflation_rate)),
      h('dt', {}, 'Growth of the student account'), h('dd', {}, percent(family.student_growth_rate)),
      h('dt', {}, 'Growth of the parental account'),
      h('dd', {}, family.parental_growth_rate ? percent(family.parental_growth_rate) : "the student account's rate"),
      h('dt', {}, 'School years paid'),
      h('dd', {}, fallSpring === 'N' || fallSpring === false ? 'whole, in the year each starts' : 'half in the Fall, half in the Spring')),
    children.length === 0 ? h('p', {}, 'The plan has no children yet.') : scrollFrame('The children',
      h('table', { class: 'handout-table' },
        h('caption', {}, 'The children'),
        h('thead', {}, h('tr', {},
          ['Child', 'School starts', 'School years at today\u2019s cost', 'Student account today', 'Yearly deposits']
            .map((title) => h('th', { scope: 'col' }, title)))),
        h('tbody', {}, children.map((child) => h('tr', {},
          h('th', { scope: 'row' }, child.name || '(no name)'),
          h('td', {}, startText(child, family)),
          h('td', {}, costsText(child)),
          h('td', {}, money(child.student_starting_balance || 0)),
          h('td', {}, depositsText(child, currentYear))))))));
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

function pagesSection(pages) {
  return h('section', { class: 'handout-pages', 'aria-label': 'The exact report' },
    pages.map((text, i) => h('pre', {
      class: 'report-page printed-page', tabindex: '0', 'aria-label': `Report page ${i + 1} of ${pages.length}`,
    }, text)));
}

export async function printView(panel, family) {
  document.body.classList.add('print-view');
  const [planAnswer, report] = await Promise.all([
    api('GET', `/api/families/${family.id}/plan`),
    api('GET', `/api/families/${family.id}/report/pages`).catch((e) => e),
  ]);
  let numbers = null;
  if (!(report instanceof Error)) {
    numbers = await api('GET', `/api/families/${family.id}/export/numbers.json`).catch((e) => e);
  } else if (!(report instanceof ApiFailure && report.status === 422)) {
    throw report;
  }
  const refused = report instanceof Error ? report : null;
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
  panel.append(
    h('div', { class: 'panel print-controls no-print' },
      h('p', {}, 'This view prints as a handout for the family. Use Print below, or your browser\u2019s Print, and choose '
        + '"Save as PDF" for a file.'),
      h('div', { class: 'check-line' }, withPages, h('label', { for: pagesId }, 'Add the exact report\u2019s pages after the plan')),
      h('button', { type: 'button', class: 'primary', onclick: () => window.print() }, 'Print')),
    h('article', { class: 'handout', 'aria-label': 'Handout' },
      h('section', { class: 'cover' },
        h('p', { class: 'cover-kicker' }, 'Education funding plan'),
        h('p', { class: 'cover-name' }, family.name),
        h('p', { class: 'cover-date' }, `Prepared ${dateText}`),
        h('p', { class: 'cover-revision' }, `Plan revision ${planAnswer.revision}`),
        family.notes ? h('p', { class: 'cover-notes' }, family.notes) : null),
      planSection(planAnswer.plan, currentYear),
      refused ? refusalNotice(refused) : null,
      numbers && !(numbers instanceof Error) ? figuresSection(numbers) : null,
      pagesSlot));
}
