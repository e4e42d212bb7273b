// Scenarios and school types: what-ifs added in the scenarios tab are
// written into the plan's [[scenarios]], their side-by-side table equals the
// built `zorplan compare`, one is added with the keyboard alone and one
// removed; a child's school type fills its costs from `zorplan presets`;
// the handout printed to PDF holds the cover, the figures, the charts and
// the scenario table.

'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const h = require('./support/harness.js');
const w = require('./support/workbench.js');

let browser;
before(async () => { browser = await h.launchBrowser(); });
after(async () => { await browser.close(); });

const PRESETS = () => JSON.parse(execFileSync(h.programs.zorplan, ['presets', '--format', 'json', '--date', h.TODAY], { encoding: 'utf8' })).presets;

// zorplan's "+3/0 yr" (the deposit years' first moved 3 later, the last
// not) in the page's words.
function yearsWords(cell) {
  const match = /^([-+]?\d+)\/([-+]?\d+) yr$/.exec(cell);
  if (!match) return cell;
  const [from, to] = [Number(match[1]), Number(match[2])];
  const moved = (n) => `${Math.abs(n)} ${Math.abs(n) === 1 ? 'year' : 'years'} ${n > 0 ? 'later' : 'earlier'}`;
  if (from === to) return moved(from);
  return [from ? `starts ${moved(from)}` : '', to ? `ends ${moved(to)}` : ''].filter(Boolean).join(', ');
}

// `zorplan compare`'s text table as rows of cells: a scenario's heading as
// its name and changes, each figure row and "vs plan as written" row as its
// cells (split where two blanks or more stand between them), the deposit
// years' shift in words.
function compareRows(text) {
  const body = text.split('\n').slice(4);
  const rows = [];
  let heading = null;
  const flush = () => { if (heading) rows.push([heading.name + (heading.changes.length ? ` — ${heading.changes.join('; ')}` : '')]); heading = null; };
  for (const line of body) {
    if (line.startsWith('Funded share:')) break;
    if (line.trim() === '') continue;
    if (!line.startsWith(' ')) {
      flush();
      heading = { name: line.replace(/:$/, ''), changes: [] };
    } else if (line.startsWith('  - ')) {
      heading.changes.push(line.slice(4));
    } else {
      flush();
      rows.push(line.trim().split(/\s{2,}/).map(yearsWords));
    }
  }
  return rows;
}

// The page's table in the same form (its en dashes as the text's hyphens),
// without the chance columns zorplan compare does not have.
async function pageRows(scope) {
  return scope.locator('table.compare-table tbody tr').evaluateAll((trs) => trs.map((tr) => {
    const cells = [...tr.children].slice(0, 6).map((c) => c.textContent.trim().replaceAll('–', '-'));
    while (cells.length > 1 && cells[cells.length - 1] === '') cells.pop();
    return cells;
  }));
}

async function waitCompared(page, after) {
  await page.waitForFunction((n) => {
    const panel = document.querySelector('.tab-panel');
    const status = document.querySelector('.compare-status');
    // Between two drawings of the tab neither is there yet.
    if (!panel || !status) return false;
    return Number(panel.dataset.compared || 0) > n && !status.textContent.startsWith('Comparing');
  }, after, { polling: 50 });
  return page.evaluate(() => Number(document.querySelector('.tab-panel').dataset.compared));
}

test('two scenarios added in the tab compare as zorplan compare says; one added by keyboard, one removed, all saved', async () => {
  await h.withServerAndPage(browser, async ({ server, page, watch }) => {
    await w.openWorkbench(page, server);
    await w.openFamilyByName(page, 'Sample family');
    await page.getByRole('link', { name: 'Scenarios' }).click();
    const side = page.getByRole('region', { name: 'Side by side' });
    let seen = await waitCompared(page, 0);
    assert.match(await page.locator('.compare-status').textContent(), /^No scenarios yet/);

    const adding = page.getByRole('group', { name: 'Add a scenario' });
    assert.equal(await adding.getByLabel('Yearly rise in school costs for every child (% a year)').inputValue(), '7');
    assert.equal(await adding.getByLabel('Name of the scenario').inputValue(), '7 % inflation');
    await adding.getByRole('button', { name: 'Add the scenario' }).click();
    seen = await waitCompared(page, seen);

    await adding.getByRole('button', { name: 'A school type' }).click();
    await adding.getByLabel('School type').selectOption('private-nonprofit-four-year');
    await adding.getByLabel('For').selectOption({ label: 'Oskar' });
    assert.equal(await adding.getByLabel('Name of the scenario').inputValue(), 'Private nonprofit four-year college for Oskar');
    await adding.getByLabel('Name of the scenario').fill('Private college for Oskar');
    await adding.getByRole('button', { name: 'Add the scenario' }).click();
    seen = await waitCompared(page, seen);
    assert.match(await page.locator('.compare-status').textContent(), /^2 scenarios beside the plan as written/);

    // The table against zorplan compare on the plan on the page, as saved.
    assert.match(await w.save(page), /^Saved as revision 2/);
    seen = await waitCompared(page, seen);  // the saved plan's checks compare it again
    const stored = (await server.api('GET', '/api/families/1/plan')).body.plan;
    assert.deepEqual(stored.scenarios, [
      { name: '7 % inflation', inflation_rate: 7 },
      { name: 'Private college for Oskar', children: [{ child: 2, preset: 'private-nonprofit-four-year' }] },
    ]);
    const expected = compareRows(h.zorplan('compare', stored));
    assert.equal(expected.length, 3 + 3 + 2 * 6, 'three headings, three rows each and a difference row to each but the base');
    assert.deepEqual(await pageRows(side), expected);
    const json = JSON.parse(h.zorplan('compare', stored, ['--format', 'json']));
    // The chart draws the extra deposit needed a year and a month per
    // scenario, labelled as extra, each name in lines.
    const drawn = await side.getByRole('figure', { name: /^What each scenario needs on top of the plan’s deposits/ }).evaluate((figure) => {
      const chart = window.Chart.getChart(figure.querySelector('canvas'));
      return { labels: chart.data.labels, series: chart.data.datasets.map((d) => d.label), yearly: chart.data.datasets[0].data, monthly: chart.data.datasets[1].data };
    });
    assert.deepEqual(drawn, {
      labels: [['Plan as written'], ['7 % inflation'], ['Private college', 'for Oskar']],
      series: ['Extra deposit needed a year', 'Extra deposit needed a month', 'Chance of every school year paid'],
      yearly: json.scenarios.map((s) => s.family.figures.level_deposit),
      monthly: json.scenarios.map((s) => s.family.figures.level_deposit_monthly),
    });

    // A sum now, with the keyboard alone: Tab to its button, Enter, Tab to
    // the amount, type, Tab past the name to the button, Enter.
    await adding.getByRole('button', { name: 'Costs rise faster' }).focus();
    for (let i = 0; i < 3; i += 1) await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.textContent), 'A sum now');
    await page.keyboard.press('Enter');
    await page.keyboard.press('Tab');
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.labels[0].textContent), 'Sum put in now ($)');
    await page.keyboard.press('Control+A');
    await page.keyboard.type('25000');
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.value), '25,000 more now');
    await page.keyboard.press('Tab');
    await page.keyboard.press('Enter');
    seen = await waitCompared(page, seen);
    assert.match(await page.locator('.compare-status').textContent(), /^3 scenarios/);

    // Removed again: the table and the saved plan lose it.
    await page.getByRole('button', { name: 'Remove "7 % inflation"' }).click();
    seen = await waitCompared(page, seen);
    assert.match(await w.save(page), /^Saved as revision 3/);
    seen = await waitCompared(page, seen);
    const after2 = (await server.api('GET', '/api/families/1/plan')).body.plan;
    assert.deepEqual(after2.scenarios.map((s) => [s.name, s.sum_now]),
      [['Private college for Oskar', undefined], ['25,000 more now', 25000]]);
    assert.deepEqual(await pageRows(side), compareRows(h.zorplan('compare', after2)));

    // A reload reads them from the saved plan.
    await page.reload();
    await page.getByRole('heading', { name: 'Side by side' }).waitFor();
    await waitCompared(page, 0);
    assert.deepEqual(await page.locator('.scenarios li strong').allTextContents(),
      ['Private college for Oskar', '25,000 more now']);
    watch.assertClean();
  });
});

test("a child's school type fills its costs, which stay editable", async () => {
  await h.withServerAndPage(browser, async ({ server, page, watch }) => {
    const preset = PRESETS().find((p) => p.name === 'public-four-year-out-of-state');
    const before = (await server.api('GET', '/api/families/1/plan')).body.plan;
    await w.openWorkbench(page, server);
    await w.openFamilyByName(page, 'Sample family');
    const nell = w.child(page, 1);
    assert.equal(await w.costGroup(nell, 2).count(), 1, 'the sample child has two cost groups');
    const fill = nell.getByRole('button', { name: 'Fill the costs' });
    assert.equal(await fill.isDisabled(), true, 'nothing to fill before a type is chosen');
    await nell.getByLabel('School type').selectOption(preset.name);
    await fill.click();
    const group = w.costGroup(nell, 1);
    assert.equal(await group.getByLabel('Cost of a school year today ($)').inputValue(), String(preset.present_cost));
    assert.equal(await group.getByLabel('School years').inputValue(), String(preset.school_years));
    assert.equal(await w.costGroup(nell, 2).count(), 0);
    assert.equal(await nell.getByLabel('Yearly rise in school costs for this child (% a year)').inputValue(),
      String(preset.yearly_growth_percent));
    // Oskar has a rise of his own, which a school type keeps.
    const oskar = w.child(page, 2);
    const own = await oskar.getByLabel('Yearly rise in school costs for this child (% a year)').inputValue();
    await oskar.getByLabel('School type').selectOption('public-two-year');
    await oskar.getByRole('button', { name: 'Fill the costs' }).click();
    assert.equal(await oskar.getByLabel('Yearly rise in school costs for this child (% a year)').inputValue(), own);
    await group.getByLabel('Cost of a school year today ($)').fill('44000');
    assert.match(await w.save(page), /^Saved as revision 2/);
    const saved = (await server.api('GET', '/api/families/1/plan')).body.plan;
    const first = before.children[0].cost_groups[0];
    assert.deepEqual(saved.children[0].cost_groups, [{
      present_cost: 44000, years: preset.school_years, gifts_grants: first.gifts_grants, student_earnings: first.student_earnings,
    }]);
    assert.equal(saved.children[0].inflation_rate, preset.yearly_growth_percent);
    const two = PRESETS().find((p) => p.name === 'public-two-year');
    assert.equal(saved.children[1].cost_groups[0].present_cost, two.present_cost);
    assert.equal(saved.children[1].inflation_rate, before.children[1].inflation_rate);
    watch.assertClean();
  });
});

test('the handout printed to PDF has the cover, the figures, the charts and the scenario table', async () => {
  await h.withServerAndPage(browser, async ({ server, page, watch }) => {
    const plan = (await server.api('GET', '/api/families/1/plan')).body.plan;
    plan.client = { planner: 'Pat Quarry', firm: 'Quarry Planning' };
    plan.scenarios = [{ name: 'Saving from 2028', saving_from: 2028 }, { name: '6 % growth', student_growth_rate: 6 }];
    const put = await server.api('PUT', '/api/families/1/plan', { base_revision: 1, plan });
    assert.equal(put.status, 200);
    await w.openWorkbench(page, server);
    await w.openFamily(page, server, 1, 'print');
    const handout = page.getByRole('article', { name: 'Handout' });
    await handout.getByRole('heading', { name: 'Scenarios side by side' }).waitFor();
    // Two children: a cost chart each, the cash flow, a fan each, the shares.
    await page.waitForFunction(() => document.querySelectorAll('.handout img.chart-picture').length === 6);
    const file = path.join(h.artifactsDir(), 'handout.pdf');
    await page.emulateMedia({ media: 'print' });
    await page.pdf({ path: file, format: 'Letter', printBackground: true });
    const text = h.pdfText(file);
    const flat = text.replace(/\s+/g, ' ');
    const summary = JSON.parse(h.zorplan('summary', plan, ['--format', 'json']));
    const family = summary.family.figures;
    for (const words of ['Sample family', 'Prepared by Pat Quarry, Quarry Planning', 'Prepared March 5, 2026',
      'The figures at a glance', 'The plan in charts', 'Scenarios side by side']) {
      assert.ok(flat.includes(words), `the handout says "${words}"`);
    }
    // The summary's figures, as zorplan's text says them.
    const said = h.zorplan('summary', plan);
    const familyShare = /Family \(2 children\)[\s\S]*?pays ([\d.]+ %)/.exec(said)[1];
    assert.ok(flat.includes(`${familyShare}`), familyShare);
    assert.ok(flat.includes(`shortfall ${Math.round(family.unpaid_costs).toLocaleString('en-US')}`));
    assert.ok(flat.includes(`${family.level_deposit.yearly.toLocaleString('en-US')} a year, ${family.level_deposit.from_year}`));
    // The scenario table: every row of zorplan compare's, in order, each a
    // line of the PDF's text as laid out.
    const lines = h.pdfText(file, ['-layout']).split('\n').map((l) => l.trim().replaceAll('–', '-').split(/\s{2,}/));
    let at = lines.findIndex((cells) => cells[0] === 'Scenarios side by side');
    assert.ok(at > 0);
    for (const row of compareRows(h.zorplan('compare', plan))) {
      const found = lines.findIndex((cells, i) => i > at && JSON.stringify(cells.slice(0, row.length)) === JSON.stringify(row));
      assert.ok(found > at, `the scenario table has the row ${JSON.stringify(row)} after line ${at}`);
      at = found;
    }
    // The charts are pictures in the PDF.
    const images = execFileSync('pdfimages', ['-list', file], { encoding: 'utf8' }).trim().split('\n').length - 2;
    assert.ok(images >= 6, `${images} pictures in the handout`);
    assert.ok(!flat.includes('The figures of this chart'), 'the charts\u2019 folds are left out of the print');
    fs.copyFileSync(file, path.join(h.artifactsDir(), 'handout-scenarios.pdf'));
    watch.assertClean();
  });
});

// On a phone the comparison is stacked: it fits its frame without scrolling
// sideways, each figure is shown beside its column's title, and the rows
// still read as zorplan compare's.
test('on a 390 px phone the side-by-side table fits its frame, each figure beside its column\u2019s title', async () => {
  await h.withServerAndPage(browser, async ({ server, page, watch }) => {
    const stored = (await server.api('GET', '/api/families/1/plan')).body;
    const plan = structuredClone(stored.plan);
    plan.scenarios = [{ name: 'Costs rise 7 %', inflation_rate: 7 }, { name: 'Saving starts later', saving_from: 2029 }];
    assert.equal((await server.api('PUT', '/api/families/1/plan', { base_revision: stored.revision, plan })).status, 200);
    await w.openWorkbench(page, server);
    await w.openFamily(page, server, 1, 'scenarios');
    const side = page.getByRole('region', { name: 'Side by side' });
    await waitCompared(page, 0);
    const frame = side.getByRole('group', { name: 'The scenarios side by side' });
    const widths = await frame.evaluate((element) => ({
      frame: element.clientWidth, table: element.querySelector('table').scrollWidth, content: element.scrollWidth,
    }));
    assert.ok(widths.frame < 390, `the frame is ${widths.frame} px wide`);
    assert.ok(widths.content <= widths.frame, `the table is ${widths.content} px wide in a ${widths.frame} px frame`);
    // Each figure shown is preceded by its column's title, as the wide
    // table's header names the column.
    const headers = await side.locator('table.compare-table thead th').allTextContents();
    const shown = await side.locator('table.compare-table tbody tr.figures-row').first().evaluate((tr) => [...tr.querySelectorAll('td')]
      .filter((td) => getComputedStyle(td).display !== 'none')
      .map((td) => [getComputedStyle(td, '::before').content.replace(/^"|"$/g, ''), td.textContent]));
    assert.ok(shown.length >= 4, JSON.stringify(shown));
    for (const [title, figure] of shown) {
      assert.ok(headers.slice(1).includes(title), `"${title}" is a column of the table (${headers.join(' | ')})`);
      assert.notEqual(figure, '');
    }
    assert.deepEqual(shown.map(([title]) => title).slice(0, 2), ['Funded share', 'Shortfall (−) or surplus']);
    // (zorplan's text leaves an empty cell blank, so the page's are left out)
    const rows = (await pageRows(side)).map((cells) => cells.filter((cell, i) => i === 0 || cell !== ''));
    assert.deepEqual(rows, compareRows(h.zorplan('compare', plan)));
    await side.getByRole('heading', { name: 'Side by side' }).scrollIntoViewIfNeeded();
    await page.screenshot({ path: path.join(h.artifactsDir(), 'workbench-scenarios-phone.png') });
    watch.assertClean();
  }, { page: { width: 390, height: 844 } });
});
