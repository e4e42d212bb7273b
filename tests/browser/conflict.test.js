// Two tabs on one family's plan: the save of the tab whose revision is
// stale is refused by the server (409); the page says so plainly, keeps the
// planner's edits, and lets the planner keep them (saved over the other
// tab's revision) or load the other tab's revision instead.

'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const h = require('./support/harness.js');
const w = require('./support/workbench.js');

let browser;
before(async () => { browser = await h.launchBrowser(); });
after(async () => { await browser.close(); });

test('a stale save from a second tab shows the conflict and loses nothing', async () => {
  const server = await h.startServer();
  // Two tabs of one browser window: one context, each tab with its own session.
  const { context, page: first, watch: firstWatch } = await h.openPage(browser);
  const second = await context.newPage();
  const secondWatch = h.watchPage(second);
  for (const watch of [firstWatch, secondWatch]) watch.allow(409, '/api/families/1/plan');
  try {
    for (const page of [first, second]) {
      await page.bringToFront();
      await w.openWorkbench(page, server);
      await w.openFamilyByName(page, 'Sample family');
    }

    // The second tab saves first. (A tab in the background has its timers
    // slowed, as a person's would: each tab is brought to the front to be used.)
    await second.bringToFront();
    await w.familyDefaults(second).getByLabel('Yearly rise in school costs (% a year)').fill('6');
    assert.match(await w.save(second), /^Saved as revision 2/);

    // The first tab, still on revision 1, saves its own edit: refused.
    await first.bringToFront();
    const growth = w.familyDefaults(first).getByLabel('Growth of the student account (% a year)');
    await growth.fill('7');
    assert.match(await w.save(first), /^Not saved: revision 2 was saved meanwhile\./);
    const alert = first.getByRole('alert');
    await alert.getByRole('heading', { name: 'Not saved: the plan was saved elsewhere' }).waitFor();
    assert.match(await alert.textContent(),
      /Revision 2 of this plan was saved in another tab or window after you opened revision 1 here\. Your changes are still on this page\./);
    assert.equal(await growth.inputValue(), '7');
    assert.equal(await w.familyDefaults(first).getByLabel('Yearly rise in school costs (% a year)').inputValue(), '5');
    let stored = await server.api('GET', '/api/families/1/plan');
    assert.equal(stored.body.revision, 2);
    assert.equal(stored.body.plan.family.inflation_rate, 6);
    assert.equal(stored.body.plan.family.student_growth_rate, 5);

    // Keeping the first tab's plan saves it over revision 2, which stays in the history.
    await alert.getByRole('button', { name: 'Keep my changes and save them over revision 2' }).click();
    await first.waitForFunction(() => /^Saved as revision 3/.test(document.querySelector('.save-status').textContent), null, { polling: 50 });
    assert.equal(await first.getByRole('alert').count(), 0);
    stored = await server.api('GET', '/api/families/1/plan');
    assert.equal(stored.body.revision, 3);
    assert.equal(stored.body.plan.family.student_growth_rate, 7);
    assert.equal(stored.body.plan.family.inflation_rate, 5);
    const theirs = await server.api('GET', '/api/families/1/revisions/2');
    assert.equal(theirs.body.plan.family.inflation_rate, 6);

    // Now the second tab is behind: it drops its edit and loads revision 3.
    await second.bringToFront();
    const trust = w.child(second, 2).getByLabel('Trust assets ($)');
    await trust.fill('12000');
    assert.match(await w.save(second), /^Not saved: revision 3 was saved meanwhile\./);
    await second.getByRole('alert').getByRole('button', { name: 'Drop my changes and load revision 3' }).click();
    await second.waitForFunction(() => /^Revision 3/.test(document.querySelector('.revision-text')?.textContent || ''), null, { polling: 50 });
    assert.equal(await w.familyDefaults(second).getByLabel('Growth of the student account (% a year)').inputValue(), '7');
    assert.equal(await w.child(second, 2).getByLabel('Trust assets ($)').inputValue(), '10000');
    stored = await server.api('GET', '/api/families/1/plan');
    assert.equal(stored.body.revision, 3);

    // A tab without unsaved edits shows the newest revision when its plan is opened again.
    await w.familyDefaults(second).getByLabel('Yearly rise in school costs (% a year)').fill('8');
    assert.match(await w.save(second), /^Saved as revision 4/);
    await first.bringToFront();
    await first.getByRole('link', { name: 'Exact report' }).click();
    await first.getByRole('heading', { name: 'The exact report, revision 4' }).waitFor();
    await first.getByRole('link', { name: 'Plan', exact: true }).click();
    await w.familyDefaults(first).waitFor();
    assert.equal(await w.familyDefaults(first).getByLabel('Yearly rise in school costs (% a year)').inputValue(), '8');
    assert.match(await first.locator('.revision-text').textContent(), /^Revision 4/);
    firstWatch.assertClean();
    secondWatch.assertClean();
  } finally {
    await context.close();
    await server.stop();
  }
});
