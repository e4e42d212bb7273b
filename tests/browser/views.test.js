// The main views at a desktop's 1280 × 800 and a phone's 390 px: each is
// screenshot into the build folder (looked at, not compared), fits the width
// without scrolling sideways, and passes axe-core's WCAG 2.1 A and AA rules
// (labels, names, contrast) and its best practices (landmarks each named
// once, no empty table headers). The time the families take to show
// after opening the address is printed.

'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const h = require('./support/harness.js');
const w = require('./support/workbench.js');

const { accessibilityProblems } = require('./support/axe.js');

let browser;
before(async () => { browser = await h.launchBrowser(); });
after(async () => { await browser.close(); });

async function checkView(page, name, width) {
  // Let the checks' answer and any focus move settle.
  await page.waitForLoadState('networkidle');
  const overflow = await page.evaluate(() => document.documentElement.scrollWidth - document.documentElement.clientWidth);
  assert.ok(overflow <= 0, `${name} at ${width} px scrolls sideways by ${overflow} px`);
  assert.deepEqual(await accessibilityProblems(page), [], `${name} at ${width} px`);
  await h.screenshot(page, `${name}-${width}`);
}

// The views, each reached as a person would from the one before.
async function walkViews(page, server, width) {
  await w.openWorkbench(page, server);
  await checkView(page, 'families', width);
  await w.openFamilyByName(page, 'Sample family');
  await w.familyDefaults(page).getByLabel('Yearly rise in school costs (% a year)').fill('0.05');
  await w.waitForMessage(w.familyDefaults(page).getByLabel('Yearly rise in school costs (% a year)'), 'is read as 0.05 %');
  await page.getByText('Advanced: printer and screen settings').click();
  await page.getByLabel('Screen border colour (0 to 15)').fill('16');
  await w.waitForMessage(page.getByLabel('Screen border colour (0 to 15)'), 'is outside 0 to 15');
  await checkView(page, 'plan-with-messages', width);
  await page.getByLabel('Screen border colour (0 to 15)').fill('');
  await page.getByLabel('Yearly rise in school costs (% a year)').fill('5');
  await w.waitForNoMessages(page.getByLabel('Screen border colour (0 to 15)'));
  assert.match(await w.save(page), /^Saved as revision 2/);
  // The answer: the figures, the risk fan and the yearly charts.
  await w.answered(page);
  await checkView(page, 'plan-answer', width);
  await page.getByRole('link', { name: 'Scenarios' }).click();
  await page.getByRole('heading', { name: 'Side by side' }).waitFor();
  await page.getByRole('button', { name: 'Add the scenario' }).click();
  await page.getByRole('button', { name: 'A school type' }).click();
  await page.getByLabel('School type', { exact: true }).selectOption('public-four-year-in-state');
  await page.getByRole('button', { name: 'Add the scenario' }).click();
  await page.waitForFunction(() => /^2 scenarios/.test(document.querySelector('.compare-status').textContent));
  await checkView(page, 'scenarios', width);
  assert.match(await w.save(page), /^Saved as revision 3/);
  await page.getByRole('link', { name: 'Exact report' }).click();
  await page.getByRole('heading', { name: 'The exact report, revision 3' }).waitFor();
  await checkView(page, 'report', width);
  await page.getByRole('link', { name: 'History' }).click();
  await page.getByRole('heading', { name: 'Revisions' }).waitFor();
  await checkView(page, 'history', width);
  await page.getByRole('link', { name: 'View revision 1' }).click();
  await page.getByRole('heading', { name: /^Revision 1, as saved/ }).waitFor();
  await checkView(page, 'revision', width);
  await page.getByRole('link', { name: 'Print view' }).click();
  await page.getByRole('article', { name: 'Handout' }).getByRole('heading', { name: 'Scenarios side by side' }).waitFor();
  await checkView(page, 'print-view', width);
  await page.getByRole('link', { name: 'Name and notes' }).click();
  await page.getByRole('button', { name: 'Delete this family' }).click();
  await page.getByRole('dialog').waitFor();
  await checkView(page, 'delete-question', width);
  await page.getByRole('button', { name: 'Keep it' }).click();
  await page.goto(`${server.url.split('#')[0]}#/overview`);
  await page.getByRole('table').waitFor();
  await checkView(page, 'overview', width);
}

for (const [width, height] of [[1280, 800], [390, 844]]) {
  test(`the main views at ${width} px fit, pass the accessibility rules, and are screenshot`, async () => {
    await h.withServerAndPage(browser, async ({ server, page, watch }) => {
      const start = Date.now();
      await w.openWorkbench(page, server);
      const shown = Date.now() - start;
      const timing = await page.evaluate(() => {
        const [navigation] = performance.getEntriesByType('navigation');
        return { domContentLoaded: Math.round(navigation.domContentLoadedEventEnd), load: Math.round(navigation.loadEventEnd) };
      });
      console.log(`# page load at ${width} px: DOMContentLoaded ${timing.domContentLoaded} ms, load ${timing.load} ms, `
        + `families shown ${shown} ms after opening the address`);
      await walkViews(page, server, width);
      watch.assertClean();
    }, { page: { width, height } });
  });
}
