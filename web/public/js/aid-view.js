// The aid estimate in words and tables, from the answer of the plan's aid
// (GET /api/families/ID/aid, POST /api/aid): what it rests on, per child
// and school year the SAI, the Pell Grant and the need, the deposits after
// the expected grants beside those at the published price, a named
// college's own net price, and the owner scenario (the child's student
// account held the other way). The workbench's Aid section and the
// handout show the same.

import { h, scrollFrame } from './dom.js';

function depositText(d) {
  if (!d) return '–';
  if (d.impossible) return `none can: ${d.impossible}`;
  if (typeof d.yearly !== 'number') return `more than ${d.display.more_than}`;
  if (d.yearly === 0) return 'nothing: no shortfall with the grants';
  return d.deposits === 1 ? `${d.display.yearly} in ${d.display.years}` : `${d.display.yearly} a year ${d.display.years}`;
}

function ownerWords(owner) {
  return owner === 'parent' ? 'held by the parents (their asset)' : 'in the student\u2019s name (the student\u2019s asset)';
}

export function restsOnText(reading) {
  return `An estimate, not an award: the ${reading.award_year} award year\u2019s tables for every year (formula A, a `
    + `dependent student); the incomes of the last tax year growing ${reading.display.income_growth_percent} a year to each `
    + 'school year\u2019s prior-prior year; the accounts\u2019 balances at the start of each year as the plan projects '
    + 'them; the Pell Grant of a full-time year at the year\u2019s cost. Colleges\u2019 own grants, loans and tax '
    + 'credits are not counted.';
}

function collegeText(c) {
  const band = c.income_band ? `for incomes ${c.income_band}` : 'over every income';
  return `${c.name}\u2019s own published average net price ${band}, ${c.display.published_net_price} in `
    + `${c.published_year}, grown ${c.display.rise_percent} a year to ${c.grown_to}: ${c.display.net_price} a year `
    + '(a second estimate, made apart from the plan\u2019s).';
}

// names(child) gives a child's name as the page shows it; atPrice(child)
// the level deposit at the published price (or nothing); level is the
// heading level of the children's headings.
export function aidContent(answer, { names, atPrice = () => null, level = 3, idPrefix }) {
  const reading = answer.after_expected_grants;
  const owners = new Map((answer.owner_scenario || []).map((row) => [row.child, row]));
  const heading = `h${level}`;
  return [
    h('p', { class: 'help aid-rests-on' }, restsOnText(reading)),
    reading.children.map((child) => {
      const name = names(child);
      const id = `${idPrefix}-${child.child}`;
      const other = owners.get(child.child);
      const published = atPrice(child);
      return h('section', { class: 'aid-child', 'aria-labelledby': id },
        h(heading, { id }, `${name}: the student account ${ownerWords(child.student_account_owner)}`),
        child.years.length === 0 ? h('p', {}, 'No school costs to pay.') : scrollFrame(`Aid of ${name}`,
          h('table', { class: 'handout-table aid-table' },
            h('caption', {}, `${name}: each school year\u2019s Student Aid Index, Pell Grant and need`),
            h('thead', {}, h('tr', {}, ['School year', 'Tax year', 'Cost', 'SAI', 'Pell Grant', 'Need']
              .map((title) => h('th', { scope: 'col' }, title)))),
            h('tbody', {}, child.years.map((y) => h('tr', {},
              h('th', { scope: 'row' }, String(y.year)),
              h('td', {}, String(y.tax_year)),
              h('td', {}, y.display.cost),
              h('td', {}, y.display.sai),
              h('td', {}, y.display.pell),
              h('td', {}, y.display.need)))),
            h('tfoot', {}, h('tr', {},
              h('th', { scope: 'row' }, 'In all'), h('td', {}), h('td', {}), h('td', {}),
              h('td', {}, child.display.total_pell), h('td', {}, child.display.total_need))))),
        h('dl', { class: 'facts aid-facts' },
          h('dt', {}, 'After expected grants'),
          h('dd', { dataset: { figure: 'after-grants' } }, depositText(child.level_deposit)),
          published ? [h('dt', {}, 'At the published price'), h('dd', {}, depositText(published))] : null,
          h('dt', {}, 'Pell Grants with the deposits found'),
          h('dd', {}, child.display.total_pell_after_grants),
          other ? [
            h('dt', {}, `Held ${other.student_account_owner === 'parent' ? 'by the parents' : 'in the student\u2019s name'} instead`),
            h('dd', { dataset: { figure: 'owner-scenario' } },
              `Pell Grants ${other.display.total_pell} in all (${other.display.difference}); `
              + depositText(other.level_deposit))] : null),
        child.college ? h('p', { class: 'figure-note aid-college' }, collegeText(child.college)) : null);
    }),
    reading.children.length > 1 ? h('p', { class: 'figure-note' },
      `The family: ${reading.family.display.total_pell_after_grants} in Pell Grants expected in all; `
      + `${depositText(reading.family.level_deposit)} after them.`) : null,
    reading.settled ? null : h('p', { class: 'notice' }, 'The grants still changed in the last estimate: the deposits may be a little low.'),
  ];
}
