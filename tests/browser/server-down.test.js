// The server stops while the plan is open: the page notices (its stream of
// the families' changes ends and is not opened again; an edit's requests
// get no answer) and the answer says its figures are stale, keeping them.

'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const h = require('./support/harness.js');
const w = require('./support/workbench.js');

let browser;
before(async () => { browser = await h.launchBrowser(); });
after(async () => { await browser.close(); });

const STALE = /^zorweb does not answer: the figures shown are stale/;

test('while the server is down the answer says its figures are stale', async () => {
  const server = await h.startServer();
  const { context, page, watch } = await h.openPage(browser);
  try {
    await w.openWorkbench(page, server);
    await w.openFamilyByName(page, 'Sample family');
    await w.answered(page);
    const answer = page.getByRole('region', { name: 'The answer' });
    const status = answer.getByRole('status').first();
    assert.doesNotMatch(await status.textContent(), STALE);
    const shownBefore = await answer.locator('.answer-figures').textContent();
    assert.notEqual(shownBefore, '');

    // Stopped without an edit on the page: noticed by the stream alone.
    await server.stop();
    await page.waitForFunction((pattern) => new RegExp(pattern).test(
      document.querySelector('.answer .answer-status').textContent), STALE.source, { polling: 50 });
    assert.equal(await answer.locator('.answer-figures').textContent(), shownBefore);

    // An edit now still gets no figures: they stay, said to be stale.
    await w.familyDefaults(page).getByLabel('Yearly rise in school costs (% a year)').fill('6');
    await page.waitForTimeout(800);
    assert.match(await status.textContent(), STALE);
    assert.equal(await answer.locator('.answer-figures').textContent(), shownBefore);

    // What failed is what the stop made fail: the requests to the stopped server.
    for (const problem of watch.problems) {
      assert.match(problem, /ERR_CONNECTION_REFUSED|ERR_INCOMPLETE_CHUNKED_ENCODING|ERR_EMPTY_RESPONSE|Failed to load resource|request failed: .* \/api\//, problem);
    }
  } finally {
    await context.close();
    await server.stop();
  }
});
