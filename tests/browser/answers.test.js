// The answer as the plan is typed: the headline figures of a family typed
// into the form equal what the built `zorplan summary` prints for the same
// plan; a change of the cost inflation, not saved, changes them, the risk
// fan and the yearly charts (to the model's numbers of the typed plan, as
// the built `zorplan export` gives them); an answer that comes back late
// never covers a newer one.

'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const h = require('./support/harness.js');
const w = require('./support/workbench.js');

let browser;
before(async () => { browser = await h.launchBrowser(); });
after(async () => { await browser.close(); });

// `zorplan summary`'s text cut into its blocks: per child ("Ada (child 1):
// ...") and the family, each with the figures it says in words.
function summaryBlocks(text) {
  const blocks = {};
  for (const block of text.split(/\n\n+/)) {
    const head = /^(.+?) \(child \d+\):|^(Family) \(/m.exec(block);
    if (!head) continue;
    const one = (pattern) => { const m = pattern.exec(block); return m ? m[1] : null; };
    const flat = block.replace(/\s+/g, ' ');
    blocks[head[1] || head[2]] = {
      share: one(/pays ([\d.]+ %) of them/),
      paysAll: /pays all of them/.test(block),
      unpaid: one(/([\d,]+) left unpaid/),
      surplus: one(/([\d,]+) is left at the end/),
      yearly: (/or ([\d,]+) a year from (\d{4}) to (\d{4})/.exec(flat) || []).slice(1),
      monthly: one(/\(?([\d,]+) a month to budget/),
      then: [...flat.matchAll(/then ([\d,]+) a year from (\d{4}) to (\d{4}) \(([\d,]+) a month\)/g)].map((m) => m.slice(1)),
      nothingToClose: /nothing: there is no shortfall/.test(block),
    };
  }
  return blocks;
}

// The page's figure card of a child or the family, as its texts.
async function card(page, label) {
  const section = page.getByRole('region', { name: 'The answer' }).getByRole('region', { name: label, exact: true });
  const text = async (figure) => {
    const cell = section.locator(`[data-figure="${figure}"]`);
    return (await cell.count()) ? (await cell.textContent()).replace(/\s+/g, ' ').trim() : null;
  };
  return {
    share: await text('share'), balance: await text('balance'), yearly: await text('yearly'), monthly: await text('monthly'),
    later: await text('later'),
    balanceLabel: (await section.locator('[data-figure="balance"]').evaluate((dd) => dd.previousElementSibling.textContent)),
  };
}

// Each card of the page against the same block of zorplan's text.
async function assertFiguresEqual(page, plan) {
  const blocks = summaryBlocks(h.zorplan('summary', plan));
  const json = JSON.parse(h.zorplan('summary', plan, ['--format', 'json']));
  const labels = [...plan.children.map((c) => c.name), 'Family'];
  assert.deepEqual(Object.keys(blocks), labels, 'zorplan names the children and the family');
  for (const label of labels) {
    const expected = blocks[label];
    const shown = await card(page, label === 'Family' ? `The family (${plan.children.length} children)` : label);
    if (expected.paysAll) {
      assert.equal(shown.share, '100 %', `${label}: share`);
      assert.equal(shown.balanceLabel, 'Surplus', label);
      assert.equal(shown.balance, expected.surplus, `${label}: surplus`);
      assert.ok(expected.nothingToClose, label);
      assert.equal(shown.yearly, 'Nothing: there is no shortfall.', label);
    } else {
      assert.equal(shown.share, expected.share, `${label}: share`);
      assert.equal(shown.balanceLabel, 'Shortfall', label);
      assert.equal(shown.balance, expected.unpaid, `${label}: shortfall`);
      const [amount, from, to] = expected.yearly;
      assert.equal(shown.yearly, `${amount} a year, ${from}–${to}`, `${label}: deposit a year`);
      assert.equal(shown.monthly, `${expected.monthly} a month`, `${label}: a month`);
      // The family's deposit as it falls when a child's deposits end.
      for (const [later, laterFrom, laterTo, laterMonthly] of expected.then) {
        assert.ok(shown.later && shown.later.includes(`${later} a year ${laterFrom}–${laterTo} (${laterMonthly} a month)`),
          `${label}: then ${later} a year ${laterFrom}-${laterTo}; the page says ${shown.later}`);
      }
      if (expected.then.length === 0) assert.equal(shown.later, null, label);
    }
  }
  return json;
}

// Child k typed into the form: its name, school start, one cost group,
// a student account balance today (when given) and a yearly deposit over
// the years `from` to `to`.
async function typeChild(page, k, child) {
  await page.getByRole('button', { name: 'Add a child' }).click();
  const form = w.child(page, k);
  await form.getByLabel('Name').fill(child.name);
  await form.getByLabel('School start year').fill(child.start);
  await w.costGroup(form, 1).getByLabel('Cost of a school year today ($)').fill(child.cost);
  await w.costGroup(form, 1).getByLabel('School years').fill(child.years);
  if (child.studentBalance) await form.getByLabel('Student account balance today ($)').fill(child.studentBalance);
  await form.getByLabel('Amount a year ($)').fill(child.deposit);
  await form.getByLabel('from the year').fill(child.from);
  await form.getByLabel('to the year').fill(child.to);
  await form.getByRole('button', { name: 'Fill these years' }).click();
}

// The plan typed below, as the form writes it.
async function typePlan(page) {
  const family = w.familyDefaults(page);
  await family.getByLabel('Yearly rise in school costs (% a year)').fill('5');
  await family.getByLabel('Growth of the student account (% a year)').fill('6');
  await typeChild(page, 1, {
    name: 'Ada', start: '2029', cost: '18000', years: '4', studentBalance: '20000',
    deposit: '6000', from: '2026', to: '2031',
  });
  await typeChild(page, 2, { name: 'Ben', start: '2034', cost: '26000', years: '4', deposit: '2500', from: '2026', to: '2033' });
}

// The figures of a chart (by its title, or the first yearly chart) as its
// table gives them, and what Chart.js draws.
async function chartFigures(page, title) {
  const box = title ? page.getByRole('figure', { name: title }) : page.locator('.answer-years figure').first();
  return box.evaluate((figure) => ({
    table: [...figure.querySelectorAll('tbody tr')].map((tr) => [...tr.children].map((c) => c.textContent)),
    drawn: window.Chart.getChart(figure.querySelector('canvas')).data.datasets.map((d) => d.data.map(Math.round)),
  }));
}

// A dollar figure as the charts' tables write it.
const money = (value) => new Intl.NumberFormat('en-US', { style: 'currency', currency: 'USD', maximumFractionDigits: 0 })
  .format(Math.round(value));

// A child's yearly chart's table as the model's numbers of its years say it.
const costsTable = (years) => years.map((y) => [String(y.calendar_year), money(y.future_costs),
  money(y.parental_start_balance), money(y.student_start_balance)]);

// Waits until the yearly charts are drawn from a newer answer than `after`,
// the answer to the newest request; returns its number.
async function yearsDrawn(page, after) {
  await page.waitForFunction((last) => {
    const d = document.querySelector('.answer').dataset;
    return Number(d.years) > last && d.years === d.yearsAsked;
  }, after, { polling: 50 });
  return page.evaluate(() => Number(document.querySelector('.answer').dataset.years));
}

test('the headline figures of a typed family equal zorplan summary; higher inflation, unsaved, changes them and the charts', async () => {
  await h.withServerAndPage(browser, async ({ server, page, watch }) => {
    await w.openWorkbench(page, server);
    await page.getByLabel('Name of the new family').fill('Lark family');
    await page.getByRole('button', { name: 'Create the family' }).click();
    await page.getByRole('heading', { level: 1, name: 'Lark family' }).waitFor();
    const id = Number(/#\/families\/(\d+)/.exec(page.url())[1]);
    await typePlan(page);
    assert.match(await w.save(page), /^Saved as revision 2/);
    const typed = (await server.api('GET', `/api/families/${id}/plan`)).body.plan;
    let seen = await w.settled(page);
    const before = await assertFiguresEqual(page, typed);
    assert.equal(before.family.figures.outcome, 'shortfall', 'the fixture has a shortfall to close');
    await w.answered(page);
    const riskSeen = await page.evaluate(() => Number(document.querySelector('.answer').dataset.risk));
    const yearsSeen = await page.evaluate(() => Number(document.querySelector('.answer').dataset.years));
    const costsBefore = await chartFigures(page, 'Ada: school costs and the two accounts, year by year');
    const flowBefore = await chartFigures(page, "The family's cash flow by year, by child");
    assert.equal(flowBefore.drawn.length, 2, 'a stack per child');
    assert.deepEqual(flowBefore.table.map((row) => row[0]).slice(0, 2), ['2026', '2027']);
    const fanBefore = await chartFigures(page, "Ada: the fund's balance over many market paths");
    // The chart draws what its table says.
    assert.deepEqual(costsBefore.table.map((row) => row[1]),
      costsBefore.drawn[0].map((v) => `$${v.toLocaleString('en-US')}`));

    // A chart's figures opened stay open as the chart is drawn anew.
    const fanFold = page.getByRole('figure', { name: "Ada: the fund's balance over many market paths" }).locator('details');
    await fanFold.locator('summary').click();
    // Costs rising faster: new figures (unsaved, of the page's plan) ...
    const shareBefore = (await card(page, 'The family (2 children)')).share;
    await w.familyDefaults(page).getByLabel('Yearly rise in school costs (% a year)').fill('8');
    seen = await w.settled(page, seen);
    const risen = structuredClone(typed);
    risen.family.inflation_rate = 8;
    await assertFiguresEqual(page, risen);
    assert.notEqual((await card(page, 'The family (2 children)')).share, shareBefore);
    await page.waitForFunction((last) => {
      const d = document.querySelector('.answer').dataset;
      return Number(d.risk) > last && d.risk === d.riskAsked;
    }, riskSeen, { polling: 50 });
    await page.locator('.answer-risk').getByText(/^Over 10,000 market paths/).waitFor();
    const fanAfter = await chartFigures(page, "Ada: the fund's balance over many market paths");
    assert.notDeepEqual(fanAfter.drawn, fanBefore.drawn, 'the risk fan follows the typed plan');
    assert.equal(await fanFold.evaluate((d) => d.open), true, 'the opened figures stay open');
    assert.deepEqual(fanAfter.table.map((row) => row.slice(1)),
      fanAfter.drawn[0].map((_, i) => fanAfter.drawn.map((d) => `$${d[i].toLocaleString('en-US')}`).map((t) => t.replace('$-', '-$'))));
    // ... and the yearly charts of the typed plan, not saved: what the POST
    // of it gives, which is the built zorplan's export of the same plan.
    await yearsDrawn(page, yearsSeen);
    const costsAfter = await chartFigures(page, 'Ada: school costs and the two accounts, year by year');
    const posted = await server.api('POST', '/api/export/numbers.json', risen);
    assert.equal(posted.status, 200);
    assert.deepEqual(costsAfter.table, costsTable(posted.body.children[0].years));
    assert.deepEqual(costsAfter.drawn[0], posted.body.children[0].years.map((y) => Math.round(y.future_costs)));
    assert.ok(costsAfter.drawn[0].reduce((a, b) => a + b) > costsBefore.drawn[0].reduce((a, b) => a + b),
      'the yearly costs rose with the inflation typed');
    const flowAfter = await chartFigures(page, "The family's cash flow by year, by child");
    assert.notDeepEqual(flowAfter.table, flowBefore.table, 'the cash flow follows the typing');
    const exported = JSON.parse(h.zorplanExport(risen));
    assert.deepEqual(posted.body, exported);
    // Ada's first school year, as zorplan export says it and the table shows it.
    const first = exported.children[0].years.find((y) => y.calendar_year === 2029);
    assert.ok(first.future_costs > 0, 'Ada is in school in 2029');
    assert.deepEqual(costsAfter.table.find((row) => row[0] === '2029').slice(0, 2), ['2029', money(first.future_costs)]);
    assert.notDeepEqual(costsBefore.table.find((row) => row[0] === '2029')[1], money(first.future_costs),
      'the 2029 figure shown before the change was another');
    assert.match(await page.locator('.answer .years-note').textContent(), /as it stands on this page, from 2026\.$/);
    // Saved, the stored revision's export is what the page drew.
    assert.match(await w.save(page), /^Saved as revision 3/);
    await w.answered(page);
    const numbers = (await server.api('GET', `/api/families/${id}/export/numbers.json`)).body;
    assert.deepEqual(numbers, posted.body);
    assert.deepEqual((await chartFigures(page, 'Ada: school costs and the two accounts, year by year')).table,
      costsAfter.table);
    watch.assertClean();
  });
});

test('an answer that comes back after a newer one is dropped', async () => {
  await h.withServerAndPage(browser, async ({ server, page, watch }) => {
    await w.openWorkbench(page, server);
    await w.openFamilyByName(page, 'Sample family');
    let seen = await w.settled(page);
    // The answer to the plan with 9 % is held until the one with 3 % is shown.
    let release;
    const held = new Promise((resolve) => { release = resolve; });
    const holdNine = async (route) => {
      const body = JSON.parse(route.request().postData());
      if (body.family.inflation_rate === 9) await held;
      await route.continue();
    };
    await page.route('**/api/summary', holdNine);
    await page.route('**/api/export/numbers.json', holdNine);
    const inflation = w.familyDefaults(page).getByLabel('Yearly rise in school costs (% a year)');
    await inflation.fill('9');
    await page.waitForFunction(() => document.querySelector('.answer-status').textContent.startsWith('Updating'));
    const plan = (await server.api('GET', '/api/families/1/plan')).body.plan;
    await inflation.fill('3');
    seen = await w.settled(page, seen);
    const low = structuredClone(plan);
    low.family.inflation_rate = 3;
    await assertFiguresEqual(page, low);
    const yearsSeen = await yearsDrawn(page, 0);
    const lowYears = costsTable((await server.api('POST', '/api/export/numbers.json', low)).body.children[0].years);
    assert.deepEqual((await chartFigures(page)).table, lowYears);
    // Now the older answers arrive: the page still shows 3 %'s figures and years.
    const received = await page.evaluate(() => {
      const d = document.querySelector('.answer').dataset;
      return [Number(d.received), Number(d.yearsReceived)];
    });
    release();
    await page.waitForFunction(([n, m]) => {
      const d = document.querySelector('.answer').dataset;
      return Number(d.received) > n && Number(d.yearsReceived) > m;
    }, received);
    assert.equal(await page.evaluate(() => Number(document.querySelector('.answer').dataset.summary)), seen);
    assert.equal(await page.evaluate(() => Number(document.querySelector('.answer').dataset.years)), yearsSeen);
    await assertFiguresEqual(page, low);
    assert.deepEqual((await chartFigures(page)).table, lowYears);
    watch.assertClean();
  });
});
