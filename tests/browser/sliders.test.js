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

test('"Saving a month" sets a child\u2019s deposits from its first paid year to twelve of it, the answer following', async () => {
  await h.withServerAndPage(browser, async ({ server, page, watch }) => {
    const stored = (await server.api('GET', '/api/families/1/plan')).body.plan;
    const deposits = stored.children[0].annual_deposits;
    const lead = deposits.findIndex((amount) => amount !== 0);
    assert.ok(lead >= 0, JSON.stringify(deposits));
    const year = Number(h.TODAY.slice(0, 4));
    await w.openWorkbench(page, server);
    await w.openFamilyByName(page, 'Sample family');
    const seen = await w.settled(page);
    const nell = w.child(page, 1);
    const range = nell.getByRole('slider', { name: 'Saving a month' });
    // It starts at the first paid deposit's twelfth, to the nearest 10.
    const start = Math.round(deposits[lead] / 12 / 10) * 10;
    assert.equal(await range.inputValue(), String(start));

    await range.focus();
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('ArrowRight');
    const monthly = start + 20;
    const last = year + deposits.length - 1;
    const span = year + lead === last ? `in ${last}` : `in ${year + lead}\u2013${last}`;
    assert.equal(await range.getAttribute('aria-valuetext'),
      `${monthly.toLocaleString('en-US')} a month: ${(12 * monthly).toLocaleString('en-US')} a year ${span}`);
    const moved = deposits.map((amount, j) => (j >= lead ? 12 * monthly : amount));
    for (const [j, amount] of moved.entries()) {
      assert.equal(await nell.getByLabel(`Deposit in ${year + j}`, { exact: true }).inputValue(), String(amount), `${year + j}`);
    }
    const plan = structuredClone(stored);
    plan.children[0].annual_deposits = moved;
    await assertAnswerOf(page, plan, seen);
    assert.match(await w.save(page), /^Saved as revision 2/);
    assert.deepEqual((await server.api('GET', '/api/families/1/plan')).body.plan.children[0].annual_deposits, moved);
    watch.assertClean();
  });
});

// The family's share shown once the answer of the newest request is on the
// page and says `expected`; waits on the page's own changes (no timer of the
// page, whose clock the test may hold still). Fails after `patience` ms.
async function showsShare(page, expected, patience = 20000) {
  let timer;
  const bound = new Promise((resolve) => { timer = setTimeout(() => resolve(false), patience); });
  const shown = page.evaluate((value) => new Promise((resolve) => {
    const panel = document.querySelector('.answer');
    const done = () => {
      const d = panel.dataset;
      const share = panel.querySelector('.figure-card.family [data-figure="share"]');
      return d.summary === d.asked && share && share.textContent.replace(/\s+/g, ' ').trim() === value;
    };
    if (done()) { resolve(true); return; }
    const watcher = new MutationObserver(() => { if (done()) { watcher.disconnect(); resolve(true); } });
    watcher.observe(panel, { attributes: true, childList: true, subtree: true, characterData: true });
  }), expected);
  try {
    return await Promise.race([shown, bound]);
  } finally {
    clearTimeout(timer);
  }
}

// A slider answers as it moves, without the pause that typing waits for:
// with the page's clock held still (so no pause ever ends) the answer of
// each value the drag passes is shown while the mouse button is still
// down; moved on faster than it answers, one request of the figures is out
// at a time and the value let go at is the one answered last. Typing still
// waits for its pause.
test('dragging the cost rise\u2019s slider shows the answers of the values it passes before it is let go', async () => {
  await h.withServerAndPage(browser, async ({ server, page, watch }) => {
    const stored = (await server.api('GET', '/api/families/1/plan')).body.plan;
    await w.openWorkbench(page, server);
    await w.openFamilyByName(page, 'Sample family');
    await w.settled(page);
    const family = w.familyDefaults(page);
    const field = family.getByLabel('Yearly rise in school costs (% a year)', { exact: true });
    const range = family.getByRole('slider', { name: 'Slide the cost rise' });
    const planAt = (rate) => {
      const plan = structuredClone(stored);
      plan.family.inflation_rate = rate;
      return plan;
    };

    let inFlight = 0;
    let mostInFlight = 0;
    let checksSent = 0;
    const isSummary = (request) => new URL(request.url()).pathname === '/api/summary';
    page.on('request', (request) => {
      if (new URL(request.url()).pathname === '/api/check') checksSent += 1;
      if (!isSummary(request)) return;
      inFlight += 1;
      mostInFlight = Math.max(mostInFlight, inFlight);
    });
    const ended = (request) => { if (isSummary(request)) inFlight -= 1; };
    page.on('requestfinished', ended);
    page.on('requestfailed', ended);

    await page.clock.install();
    await page.clock.pauseAt(new Date(Date.now() + 60000));

    await range.scrollIntoViewIfNeeded();
    const box = await range.boundingBox();
    const y = box.y + box.height / 2;
    const at = (share) => box.x + 8 + share * (box.width - 16);
    await page.mouse.move(at(0.1), y);
    await page.mouse.down();
    const passed = [];
    for (const share of [0.25, 0.4, 0.55]) {
      await page.mouse.move(at(share), y);
      const value = Number(await field.inputValue());
      assert.ok(!passed.includes(value), `the drag moves on from ${passed.join(', ')}`);
      passed.push(value);
      assert.ok(await showsShare(page, familyShare(planAt(value))), `the answer of ${value} % while the button is down`);
    }
    // Faster than it answers: the moves come without waiting for answers.
    for (const share of [0.6, 0.65, 0.7, 0.75, 0.8]) await page.mouse.move(at(share), y);
    await page.mouse.up();
    const released = Number(await field.inputValue());
    assert.ok(released > passed[passed.length - 1], `${released}`);
    assert.ok(await showsShare(page, familyShare(planAt(released))), `the answer of ${released} % let go at`);
    assert.equal(mostInFlight, 1, 'one request of the figures at a time');
    assert.equal(Number(await range.inputValue()), released);

    // A typed value waits for the pause in the typing.
    const before = checksSent;
    await field.fill('2.5');
    assert.equal(checksSent, before, 'nothing asked before the pause');
    await page.clock.runFor(400);
    assert.ok(await showsShare(page, familyShare(planAt(2.5))), 'the answer of the typed value after the pause');
    assert.equal(checksSent, before + 1);
    watch.assertClean();
  });
});
