// Two tabs on one family's plan. The server refuses the save of the tab
// whose revision is stale (409); the page merges the other revision in
// field by field against the revision it started from: the fields only one
// tab changed are kept without a question, the fields both changed are
// asked about (the base, theirs, mine), and the merge is saved on the
// newer revision. A tab that is behind hears of the other's save.

'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const h = require('./support/harness.js');
const w = require('./support/workbench.js');

let browser;
before(async () => { browser = await h.launchBrowser(); });
after(async () => { await browser.close(); });

const RISE = 'Yearly rise in school costs (% a year)';
const GROWTH = 'Growth of the student account (% a year)';
const NEWER = /^This family changed in another tab or by another planner: revision (\d+) is newer\./;

// Two tabs of one browser window (one context, each tab its own session),
// each on the sample family's plan.
async function twoTabs(server) {
  const { context, page: first, watch: firstWatch } = await h.openPage(browser);
  // The streams of the families' changes the tabs open.
  const streams = [];
  context.on('request', (request) => {
    if (new URL(request.url()).pathname === '/api/events') streams.push(request);
  });
  const second = await context.newPage();
  const secondWatch = h.watchPage(second);
  for (const watch of [firstWatch, secondWatch]) watch.allow(409, '/api/families/1/plan');
  for (const page of [first, second]) {
    await page.bringToFront();
    await w.openWorkbench(page, server);
    await w.openFamilyByName(page, 'Sample family');
  }
  return { context, first, second, watches: [firstWatch, secondWatch], streams };
}

async function notice(page, revision) {
  const status = page.getByRole('status').filter({ hasText: NEWER });
  await status.waitFor();
  assert.equal(NEWER.exec(await status.textContent())[1], String(revision));
  return status;
}

test('edits each made in one tab only are merged without a question', async () => {
  const server = await h.startServer();
  const { context, first, second, watches, streams } = await twoTabs(server);
  try {
    // The first tab edits, then the second saves (a tab in the background
    // has its timers slowed, as a person's would: each is brought to the front).
    await first.bringToFront();
    await w.familyDefaults(first).getByLabel(GROWTH).fill('7');
    await w.child(first, 2).getByLabel('Trust assets ($)').fill('12000');
    await second.bringToFront();
    await w.familyDefaults(second).getByLabel(RISE).fill('6');
    assert.match(await w.save(second), /^Saved as revision 2/);

    // The first tab hears of it at once, while its own edits wait.
    await first.bringToFront();
    const news = await notice(first, 2);
    await news.getByRole('button', { name: 'Merge revision 2 into my changes' }).waitFor();

    // Its save is refused by the server and merged: nothing asked.
    const status = await w.save(first);
    assert.match(status, /^Saved as revision 3, merged with revision 2 \(its changes kept: The family's defaults: Yearly rise in school costs \(% a year\)\)\./);
    assert.equal(await first.getByRole('dialog').count(), 0);
    assert.equal(await first.getByRole('alert').count(), 0);
    assert.equal(await w.familyDefaults(first).getByLabel(RISE).inputValue(), '6');
    assert.equal(await w.familyDefaults(first).getByLabel(GROWTH).inputValue(), '7');
    assert.match(await first.locator('.revision-text').textContent(), /^Revision 3/);
    await first.getByRole('status').filter({ hasText: NEWER }).waitFor({ state: 'detached' });

    const stored = await server.api('GET', '/api/families/1/plan');
    assert.equal(stored.body.revision, 3);
    assert.equal(stored.body.plan.family.inflation_rate, 6);
    assert.equal(stored.body.plan.family.student_growth_rate, 7);
    assert.equal(stored.body.plan.children[1].trust_assets, 12000);

    // The second tab, without edits, is now behind: it loads revision 3.
    await second.bringToFront();
    await (await notice(second, 3)).getByRole('button', { name: 'Load revision 3' }).click();
    await second.waitForFunction(() => /^Revision 3/.test(document.querySelector('.revision-text')?.textContent || ''), null, { polling: 50 });
    assert.equal(await w.familyDefaults(second).getByLabel(GROWTH).inputValue(), '7');
    assert.equal(await w.child(second, 2).getByLabel('Trust assets ($)').inputValue(), '12000');
    // Both tabs heard every change through one stream, which the first tab reads.
    assert.equal(streams.length, 1);
    assert.equal(streams[0].frame().page(), first);
    for (const watch of watches) watch.assertClean();
  } finally {
    await context.close();
    await server.stop();
  }
});

test('a field both tabs changed is asked about, and only that one', async () => {
  const server = await h.startServer();
  const { context, first, second, watches } = await twoTabs(server);
  try {
    await second.bringToFront();
    await w.familyDefaults(second).getByLabel(RISE).fill('6');
    await w.familyDefaults(second).getByLabel('Age at which school starts').fill('19');
    assert.match(await w.save(second), /^Saved as revision 2/);

    await first.bringToFront();
    await w.familyDefaults(first).getByLabel(RISE).fill('8');
    await w.familyDefaults(first).getByLabel(GROWTH).fill('7');
    // The same value typed in both tabs is no question.
    await w.familyDefaults(first).getByLabel('Age at which school starts').fill('19');
    await first.getByRole('button', { name: 'Save', exact: true }).click();
    const dialog = first.getByRole('dialog', { name: 'One field was changed in both places' });
    await dialog.waitFor();
    const questions = dialog.getByRole('group');
    assert.equal(await questions.count(), 1);
    const question = dialog.getByRole('group', { name: `The family's defaults: ${RISE}` });
    assert.match(await question.textContent(), /In revision 1, where this page started: 5/);
    assert.equal(await question.getByRole('radio', { name: "Revision 2's value: 6" }).count(), 1);
    assert.equal(await question.getByRole('radio', { name: 'My value: 8' }).isChecked(), true);

    // Cancelled: nothing saved, the edits kept, and the choice offered again.
    await dialog.getByRole('button', { name: 'Cancel' }).click();
    const alert = first.getByRole('alert');
    await alert.getByRole('heading', { name: 'Not saved: the plan was saved elsewhere' }).waitFor();
    assert.match(await first.locator('.save-status').textContent(), /^Not saved: revision 2 was saved meanwhile\./);
    assert.equal((await server.api('GET', '/api/families/1/plan')).body.revision, 2);
    assert.equal(await w.familyDefaults(first).getByLabel(RISE).inputValue(), '8');

    // Asked again: revision 2's value taken for the one field, every other edit kept.
    await alert.getByRole('button', { name: 'Merge my changes with revision 2 and save' }).click();
    await dialog.waitFor();
    await question.getByRole('radio', { name: "Revision 2's value: 6" }).check();
    await dialog.getByRole('button', { name: 'Save the merged plan' }).click();
    await first.waitForFunction(() => /^Saved as revision 3, merged with revision 2/.test(document.querySelector('.save-status').textContent), null, { polling: 50 });
    const stored = await server.api('GET', '/api/families/1/plan');
    assert.equal(stored.body.revision, 3);
    assert.equal(stored.body.plan.family.inflation_rate, 6);
    assert.equal(stored.body.plan.family.student_growth_rate, 7);
    assert.equal(stored.body.plan.family.school_start_age, 19);
    assert.equal(await w.familyDefaults(first).getByLabel(RISE).inputValue(), '6');

    // The second tab drops its edit for the newest revision.
    await second.bringToFront();
    await w.child(second, 2).getByLabel('Trust assets ($)').fill('15000');
    await (await notice(second, 3)).getByRole('button', { name: 'Merge revision 3 into my changes' }).click();
    await second.waitForFunction(() => /^Revision 3/.test(document.querySelector('.revision-text')?.textContent || ''), null, { polling: 50 });
    assert.equal(await w.familyDefaults(second).getByLabel(GROWTH).inputValue(), '7');
    assert.equal(await w.child(second, 2).getByLabel('Trust assets ($)').inputValue(), '15000');
    assert.match(await w.save(second), /^Saved as revision 4/);
    for (const watch of watches) watch.assertClean();
  } finally {
    await context.close();
    await server.stop();
  }
});
