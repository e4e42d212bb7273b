// The chance of every what-if: the scenarios table shows each scenario's
// chance of every school year paid and each child's extra deposit for the
// target chance, the figures of `zorplan risk --scenario NAME` of the same
// plan (and the API's answer is that command's output byte for byte); the
// target chance is moved with the keyboard on its slider, shown exactly,
// and the chances follow it; the Scenarios tab passes axe at 1280 and 390 px.

'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const h = require('./support/harness.js');
const w = require('./support/workbench.js');

const axeSource = fs.readFileSync(path.join(h.repo, 'web', 'node_modules', 'axe-core', 'axe.min.js'), 'utf8');

let browser;
before(async () => { browser = await h.launchBrowser(); });
after(async () => { await browser.close(); });

const SCENARIOS = [
  { name: 'Costs rise 7 %', inflation_rate: 7 },
  { name: 'Saving from 2029', saving_from: 2029 },
];

// The sample family with the two scenarios, stored.
async function withScenarios(server) {
  const stored = (await server.api('GET', '/api/families/1/plan')).body;
  const plan = structuredClone(stored.plan);
  plan.scenarios = SCENARIOS;
  assert.equal((await server.api('PUT', '/api/families/1/plan', { base_revision: stored.revision, plan })).status, 200);
  return plan;
}

// `zorplan risk PLAN --format json` (with --scenario NAME) as it prints it.
function zorplanRisk(plan, scenario) {
  return h.zorplan('risk', plan, ['--format', 'json', ...(scenario ? ['--scenario', scenario] : [])]);
}

// A chance as the page writes it: percent to a tenth, never rounded up.
function chanceText(fraction) {
  const text = (Math.floor(fraction * 1000) / 10).toFixed(1);
  return `${text.endsWith('.0') ? text.slice(0, -2) : text} %`;
}

// Waits until the chances of a newer table than `after` have all come.
async function chancesIn(page, after = 0) {
  await page.waitForFunction((n) => Number(document.querySelector('.tab-panel').dataset.chances || 0) > n, after,
    { polling: 50, timeout: 20000 });
  return page.evaluate(() => Number(document.querySelector('.tab-panel').dataset.chances));
}

// Waits until the table shown is the newest compared and all its chances
// have come.
async function allChancesIn(page) {
  await page.waitForFunction(() => {
    const d = document.querySelector('.tab-panel').dataset;
    return !document.querySelector('.compare-status').textContent.startsWith('Comparing') && d.chances === d.compared;
  }, null, { polling: 50, timeout: 20000 });
}

// The page's chance cells: per scenario (table order), per row (child or
// family), the chance's text and exact figure, the extra deposit's.
async function shownChances(page) {
  return page.locator('table.compare-table tr.figures-row').evaluateAll((trs) => trs.map((tr) => {
    const [odds, yearly, monthly] = [...tr.querySelectorAll('td.chance')];
    return {
      scenario: Number(tr.dataset.scenario), who: tr.dataset.who,
      chance: odds.textContent, exact: odds.dataset.chance, yearly: yearly.textContent, perYear: yearly.dataset.perYear,
      monthly: monthly.textContent,
    };
  }));
}

// What the page should show of each answer of zorplan risk.
function expectedChances(answers) {
  const rows = [];
  answers.forEach((answer, s) => {
    answer.children.forEach((child, c) => {
      const d = child.deposit;
      const own = answer.settings.target !== answers[0].settings.target;
      assert.ok(!own);
      let yearly = '';
      let monthly = '';
      if (!d.reachable) yearly = 'none reaches it';
      else if (d.per_year === 0) yearly = 'none needed';
      else {
        yearly = d.per_year.toLocaleString('en-US');
        monthly = Math.ceil(d.per_year / 12 - 1e-9).toLocaleString('en-US');
      }
      rows.push({
        scenario: s, who: String(c + 1), chance: chanceText(child.chance_paid_in_full), exact: String(child.chance_paid_in_full),
        yearly, perYear: d.reachable ? String(d.per_year) : undefined, monthly,
      });
    });
    if (answer.children.length > 1) {
      rows.push({
        scenario: s, who: 'family', chance: chanceText(answer.family.chance_paid_in_full),
        exact: String(answer.family.chance_paid_in_full), yearly: '', perYear: undefined, monthly: '',
      });
    }
  });
  return rows;
}

test('each scenario\u2019s chance and deposit for the target equal zorplan risk --scenario; the target moves by keyboard', async () => {
  await h.withServerAndPage(browser, async ({ server, page, watch }) => {
    await withScenarios(server);
    await w.openWorkbench(page, server);
    await w.openFamily(page, server, 1, 'scenarios');
    let seen = await chancesIn(page);
    const status = page.locator('.chance-status');
    assert.match(await status.textContent(), /^Chances of every school year paid, over 10,000 market paths \(seed 1, lognormal\), for a target chance of 90 %\./);

    // The target chance with the keyboard alone: the slider stands at the
    // 90 % that applies; five steps down make 85, shown exactly.
    const slider = page.getByRole('slider', { name: 'Target chance' });
    assert.equal(await slider.inputValue(), '90');
    await slider.focus();
    for (let i = 0; i < 5; i += 1) await page.keyboard.press('ArrowDown');
    assert.equal(await slider.inputValue(), '85');
    assert.equal(await slider.getAttribute('aria-valuetext'), '85 %');
    assert.equal(await page.locator('.slider-value').textContent(), '85 %');
    assert.equal(await page.getByLabel('Target chance of success (%)').inputValue(), '85');
    await page.waitForFunction(() => document.querySelector('.chance-status').textContent.includes('target chance of 85 %'),
      null, { polling: 50, timeout: 20000 });
    seen = await chancesIn(page, seen);
    // A save compares again: its chances are those read below.
    assert.match(await w.save(page), /^Saved as revision/);
    await allChancesIn(page);

    // The figures shown are those of zorplan risk (--scenario NAME) of the
    // plan as saved.
    const plan = (await server.api('GET', '/api/families/1/plan')).body.plan;
    assert.equal(plan.risk.target_chance, 85);
    const texts = [zorplanRisk(plan, null), ...SCENARIOS.map((s) => zorplanRisk(plan, s.name))];
    const answers = texts.map((text) => JSON.parse(text));
    assert.deepEqual(answers.map((a) => a.settings.target), [0.85, 0.85, 0.85]);
    assert.deepEqual(await shownChances(page), expectedChances(answers));
    // Not all alike: a scenario changes the chance and the deposit.
    assert.notEqual(answers[1].children[0].chance_paid_in_full, answers[0].children[0].chance_paid_in_full);
    assert.notEqual(answers[1].children[1].deposit.per_year, answers[0].children[1].deposit.per_year);

    // The API's answer of each scenario is the command's output, byte for byte.
    for (const [i, name] of [null, ...SCENARIOS.map((s) => s.name)].entries()) {
      const query = name ? `?scenario=${encodeURIComponent(name)}` : '';
      const response = await fetch(`${server.origin}/api/risk${query}`, {
        method: 'POST', body: JSON.stringify(plan),
        headers: { 'X-Zorweb-Token': server.token, Origin: server.origin, 'Content-Type': 'application/json' },
      });
      assert.equal(response.status, 200);
      assert.equal(await response.text(), texts[i], name || 'the plan as written');
    }

    // The chart draws the chance that came with each.
    const drawn = await page.getByRole('figure', { name: /^What each scenario needs/ }).evaluate((figure) =>
      window.Chart.getChart(figure.querySelector('canvas')).data.datasets[2].data);
    assert.deepEqual(drawn, answers.map((a) => a.family.chance_paid_in_full * 100));
    watch.assertClean();
  });
});

// One handout, two front ends: the print view's chance cells of the plan
// and of each scenario are the figures of the chance page of `zorplan
// report` on the same plan.
test('the page\u2019s handout and zorplan report carry the same chances of the plan and each scenario', async () => {
  await h.withServerAndPage(browser, async ({ server, page, watch }) => {
    const plan = await withScenarios(server);
    await w.openWorkbench(page, server);
    await w.openFamily(page, server, 1, 'print');
    const handout = page.getByRole('article', { name: 'Handout' });
    await handout.getByRole('heading', { name: 'Scenarios side by side' }).waitFor();
    const shown = await handout.locator('table.compare-table tr.figures-row').evaluateAll((trs) => trs
      .filter((tr) => tr.dataset.who !== 'family')
      .map((tr) => [tr.querySelector('th').textContent,
        ...[...tr.querySelectorAll('td.chance')].map((td) => td.textContent).filter((text) => text !== '')]));

    const dir = h.tempDir('zor-browser-report-');
    try {
      const file = path.join(dir, 'plan.json');
      const pdf = path.join(dir, 'plan.pdf');
      fs.writeFileSync(file, JSON.stringify(plan));
      execFileSync(h.programs.zorplan, ['report', file, '-o', pdf, '--date', h.TODAY], { stdio: 'ignore' });
      // The chance page's child rows: name, chance, extra a year, a month
      // (its years left aside: the page shows them with the level deposit).
      const lines = h.pdfText(pdf, ['-layout']).split('\n');
      const start = lines.findIndex((line) => line.trim() === 'How likely each one is to pay');
      assert.ok(start > 0);
      const names = (plan.children || []).map((c) => c.name);
      const rows = [];
      for (const line of lines.slice(start)) {
        const cells = line.trim().replace(/(\d)%/g, '$1 %').split(/\s{2,}/);
        if (names.includes(cells[0])) rows.push(cells.slice(0, cells.length - 1));
        if (line.includes('The family\u2019s chance is') || line.includes("The family's chance is")) break;
      }
      assert.equal(rows.length, names.length * (1 + SCENARIOS.length));
      assert.deepEqual(shown, rows);
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
    watch.assertClean();
  });
});

// axe-core is evaluated in the page by the test driver (not as a script of
// the page, which its Content-Security-Policy keeps to the server's own).
async function accessibilityProblems(page) {
  if (!(await page.evaluate(() => typeof window.axe !== 'undefined'))) await page.evaluate(axeSource);
  const result = await page.evaluate(() => window.axe.run(document, {
    runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'best-practice'] },
  }));
  return result.violations.map((v) => `${v.id}: ${v.help} (${v.nodes.map((n) => n.target.join(' ')).slice(0, 5).join(', ')})`);
}

for (const width of [1280, 390]) {
  test(`the Scenarios tab with its chances passes axe at ${width} px and fits the width`, async () => {
    await h.withServerAndPage(browser, async ({ server, page, watch }) => {
      await withScenarios(server);
      await w.openWorkbench(page, server);
      await w.openFamily(page, server, 1, 'scenarios');
      await chancesIn(page);
      const overflow = await page.evaluate(() => document.documentElement.scrollWidth - document.documentElement.clientWidth);
      assert.ok(overflow <= 0, `the tab scrolls sideways by ${overflow} px`);
      assert.deepEqual(await accessibilityProblems(page), []);
      await page.getByRole('region', { name: 'Side by side' })
        .screenshot({ path: path.join(h.artifactsDir(), `scenario-chances-${width}.png`) });
      watch.assertClean();
    }, { page: { width, height: 900 } });
  });
}
