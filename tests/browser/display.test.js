// The page shows the server's words for every figure of an answer: each
// figure card, the risk headline and the scenarios' table equal the
// `display` texts of the API's answers to the same plan; and the handout
// says the rates and saving years each child's figures use (the children's
// own cost rise, not the family's default).

'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const h = require('./support/harness.js');
const w = require('./support/workbench.js');

let browser;
before(async () => { browser = await h.launchBrowser(); });
after(async () => { await browser.close(); });

// The sample family with rates of its own for each child, unlike the
// family's defaults, a later start of saving for the second child, and a
// scenario.
async function familyWithOwnRates(server) {
  const stored = (await server.api('GET', '/api/families/1/plan')).body;
  const plan = structuredClone(stored.plan);
  plan.family.inflation_rate = 5;
  plan.family.student_growth_rate = 6;
  plan.family.parental_growth_rate = 6;
  for (const child of plan.children) {
    child.inflation_rate = 2.5;
    child.student_growth_rate = 4.5;
    child.parental_growth_rate = 5.5;
  }
  plan.scenarios = [{ name: 'Costs rise 7 %', inflation_rate: 7 }];
  const saved = await server.api('PUT', '/api/families/1/plan', { base_revision: stored.revision, plan });
  assert.equal(saved.status, 200, JSON.stringify(saved.body));
  return plan;
}

// A figure card's texts: the big figures and the closing deposit's parts.
async function cardTexts(page, label) {
  const section = page.locator('.answer-figures').getByRole('region', { name: label, exact: true });
  const text = async (selector) => {
    const cell = section.locator(selector);
    return (await cell.count()) ? (await cell.first().textContent()).trim() : null;
  };
  return {
    share: await text('[data-figure="share"]'),
    balance: await text('[data-figure="balance"]'),
    yearly: await text('[data-figure="yearly"] .big'),
    monthly: await text('[data-figure="monthly"] .big'),
  };
}

function expectedCard(figures, firstRun) {
  const shown = figures.display;
  const shortfall = figures.outcome === 'shortfall';
  const level = figures.level_deposit;
  return {
    share: shown.funded_share_percent,
    balance: shortfall ? shown.unpaid_costs : shown.balance,
    yearly: shortfall ? (firstRun ? firstRun.display.deposit : level.display.yearly) : null,
    monthly: shortfall ? (firstRun ? firstRun.display.monthly : level.display.monthly) : null,
  };
}

test('the figures, the risk and the scenarios on the page are the API\u2019s display texts; the handout says each child\u2019s own rates', async () => {
  await h.withServerAndPage(browser, async ({ server, page, watch }) => {
    const plan = await familyWithOwnRates(server);
    const summary = (await server.api('POST', '/api/summary', plan)).body;
    const risk = (await server.api('POST', '/api/risk', plan)).body;
    const comparison = (await server.api('POST', '/api/compare', plan)).body;
    assert.ok(summary.children.length >= 2, 'the sample family has two children');

    await w.openWorkbench(page, server);
    await w.openFamily(page, server, 1);
    await w.answered(page);
    // The family's deposit, when it falls as a child's deposits end, is
    // headed by its first year's.
    const schedule = summary.family.level_schedule;
    const falls = schedule.length > 0 && schedule.some((y) => y.deposit !== schedule[0].deposit);
    assert.deepEqual(await cardTexts(page, `The family (${summary.children.length} children)`),
      expectedCard(summary.family.figures, falls ? schedule[0] : null), 'the family');
    for (const child of summary.children) {
      assert.deepEqual(await cardTexts(page, plan.children[child.child - 1].name), expectedCard(child.figures, null), child.name);
    }
    assert.equal(await page.locator('[data-figure="chance"]').textContent(), risk.family.display.chance_paid_in_full);
    const riskLines = await page.locator('.risk-children li').allTextContents();
    risk.children.forEach((child, i) => {
      assert.ok(riskLines[i].includes(`a ${child.display.chance_paid_in_full} chance`), riskLines[i]);
    });

    // The choices' help says what the letter the box writes means, in the
    // server's words (GET /api/limits).
    const meanings = (await server.api('GET', '/api/limits')).body.choices;
    const firstChild = w.child(page, 1);
    const box = firstChild.getByLabel('Pay school costs from the student account first');
    const helpOf = () => box.evaluate((input) => input.getAttribute('aria-describedby').split(' ')
      .map((id) => document.getElementById(id)).filter(Boolean).map((e) => e.textContent).join(' '));
    const sentence = (text) => `${text.charAt(0).toUpperCase()}${text.slice(1)}.`;
    const letter = plan.children[0].first_withdrawal_account === 'N' ? 'N' : 'Y';
    assert.ok((await helpOf()).includes(sentence(meanings.first_withdrawal_account.letters[letter])), await helpOf());

    await w.openFamily(page, server, 1, 'scenarios');
    await page.waitForFunction(() => Number(document.querySelector('.tab-panel').dataset.compared || 0) > 0, null, { polling: 50 });
    const shownRows = await page.locator('.compare-table tbody tr:not(.scenario-head)').evaluateAll((trs) => trs.map(
      (tr) => [...tr.querySelectorAll('td:not(.chance)')].map((td) => td.textContent)));
    const expectedRows = [];
    for (const scenario of comparison.scenarios) {
      const add = (d, years) => {
        const cells = (c, withYears) => [c.funded_share_percent, c.balance, c.level_deposit, c.level_deposit_monthly,
          withYears ? c.level_deposit_years : ''];
        expectedRows.push(cells(d.figures, years));
        if (!scenario.base) expectedRows.push(cells(d.difference, true));
      };
      scenario.children.forEach((child) => add(child.display, true));
      if (scenario.children.length > 1) add(scenario.family.display, false);
    }
    assert.deepEqual(shownRows, expectedRows);
    // The list of scenarios says each one's changes in the comparison's words.
    assert.equal(await page.locator('.scenario-list li').first().textContent(),
      `Costs rise 7 %: ${comparison.scenarios[1].changes.join('; ')} Remove "Costs rise 7 %"`);

    await w.openFamily(page, server, 1, 'print');
    const handout = page.getByRole('article', { name: 'Handout' });
    await handout.getByRole('heading', { name: 'The plan', exact: true }).waitFor();
    const planTable = handout.getByRole('region', { name: 'The plan', exact: true }).locator('table');
    const rises = await planTable.locator('[data-assumes="rise"]').allTextContents();
    const growth = await planTable.locator('[data-assumes="growth"]').allTextContents();
    const saving = await planTable.locator('[data-assumes="saving"]').allTextContents();
    // Each child's own 2.5 %, never the family's 5 %.
    assert.deepEqual(rises, summary.children.map(() => '2.5 %'));
    assert.deepEqual(growth, summary.children.map(() => '5.5 % parental, 4.5 % student'));
    assert.deepEqual(saving, summary.children.map((c) => c.assumptions.display.saving_years));
    assert.equal(await handout.locator('[data-assumes="fall-spring"]').textContent(), summary.display.fall_spring);
    assert.doesNotMatch(await handout.getByRole('region', { name: 'The plan', exact: true }).textContent(), /(^|[^.\d])5 %/,
      'the family\u2019s default rate is not said as what the figures use');
    watch.assertClean();
  });
});
