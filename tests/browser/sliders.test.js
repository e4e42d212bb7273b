// The rates a parent tries out, on sliders: each is moved with the keyboard
// alone, the typed field and the value beside the slider show the exact
// value, the answer follows it (its figures equal zorplan summary's for the
// plan at that value) and a save keeps it; a value typed in the field moves
// the slider.

'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const h = require('./support/harness.js');
const w = require('./support/workbench.js');

let browser;
before(async () => { browser = await h.launchBrowser(); });
after(async () => { await browser.close(); });

// The family's funded share as zorplan summary says it in words.
function familyShare(plan) {
  return /Family \(\d+ children\)[\s\S]*?pays ([\d.]+ %)/.exec(h.zorplan('summary', plan))[1];
}

async function shownFamilyShare(page) {
  const card = page.getByRole('region', { name: 'The answer' }).getByRole('region', { name: /^The family \(/ });
  return (await card.locator('[data-figure="share"]').textContent()).replace(/\s+/g, ' ').trim();
}

// The answer shows the family's share of `plan`. Answers asked between two
// keys may come first: it waits for the one of the value the keys left,
// then says what was shown.
async function assertAnswerOf(page, plan, seen) {
  const expected = familyShare(plan);
  await page.waitForFunction((value) => {
    const d = document.querySelector('.answer').dataset;
    const shown = document.querySelector('.figure-card.family [data-figure="share"]');
    return d.summary === d.asked && shown && shown.textContent.replace(/\s+/g, ' ').trim() === value;
  }, expected, { polling: 50, timeout: 8000 }).catch(() => {});
  await w.settled(page, seen);
  assert.equal(await shownFamilyShare(page), expected);
}

// A rate in tenths moved by `steps` tenths, as the slider writes it.
const tenths = (value, steps) => String((Math.round(value * 10) + steps) / 10);

// Each slider: the field it moves, where it stands on the page, and the
// plan's value it writes (`key` of the part `at` gives).
for (const { label, slider, scope, at, key } of [
  { label: 'Yearly rise in school costs (% a year)', slider: 'Slide the cost rise', scope: w.familyDefaults, at: (p) => p.family, key: 'inflation_rate' },
  { label: 'Growth of the student account (% a year)', slider: 'Slide the student account\u2019s growth', scope: w.familyDefaults, at: (p) => p.family, key: 'student_growth_rate' },
  { label: 'Yearly rise in school costs for this child (% a year)', slider: 'Slide this child\u2019s cost rise', scope: (page) => w.child(page, 2), at: (p) => p.children[1], key: 'inflation_rate' },
]) {
  test(`"${slider}" moves its rate by tenths with the keyboard, the answer following; a typed value moves it`, async () => {
    await h.withServerAndPage(browser, async ({ server, page, watch }) => {
      const stored = (await server.api('GET', '/api/families/1/plan')).body.plan;
      const start = at(stored)[key];
      assert.equal(typeof start, 'number');
      await w.openWorkbench(page, server);
      await w.openFamilyByName(page, 'Sample family');
      const seen = await w.settled(page);
      const family = scope(page);
      const field = family.getByLabel(label, { exact: true });
      const range = family.getByRole('slider', { name: slider });
      assert.equal(await range.getAttribute('aria-valuetext'), `${start} % a year`);
      assert.equal(Number(await range.inputValue()), start);

      await range.focus();
      for (let i = 0; i < 3; i += 1) await page.keyboard.press('ArrowRight');
      await page.keyboard.press('ArrowLeft');
      const moved = tenths(start, 2);
      assert.equal(await field.inputValue(), moved);
      assert.equal(await range.getAttribute('aria-valuetext'), `${moved} % a year`);
      assert.equal(await family.locator(`output[for="${await range.getAttribute('id')}"]`).textContent(), `${moved} % a year`);
      const plan = structuredClone(stored);
      at(plan)[key] = Number(moved);
      await assertAnswerOf(page, plan, seen);
      assert.notEqual(familyShare(plan), familyShare(stored), 'the move changes the answer');

      await page.keyboard.press('End');
      assert.equal(await field.inputValue(), '15');
      await page.keyboard.press('Home');
      assert.equal(await field.inputValue(), '0');
      await field.fill('7.5');
      assert.equal(await range.inputValue(), '7.5');
      assert.equal(await range.getAttribute('aria-valuetext'), '7.5 % a year');
      await range.focus();
      await page.keyboard.press('ArrowUp');
      assert.equal(await field.inputValue(), '7.6');
      assert.match(await w.save(page), /^Saved as revision 2/);
      assert.equal(at((await server.api('GET', '/api/families/1/plan')).body.plan)[key], 7.6);
      watch.assertClean();
    });
  });
}

// The years until a child's saving starts: the deposits move as a block.
test('"Years until saving starts" moves a child\u2019s deposits later by whole years, the answer following', async () => {
  await h.withServerAndPage(browser, async ({ server, page, watch }) => {
    const stored = (await server.api('GET', '/api/families/1/plan')).body.plan;
    const deposits = stored.children[0].annual_deposits;
    const lead = deposits.findIndex((amount) => amount !== 0);
    assert.ok(lead >= 0 && deposits.length >= 3, JSON.stringify(deposits));
    const year = Number(h.TODAY.slice(0, 4));
    await w.openWorkbench(page, server);
    await w.openFamilyByName(page, 'Sample family');
    const seen = await w.settled(page);
    const nell = w.child(page, 1);
    const range = nell.getByRole('slider', { name: 'Years until saving starts' });
    assert.equal(await range.inputValue(), String(lead));

    await range.focus();
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('ArrowRight');
    const moved = [...new Array(lead + 2).fill(0), ...deposits.slice(lead)];
    assert.equal(await range.getAttribute('aria-valuetext'), `${lead + 2} years: the first deposit in ${year + lead + 2}`);
    for (const [j, amount] of moved.entries()) {
      assert.equal(await nell.getByLabel(`Deposit in ${year + j}`, { exact: true }).inputValue(), String(amount), `${year + j}`);
    }
    assert.equal(await nell.getByLabel(`Deposit in ${year + moved.length}`, { exact: true }).count(), 0);
    assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-valuetext')),
      `${lead + 2} years: the first deposit in ${year + lead + 2}`, 'the focus stays on the slider');
    const plan = structuredClone(stored);
    plan.children[0].annual_deposits = moved;
    await assertAnswerOf(page, plan, seen);

    // Back to where it was: the plan as saved, nothing to save.
    await page.keyboard.press('ArrowLeft');
    await page.keyboard.press('ArrowLeft');
    assert.equal(await page.locator('.save-status').textContent(), 'No changes: the plan is as revision 1 holds it.');
    await page.keyboard.press('ArrowRight');
    assert.match(await w.save(page), /^Saved as revision 2/);
    assert.deepEqual((await server.api('GET', '/api/families/1/plan')).body.plan.children[0].annual_deposits,
      [...new Array(lead + 1).fill(0), ...deposits.slice(lead)]);
    watch.assertClean();
  });
});
