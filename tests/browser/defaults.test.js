// Where a parent starts: a new family's rates are the published ones of
// GET /api/defaults, shown in the fields and changeable; an emptied rate is
// said to be 0 % with the published figure beside it, one button away; and
// what the parental account already holds is a field of its own that
// reaches the record files as this year's deposit, the answer following.

'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const h = require('./support/harness.js');
const w = require('./support/workbench.js');

let browser;
before(async () => { browser = await h.launchBrowser(); });
after(async () => { await browser.close(); });

test('a new family starts from the published rates; an emptied rate says it is 0 % and offers them again', async () => {
  await h.withServerAndPage(browser, async ({ server, page, watch }) => {
    const defaults = (await server.api('GET', '/api/defaults')).body;
    // The in-state public preset's rise, and 0.8 x 5.3 + 0.2 x 4.4 of the outlook.
    assert.deepEqual(defaults.family, { inflation_rate: 2.5, student_growth_rate: 5.1 });
    await w.openWorkbench(page, server);
    await page.getByLabel('Name of the new family').fill('Wren family');
    await page.getByRole('button', { name: 'Create the family' }).click();
    await page.getByRole('heading', { level: 1, name: 'Wren family' }).waitFor();
    const family = w.familyDefaults(page);
    const rise = family.getByLabel('Yearly rise in school costs (% a year)');
    const growth = family.getByLabel('Growth of the student account (% a year)');
    assert.equal(await rise.inputValue(), '2.5');
    assert.equal(await growth.inputValue(), '5.1');
    const note = family.getByRole('note');
    assert.equal(await note.isVisible(), false, 'nothing to say while both rates are set');

    await rise.fill('');
    await note.waitFor();
    assert.match(await note.textContent(), /Empty means 0 % a year: the school costs do not rise\. Published figures: 2\.5 % a year \(.*College Board/);
    assert.doesNotMatch(await note.textContent(), /do not grow/);
    await note.getByRole('button', { name: 'Use the published rates' }).click();
    assert.equal(await rise.inputValue(), '2.5');
    await note.waitFor({ state: 'hidden' });
    await rise.fill('4');
    assert.match(await w.save(page), /^Saved as revision 2/);
    const id = Number(/#\/families\/(\d+)/.exec(page.url())[1]);
    assert.deepEqual((await server.api('GET', `/api/families/${id}/plan`)).body.plan.family,
      { inflation_rate: 4, student_growth_rate: 5.1 });
    watch.assertClean();
  });
});

test('what the parental account already holds is counted as this year\u2019s deposit, the answer following', async () => {
  await h.withServerAndPage(browser, async ({ server, page, watch }) => {
    const stored = (await server.api('GET', '/api/families/1/plan')).body.plan;
    await w.openWorkbench(page, server);
    await w.openFamilyByName(page, 'Sample family');
    const seen = await w.settled(page);
    const oskar = w.child(page, 2);
    await oskar.getByLabel('Already saved in the parental account ($)').fill('12000');

    const plan = structuredClone(stored);
    plan.children[1].parental_starting_balance = 12000;
    // The model's own numbers: Oskar's deposit of this year is his 4,000 and
    // the 12,000 already saved.
    const numbers = JSON.parse(h.zorplanExport(plan));
    const oskarYears = numbers.children[1].years;
    assert.equal(oskarYears[0].annual_deposit, 16000);
    assert.equal(oskarYears[1].annual_deposit, 4000);
    // The family's funded share the page shows is zorplan summary's.
    const expected = /Family \(\d+ children\)[\s\S]*?pays ([\d.]+ %)/.exec(h.zorplan('summary', plan))[1];
    await page.waitForFunction((value) => {
      const shown = document.querySelector('.figure-card.family [data-figure="share"]');
      return shown && shown.textContent.replace(/\s+/g, ' ').trim() === value;
    }, expected, { polling: 50, timeout: 8000 }).catch(() => {});
    await w.settled(page, seen);
    const shown = (await page.locator('.figure-card.family [data-figure="share"]').textContent()).replace(/\s+/g, ' ').trim();
    assert.equal(shown, expected);
    assert.notEqual(expected, /Family \(\d+ children\)[\s\S]*?pays ([\d.]+ %)/.exec(h.zorplan('summary', stored))[1]);

    assert.match(await w.save(page), /^Saved as revision 2/);
    const saved = (await server.api('GET', '/api/families/1/plan')).body.plan;
    assert.equal(saved.children[1].parental_starting_balance, 12000);
    assert.deepEqual(saved.children[1].annual_deposits, stored.children[1].annual_deposits, 'the deposits stay as typed');
    watch.assertClean();
  });
});
