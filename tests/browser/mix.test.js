// The investment mix on the page: a named mix chosen with the keyboard is
// written into the plan's [risk] table as the server defines it, and the
// chance shown is the API's for the plan with that mix; a custom mix typed
// share by share likewise; the risk section passes axe. Beside each fan of
// the plan as written, the fan with the suggested deposit: the risk API's
// fan with deposits, drawn point for point, equal to `zorplan risk` of the
// plan with those deposits written in.

'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const h = require('./support/harness.js');
const w = require('./support/workbench.js');

const axeSource = fs.readFileSync(path.join(h.repo, 'web', 'node_modules', 'axe-core', 'axe.min.js'), 'utf8');

let browser;
before(async () => { browser = await h.launchBrowser(); });
after(async () => { await browser.close(); });

const MIX_KEYS = ['start_mix', 'final_mix', 'glide_years'];

// Waits until the risk answer shown is that of the newest request.
async function riskSettled(page) {
  await page.waitForFunction(() => {
    const d = document.querySelector('.answer').dataset;
    return d.risk && d.risk === d.riskAsked && document.querySelector('.answer-risk [data-figure="chance"]');
  }, null, { polling: 50 });
}

// What the risk section says: the family's chance and each child's line.
async function shownRisk(page) {
  return page.evaluate(() => ({
    family: document.querySelector('.answer-risk [data-figure="chance"]').textContent.trim(),
    children: [...document.querySelectorAll('.answer-risk .risk-children li')].map((li) => li.textContent.replace(/\s+/g, ' ').trim()),
  }));
}

// The API's risk answer of `plan` in the words the section shows: the
// family's chance and, per child, its chance and its deposit for the target.
async function apiRisk(server, plan) {
  const answer = await server.api('POST', '/api/risk', plan);
  assert.equal(answer.status, 200);
  return {
    family: answer.body.family.display.chance_paid_in_full,
    children: answer.body.children.map((c) => ({ chance: c.display.chance_paid_in_full, perYear: c.deposit.display.per_year })),
  };
}

// The section shows the API's answer of `plan` (waiting for it first).
async function assertRiskOf(page, server, plan, what) {
  const expected = await apiRisk(server, plan);
  const matches = (shown) => shown.family === expected.family && shown.children.length === expected.children.length
    && shown.children.every((line, i) => line.includes(`a ${expected.children[i].chance} chance that every school year is paid`)
      && line.includes(`${expected.children[i].perYear} a year more`));
  const deadline = Date.now() + 15000;
  let shown = await shownRisk(page);
  while (!matches(shown) && Date.now() < deadline) {
    await page.waitForTimeout(50);
    shown = await shownRisk(page);
  }
  await riskSettled(page);
  shown = await shownRisk(page);
  assert.ok(matches(shown), `${what}: shown ${JSON.stringify(shown)}, the API says ${JSON.stringify(expected)}`);
  return expected;
}

// The stored plan with the mix keys `risk` in its [risk] table.
function withMix(plan, risk) {
  const out = structuredClone(plan);
  out.risk = { ...(out.risk || {}) };
  for (const key of MIX_KEYS) delete out.risk[key];
  Object.assign(out.risk, structuredClone(risk));
  return out;
}

async function accessibilityProblems(page, selector) {
  if (!(await page.evaluate(() => typeof window.axe !== 'undefined'))) await page.evaluate(axeSource);
  const result = await page.evaluate((include) => window.axe.run(include, {
    runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'best-practice'] },
  }), selector);
  return result.violations.map((v) => `${v.id}: ${v.help} (${v.nodes.map((n) => n.target.join(' ')).slice(0, 5).join(', ')})`);
}

test('a named mix chosen with the keyboard is written into the plan and the chance is the API\u2019s for it', async () => {
  await h.withServerAndPage(browser, async ({ server, page }) => {
    const profiles = (await server.api('GET', '/api/limits')).body.mix_profiles;
    assert.deepEqual(profiles.map((p) => p.key), ['conservative', 'balanced', 'growth', 'age_based']);
    const profile = (key) => profiles.find((p) => p.key === key);
    const stored = (await server.api('GET', '/api/families/1/plan')).body.plan;
    assert.equal(stored.risk, undefined, 'the sample family gives no mix');

    await w.openWorkbench(page, server);
    await w.openFamilyByName(page, 'Sample family');
    await w.answered(page);
    const group = page.getByRole('group', { name: 'Investment mix of the accounts' });
    // A plan without mix keys runs the default glide path, which is the age-based mix.
    assert.equal(await group.getByRole('radio', { name: 'Age-based glide path' }).isChecked(), true);
    const ageBased = await assertRiskOf(page, server, stored, 'as stored');
    assert.deepEqual(await apiRisk(server, withMix(stored, profile('age_based').risk)), ageBased);

    // Arrow keys move the choice: Age-based -> Growth -> Balanced -> Conservative.
    await group.getByRole('radio', { name: 'Age-based glide path' }).focus();
    let last = null;
    for (const [key, label] of [['growth', 'Growth'], ['balanced', 'Balanced'], ['conservative', 'Conservative']]) {
      await page.keyboard.press('ArrowUp');
      assert.equal(await group.getByRole('radio', { name: label, exact: true }).isChecked(), true);
      last = await assertRiskOf(page, server, withMix(stored, profile(key).risk), key);
    }
    // The mix matters: the conservative mix needs other deposits than the age-based one.
    assert.notDeepEqual(last.children, ageBased.children);

    // Saved, the plan holds the mix in its [risk] table.
    assert.match(await w.save(page), /Saved/);
    const saved = (await server.api('GET', '/api/families/1/plan')).body.plan;
    assert.deepEqual(saved.risk, profile('conservative').risk);
    // Open again, the choice shows what the plan holds.
    await page.reload();
    await w.answered(page);
    assert.equal(await page.getByRole('group', { name: 'Investment mix of the accounts' })
      .getByRole('radio', { name: 'Conservative' }).isChecked(), true);
  });
});

test('a custom mix is typed share by share, the chance following; the section passes axe', async () => {
  await h.withServerAndPage(browser, async ({ server, page }) => {
    const stored = (await server.api('GET', '/api/families/1/plan')).body.plan;
    await w.openWorkbench(page, server);
    await w.openFamilyByName(page, 'Sample family');
    await w.answered(page);
    const group = page.getByRole('group', { name: 'Investment mix of the accounts' });
    await group.getByRole('radio', { name: 'Age-based glide path' }).focus();
    await page.keyboard.press('ArrowDown');
    assert.equal(await group.getByRole('radio', { name: 'Custom' }).isChecked(), true);
    // It starts from the age-based shares.
    assert.equal(await group.getByLabel('Starting mix: stocks (%)').inputValue(), '80');
    assert.equal(await group.getByLabel('Final mix: cash (%)').inputValue(), '20');
    assert.equal(await group.getByLabel('Glide years before school').inputValue(), '15');

    await group.getByLabel('Starting mix: stocks (%)').fill('100');
    await group.getByLabel('Starting mix: bonds (%)').fill('0');
    await group.getByLabel('Glide years before school').fill('5');
    const plan = withMix(stored, {
      start_mix: { stocks: 100, bonds: 0, cash: 0 }, final_mix: { stocks: 20, bonds: 60, cash: 20 }, glide_years: 5,
    });
    const custom = await assertRiskOf(page, server, plan, 'custom');
    assert.notDeepEqual(custom.children, (await apiRisk(server, stored)).children);
    assert.equal(await group.getByRole('radio', { name: 'Custom' }).isChecked(), true);

    for (const width of [1280, 390]) {
      await page.setViewportSize({ width, height: 800 });
      assert.deepEqual(await accessibilityProblems(page, '.answer'), [], `axe at ${width} px`);
    }
  });
});

test('beside each fan, the fan with the suggested deposit: the API\u2019s, as zorplan risk runs the plan with it written in', async () => {
  await h.withServerAndPage(browser, async ({ server, page }) => {
    const stored = (await server.api('GET', '/api/families/1/plan')).body.plan;
    const risk = (await server.api('POST', '/api/risk?with_deposits=true', stored)).body;
    const needing = risk.children.filter((c) => c.deposit.reachable && c.deposit.per_year > 0);
    assert.equal(needing.length, 2, 'both sample children need a deposit for the target');

    // zorplan risk of the plan with each child's deposit added in its years (plan year 1 is 2026).
    const written = structuredClone(stored);
    for (const child of needing) {
      const deposits = written.children[child.child - 1].annual_deposits;
      for (let year = child.deposit.from; year <= child.deposit.to; year += 1) {
        const k = year - 2026;
        while (deposits.length <= k) deposits.push(0);
        deposits[k] += child.deposit.per_year;
      }
    }
    const cli = JSON.parse(h.zorplan('risk', written, ['--format', 'json', '--no-deposits']));
    for (const child of needing) {
      assert.deepEqual(child.fund_ending_balance_with_deposits, cli.children[child.child - 1].fund_ending_balance);
    }

    await w.openWorkbench(page, server);
    await w.openFamilyByName(page, 'Sample family');
    await w.answered(page);
    const charts = page.locator('.answer-risk figure.chart-box');
    assert.equal(await charts.count(), 4, 'each child: the plan as written, and with its deposit');
    const titles = await page.locator('.answer-risk figure.chart-box figcaption').allTextContents();
    assert.deepEqual(titles, [
      "Nell: the fund's balance over many market paths",
      `Nell: with the suggested ${needing[0].deposit.display.per_year} a year more ${needing[0].deposit.display.years}`,
      "Oskar: the fund's balance over many market paths",
      `Oskar: with the suggested ${needing[1].deposit.display.per_year} a year more ${needing[1].deposit.display.years}`,
    ]);
    // Each chart draws its fan's five percentiles, year by year; the axis says what below zero is.
    const drawn = await page.evaluate(() => [...document.querySelectorAll('.answer-risk figure.chart-box canvas')].map((canvas) => {
      const chart = window.Chart.getChart(canvas);
      return { data: chart.data.datasets.map((d) => d.data), names: chart.data.datasets.map((d) => d.label), y: chart.options.scales.y.title.text };
    }));
    // The bands are named as the answer names its percentiles.
    assert.deepEqual(risk.display.percentiles,
      ['5th percentile', '25th percentile', '50th percentile', '75th percentile', '95th percentile']);
    const expected = [];
    for (const child of needing) {
      expected.push(child.fund_ending_balance, child.fund_ending_balance_with_deposits);
    }
    for (let i = 0; i < 4; i += 1) {
      assert.deepEqual(drawn[i].data, [0, 1, 2, 3, 4].map((k) => expected[i].map((y) => y.percentiles[k])), `chart ${i + 1}`);
      assert.deepEqual(drawn[i].names, risk.display.percentiles, `chart ${i + 1}`);
      assert.equal(drawn[i].y, 'Fund balance, end of year (below $0: shortfall)');
    }
  });
});
