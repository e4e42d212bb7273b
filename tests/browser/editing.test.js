// Editing a plan as a person does: a value typed back to the saved one
// leaves nothing to save, and Discard takes the page back to the saved
// revision; a birth date typed in the reader's own order (or picked) goes
// to the plan as YYYY-MM-DD; the school type filled in stays shown; a chart
// with nothing to draw says so instead of drawing a scale of nothing.

'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const h = require('./support/harness.js');
const w = require('./support/workbench.js');

let browser;
before(async () => { browser = await h.launchBrowser(); });
after(async () => { await browser.close(); });

const status = (page) => page.locator('.save-status').textContent();

test('a value typed back to the saved one leaves nothing to save; Discard goes back to the saved revision', async () => {
  await h.withServerAndPage(browser, async ({ server, page, watch }) => {
    await w.openWorkbench(page, server);
    await w.openFamilyByName(page, 'Sample family');
    const rise = w.familyDefaults(page).getByLabel('Yearly rise in school costs (% a year)');
    const saved = await rise.inputValue();
    const discard = page.getByRole('button', { name: 'Discard the changes' });
    assert.equal(await discard.count(), 0, 'nothing to discard before an edit');

    await rise.fill('9');
    assert.equal(await status(page), 'Changes not saved yet.');
    await discard.waitFor();
    await rise.fill(saved);
    assert.equal(await status(page), 'No changes: the plan is as revision 1 holds it.');
    assert.equal(await discard.count(), 0);
    // A field emptied and typed again holds the same plan.
    const name = w.child(page, 1).getByLabel('Name');
    const nell = await name.inputValue();
    await name.fill('');
    await name.fill(nell);
    assert.equal(await status(page), 'No changes: the plan is as revision 1 holds it.');

    await rise.fill('9');
    await w.child(page, 2).getByLabel('Name').fill('Otto');
    await discard.click();
    const dialog = page.getByRole('dialog', { name: 'Discard the changes?' });
    await dialog.getByRole('button', { name: 'Keep them' }).click();
    assert.equal(await rise.inputValue(), '9', 'kept when the question is answered no');
    await discard.click();
    await dialog.getByRole('button', { name: 'Discard the changes' }).click();
    await page.getByRole('region', { name: "The family's defaults" }).waitFor();
    await page.waitForFunction((value) => document.querySelector('[data-path="family.inflation_rate"] input').value === value, saved);
    assert.equal(await w.child(page, 2).getByLabel('Name').inputValue(), 'Oskar');
    assert.equal(await discard.count(), 0);
    assert.doesNotMatch(await status(page), /^Changes/);
    assert.equal((await server.api('GET', '/api/families/1')).body.revision, 1, 'nothing was saved');
    watch.assertClean();
  });
});

test('a birth date typed month, day, year goes to the plan as YYYY-MM-DD; a school type filled in stays shown', async () => {
  await h.withServerAndPage(browser, async ({ server, page, watch }) => {
    const preset = JSON.parse(require('node:child_process').execFileSync(h.programs.zorplan,
      ['presets', '--format', 'json', '--date', h.TODAY], { encoding: 'utf8' })).presets[0];
    await w.openWorkbench(page, server);
    await w.openFamilyByName(page, 'Sample family');
    const oskar = w.child(page, 2);
    await oskar.getByRole('button', { name: 'The birth date' }).click();
    const born = oskar.getByLabel('Birth date');
    assert.equal(await born.getAttribute('type'), 'date', 'a date input with the browser\u2019s calendar');
    // Chromium's date input in the United States: month, day, year.
    await born.focus();
    await page.keyboard.type('09102016');
    assert.equal(await born.inputValue(), '2016-09-10');

    await oskar.getByLabel('School type').selectOption(preset.name);
    await oskar.getByRole('button', { name: 'Fill the costs' }).click();
    await w.costGroup(oskar, 1).getByLabel('Cost of a school year today ($)').waitFor();
    assert.equal(await w.child(page, 2).getByLabel('School type').inputValue(), preset.name);
    assert.equal(await w.child(page, 2).getByRole('button', { name: 'Fill the costs' }).isDisabled(), false);
    // Another child's picker is not touched.
    assert.equal(await w.child(page, 1).getByLabel('School type').inputValue(), '');

    assert.match(await w.save(page), /^Saved as revision 2/);
    const plan = (await server.api('GET', '/api/families/1/plan')).body.plan;
    assert.equal(plan.children[1].birth_date, '2016-09-10');
    assert.equal(plan.children[1].school_start_year, undefined);
    assert.equal(plan.children[1].cost_groups[0].present_cost, preset.present_cost);
    watch.assertClean();
  });
});

test('a plan whose charts have nothing to draw says so in place of each empty chart', async () => {
  await h.withServerAndPage(browser, async ({ server, page, watch }) => {
    const created = await server.api('POST', '/api/families', {
      name: 'Fenn family',
      plan: {
        family: { inflation_rate: 3, student_growth_rate: 4 },
        children: [{ name: 'Ida', school_start_year: 2032, cost_groups: [{ present_cost: 0, years: 4 }] }],
      },
    });
    assert.equal(created.status, 201, JSON.stringify(created.body));
    await w.openWorkbench(page, server);
    await w.openFamily(page, server, created.body.id);
    await w.answered(page);
    const answer = page.getByRole('region', { name: 'The answer' });
    const costs = answer.getByRole('figure', { name: 'Ida: school costs and the two accounts, year by year' });
    await costs.getByText('Nothing to draw: every figure of this chart is 0.').waitFor();
    assert.equal(await costs.getByRole('img').count(), 0, 'no drawing of a scale of nothing');
    // Every chart of the answer either draws a figure other than 0 or says
    // it has nothing to draw.
    const charts = await answer.locator('figure.chart-box').evaluateAll((figures) => figures.map((figure) => {
      const chart = window.Chart.getChart(figure.querySelector('canvas'));
      const drawn = chart.data.datasets.some((d) => d.data.some((v) => typeof v === 'number' && v !== 0));
      const said = !figure.querySelector('.chart-empty').hidden && figure.querySelector('.chart-canvas').hidden;
      return { title: figure.querySelector('.chart-title').textContent, drawn, said };
    }));
    assert.ok(charts.length >= 2, JSON.stringify(charts));
    for (const chart of charts) assert.ok(chart.drawn !== chart.said, JSON.stringify(chart));
    watch.assertClean();
  });
});
