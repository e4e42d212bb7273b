// The page with the keyboard alone: Tab, Shift+Tab, Enter and Space (and
// typing into fields). Every stop shows where the focus is, is not hidden
// under the sticky save bar, and the order runs through the whole page and
// back out of it (no trap), the same both ways.

'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const h = require('./support/harness.js');
const w = require('./support/workbench.js');

let browser;
before(async () => { browser = await h.launchBrowser(); });
after(async () => { await browser.close(); });

// The focused element: its accessible name as a person reads it (its label,
// or its own text), the child section it is in, and whether the focus can be
// seen: an outline, inside the window, not under the save bar.
async function focused(page) {
  return page.evaluate(() => {
    const el = document.activeElement;
    const labelled = el.labels && el.labels.length ? [...el.labels].map((l) => l.textContent).join(' ') : null;
    const name = (labelled || el.getAttribute('aria-label') || el.textContent || '').replace(/\s+/g, ' ').trim();
    const style = getComputedStyle(el);
    const rect = el.getBoundingClientRect();
    // Hidden under the sticky save bar: overlapping it without being in it.
    const bar = document.querySelector('.save-bar');
    const barRect = bar && !bar.contains(el) ? bar.getBoundingClientRect() : null;
    const underBar = barRect ? rect.top < barRect.bottom && rect.bottom > barRect.top : false;
    const child = el.closest('section.child');
    return {
      tag: el.tagName,
      id: el.id,
      name,
      child: child ? child.querySelector('h2').textContent : null,
      outline: style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) >= 2,
      inView: !underBar && rect.bottom > 0 && rect.top < window.innerHeight,
      body: el === document.body,
    };
  });
}

function describe(stop) {
  return `${stop.tag} "${stop.name}"${stop.child ? ` in ${stop.child}` : ''}`;
}

// Presses Tab (or Shift+Tab) until the focus is on an element named `name`,
// checking every stop on the way.
async function tabTo(page, name, { back = false, max = 80 } = {}) {
  for (let i = 0; i < max; i += 1) {
    await page.keyboard.press(back ? 'Shift+Tab' : 'Tab');
    const stop = await focused(page);
    if (!stop.body) {
      assert.ok(stop.outline, `no visible focus on ${describe(stop)}`);
      assert.ok(stop.inView, `the focus on ${describe(stop)} is out of sight`);
    }
    if (stop.name === name) return stop;
  }
  return assert.fail(`"${name}" not reached in ${max} presses of ${back ? 'Shift+Tab' : 'Tab'}`);
}

async function typeInto(page, name, text, options) {
  const stop = await tabTo(page, name, options);
  assert.equal(stop.tag, 'INPUT', `${name} is a field`);
  await page.keyboard.type(text);
  return stop;
}

test('a family is created and its plan typed in and saved with Tab, Shift+Tab, Enter and Space', async () => {
  await h.withServerAndPage(browser, async ({ server, page, watch }) => {
    await w.openWorkbench(page, server);
    await page.keyboard.press('Tab');
    assert.equal((await focused(page)).name, 'Skip to the content');
    await page.keyboard.press('Enter');
    assert.equal((await focused(page)).id, 'main');

    await typeInto(page, 'Name of the new family', 'Keyboard family');
    await tabTo(page, 'Create the family');
    await page.keyboard.press('Enter');
    await page.getByRole('heading', { level: 1, name: 'Keyboard family' }).waitFor();
    await page.getByRole('region', { name: "The family's defaults" }).waitFor();
    assert.equal((await focused(page)).tag, 'H1', 'a new view puts the focus on its heading');

    await typeInto(page, 'Yearly rise in school costs (% a year)', '4');
    await tabTo(page, 'Add a child');
    await page.keyboard.press('Space');
    let stop = await focused(page);
    assert.equal(stop.name, 'Name');
    assert.equal(stop.child, 'Child 1');
    await page.keyboard.type('Kim');

    await tabTo(page, "The child's age today");
    await page.keyboard.press('Space');
    stop = await focused(page);
    assert.deepEqual([stop.tag, stop.name], ['INPUT', "The child's age today"], 'the age field takes the focus');
    await page.keyboard.type('10');

    await typeInto(page, 'Cost of a school year today ($)', '20000');
    await typeInto(page, 'School years', '4');
    await tabTo(page, 'Add a year');
    await page.keyboard.press('Enter');
    stop = await focused(page);
    assert.equal(stop.name, 'Deposit in 2026');
    await page.keyboard.type('5000');
    // One step back lands on the field before it, one step on returns.
    await page.keyboard.press('Shift+Tab');
    assert.equal((await focused(page)).name, 'Trust yield (% a year)');
    await page.keyboard.press('Tab');
    assert.equal((await focused(page)).name, 'Deposit in 2026');

    await tabTo(page, 'Pay the yearly deposits into the student account');
    await page.keyboard.press('Space');
    await tabTo(page, 'Advanced: printer and screen settings');
    await page.keyboard.press('Enter');
    await typeInto(page, 'Copies of the analysis (1 to 9)', '2');

    await tabTo(page, 'Save', { back: true, max: 120 });
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => /^Saved as revision 2/.test(document.querySelector('.save-status').textContent),
      null, { polling: 50 });

    const id = Number(/#\/families\/(\d+)/.exec(page.url())[1]);
    const stored = await server.api('GET', `/api/families/${id}/plan`);
    assert.deepEqual(stored.body.plan, {
      family: { inflation_rate: 4, student_growth_rate: 5.1 },  // the growth: the published rate a new family starts from
      children: [{
        name: 'Kim', cost_groups: [{ present_cost: 20000, years: 4 }], age: 10, annual_deposits: [5000],
        deposits_to_student: 'Y',
      }],
      settings: { copies: 2 },
    });
    watch.assertClean();
  });
});

test('Tab runs through the whole plan and out of it, Shift+Tab the same way back, every stop visible', async () => {
  await h.withServerAndPage(browser, async ({ server, page, watch }) => {
    await w.openWorkbench(page, server);
    await w.openFamilyByName(page, 'Sample family');
    await page.getByText('Advanced: printer and screen settings').click();
    // The answer's charts (and their folds) are all on the page.
    await w.answered(page);
    // From the top of the page: the first stop, the skip link.
    await page.evaluate(() => document.getElementById('skip-link').focus());
    const forward = [await focused(page)];
    let left = false;
    for (let i = 0; i < 400 && !left; i += 1) {
      await page.keyboard.press('Tab');
      const stop = await focused(page);
      left = stop.body || (stop.name === forward[0].name && stop.tag === forward[0].tag);
      if (left) break;  // past the last element: the focus leaves the page (or wraps to the first)
      assert.ok(stop.outline, `no visible focus on ${describe(stop)}`);
      assert.ok(stop.inView, `the focus on ${describe(stop)} is out of sight`);
      forward.push(stop);
    }
    assert.ok(left, `Tab kept the focus in the page for 400 presses`);
    assert.equal(forward[0].name, 'Skip to the content');
    assert.ok(forward.length > 100, `${forward.length} stops`);
    const names = forward.map(describe);
    // Every field of the form is on the way, in the form's order.
    const order = ['BUTTON "Save"', 'INPUT "Yearly rise in school costs (% a year)"', 'INPUT "Name" in Child 1: Nell',
      'INPUT "Deposit in 2031" in Child 1: Nell', 'INPUT "Name" in Child 2: Oskar', 'INPUT "Deposit in 2035" in Child 2: Oskar',
      'SUMMARY "Advanced: printer and screen settings"', 'INPUT "Number the pages"'];
    let at = -1;
    for (const name of order) {
      const next = names.indexOf(name, at + 1);
      assert.ok(next > at, `${name} after ${names[at]}`);
      at = next;
    }

    // And back from the last stop to the first, the same stops in reverse.
    const backward = [];
    await page.evaluate(() => {
      const all = [...document.querySelectorAll('input, button, a[href], summary, [tabindex="0"]')];
      all[all.length - 1].focus();
    });
    backward.push(await focused(page));
    while (backward.length < forward.length) {
      await page.keyboard.press('Shift+Tab');
      const stop = await focused(page);
      assert.ok(!stop.body, `Shift+Tab left the page after ${backward.length} stops`);
      assert.ok(stop.outline, `no visible focus on ${describe(stop)}`);
      backward.push(stop);
    }
    assert.deepEqual(backward.map(describe).reverse(), names);
    watch.assertClean();
  });
});
