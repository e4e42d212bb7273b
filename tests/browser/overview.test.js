// The overview of all families: one row a family with the figures zorplan
// summary gives for its saved plan, sorted by any column with the keyboard
// (Enter on the column's heading, again for the other way), the families
// saved since their last handout marked; the handouts of the families
// ticked as one zip, read back with unzip, which records them as made; and
// an import of a plan the workspace already has asks first.

'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const h = require('./support/harness.js');
const w = require('./support/workbench.js');

let browser;
before(async () => { browser = await h.launchBrowser(); });
after(async () => { await browser.close(); });

// Ada runs short; Bo is paid in full; Cy runs shorter than Ada.
const PLANS = {
  "Ada's family": { family: { inflation_rate: 5, student_growth_rate: 6 },
    children: [{ name: 'Ada', school_start_year: '2031', annual_deposits: [6000, 6000, 6000, 6000, 6000],
      cost_groups: [{ present_cost: 24000, years: 4 }] }] },
  'Bo and Lind': { family: { inflation_rate: 3, student_growth_rate: 6 },
    children: [{ name: 'Bo', school_start_year: '2029', student_starting_balance: 90000,
      cost_groups: [{ present_cost: 12000, years: 2 }] }] },
  'Cy family': { family: { inflation_rate: 5, student_growth_rate: 4 },
    children: [{ name: 'Cy', school_start_year: '2030', annual_deposits: [1000],
      cost_groups: [{ present_cost: 30000, years: 4 }] }] },
};

// The family's funded share as zorplan summary says it in words ("pays all
// of them" is the whole of the costs).
function familyShare(plan) {
  const family = h.zorplan('summary', plan).split(/\nFamily \(/)[1];
  if (/Plan\s+pays all of them/.test(family)) return '100 %';
  return /pays ([\d.]+ %)/.exec(family)[1];
}

async function rowNames(page) {
  return page.locator('.overview-table tbody tr th').allTextContents();
}

async function makeFamilies(server) {
  const ids = {};
  for (const [name, plan] of Object.entries(PLANS)) {
    const made = await server.api('POST', '/api/families', { name, plan });
    assert.equal(made.status, 201);
    ids[name] = made.body.id;
  }
  return ids;
}

test('every family with zorplan\u2019s figures, sorted with the keyboard; a family saved after its handout is marked', async () => {
  await h.withServerAndPage(browser, async ({ server, page, watch }) => {
    const ids = await makeFamilies(server);
    // Bo's handout is made, then his plan saved again; Ada's stays as handed out.
    assert.equal((await server.api('POST', `/api/families/${ids['Bo and Lind']}/handout`, {})).status, 200);
    assert.equal((await server.api('POST', `/api/families/${ids["Ada's family"]}/handout`, {})).status, 200);
    const bo = structuredClone(PLANS['Bo and Lind']);
    bo.family.inflation_rate = 4;
    assert.equal((await server.api('PUT', `/api/families/${ids['Bo and Lind']}/plan`,
      { base_revision: 1, plan: bo })).status, 200);

    await w.openWorkbench(page, server);
    await page.getByRole('link', { name: 'All families at a glance' }).click();
    await page.getByRole('heading', { level: 1, name: 'All families' }).waitFor();
    const table = page.getByRole('table');
    await table.waitFor();
    assert.deepEqual(await rowNames(page), ["Ada's family", 'Bo and Lind', 'Cy family', 'Sample family']);

    const sample = (await server.api('GET', '/api/families/1/plan')).body.plan;
    const shares = {
      "Ada's family": familyShare(PLANS["Ada's family"]), 'Bo and Lind': familyShare(bo),
      'Cy family': familyShare(PLANS['Cy family']), 'Sample family': familyShare(sample),
    };
    for (const [name, expected] of Object.entries(shares)) {
      const row = table.getByRole('row').filter({ has: page.getByRole('rowheader', { name, exact: true }) });
      assert.equal((await row.getByRole('cell').nth(1).textContent()).trim(), expected, name);
    }
    const marks = {
      "Ada's family": /^Up to date: handout of /, 'Bo and Lind': /^Changed since the handout of .* \(revision 1, now 2\)$/,
      'Cy family': /^No handout yet$/, 'Sample family': /^No handout yet$/,
    };
    for (const [name, mark] of Object.entries(marks)) {
      const row = table.getByRole('row').filter({ has: page.getByRole('rowheader', { name, exact: true }) });
      assert.match((await row.getByRole('cell').last().textContent()).trim(), mark, name);
    }

    // Sorted by the funded share with the keyboard: Enter, then Enter again.
    const byShare = Object.keys(shares).sort((a, b) => parseFloat(shares[a]) - parseFloat(shares[b]));
    const heading = page.getByRole('button', { name: 'Funded share' });
    await heading.focus();
    await page.keyboard.press('Enter');
    assert.deepEqual(await rowNames(page), byShare);
    assert.equal(await page.getByRole('columnheader', { name: /Funded share/ }).getAttribute('aria-sort'), 'ascending');
    assert.equal(await page.evaluate(() => document.activeElement.dataset.column), 'funded', 'the focus stays on the heading');
    await page.keyboard.press('Enter');
    assert.deepEqual(await rowNames(page), [...byShare].reverse());
    assert.equal(await page.getByRole('columnheader', { name: /Funded share/ }).getAttribute('aria-sort'), 'descending');
    // By the handout: the changed family first, then those without one.
    await page.getByRole('button', { name: 'Handout', exact: true }).focus();
    await page.keyboard.press('Space');
    assert.deepEqual((await rowNames(page))[0], 'Bo and Lind');
    assert.deepEqual((await rowNames(page))[3], "Ada's family");

    await page.setViewportSize({ width: 1280, height: 800 });
    await h.screenshot(page, 'overview-1280');
    watch.assertClean();
  });
});

test('the handouts of the families ticked come as one zip, and the overview then shows them made', async () => {
  await h.withServerAndPage(browser, async ({ server, page, watch }) => {
    const ids = await makeFamilies(server);
    await w.openWorkbench(page, server);
    await w.openFamily(page, server, ids['Cy family']);
    await page.goto(`${server.url.split('#')[0]}#/overview`);
    await page.getByRole('table').waitFor();
    await page.getByRole('checkbox', { name: "Choose Ada's family" }).check();
    await page.getByRole('checkbox', { name: 'Choose Bo and Lind' }).check();
    const [download] = await Promise.all([
      page.waitForEvent('download'),
      page.getByRole('button', { name: 'Download the handouts (zip)' }).click(),
    ]);
    const dir = h.tempDir('zor-zip-');
    try {
      const zip = path.join(dir, 'handouts.zip');
      await download.saveAs(zip);
      const names = execFileSync('unzip', ['-Z1', zip], { encoding: 'utf8' }).trim().split('\n');
      assert.deepEqual(names, ["Ada's family.pdf", 'Bo and Lind.pdf']);
      const text = execFileSync('unzip', ['-p', zip, 'Bo and Lind.pdf']);
      fs.writeFileSync(path.join(dir, 'bo.pdf'), text);
      assert.match(h.pdfText(path.join(dir, 'bo.pdf')), /Bo and Lind/);
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
    await page.getByRole('status').filter({ hasText: 'Downloaded the handouts of 2 families' }).waitFor();
    const row = (name) => page.getByRole('row').filter({ has: page.getByRole('rowheader', { name, exact: true }) });
    await row("Ada's family").getByText(/^Up to date: handout of /).waitFor();
    assert.match(await row('Cy family').textContent(), /No handout yet/);

    // A handout printed from the Print view is recorded there.
    await row('Cy family').getByRole('link', { name: 'Cy family' }).click();
    await page.getByRole('link', { name: 'Print view' }).click();
    await page.getByRole('button', { name: 'Record the handout as made' }).click();
    await page.getByText('Recorded as the handout of revision 1.').waitFor();
    await page.goto(`${server.url.split('#')[0]}#/overview`);
    await row('Cy family').getByText(/^Up to date: handout of /).waitFor();
    watch.assertClean();
  });
});

test('importing a plan the workspace already has asks first', async () => {
  await h.withServerAndPage(browser, async ({ server, page, watch }) => {
    const dir = h.tempDir('zor-same-');
    try {
      const toml = await server.api('GET', '/api/families/1/export/plan.toml');
      const file = path.join(dir, 'again.toml');
      fs.writeFileSync(file, toml.body);
      watch.allow(409, '/api/import');  // the question's answer, on purpose
      await w.openWorkbench(page, server);
      await page.getByLabel('Plan files').setInputFiles(file);
      await page.getByRole('button', { name: 'Import', exact: true }).click();
      const dialog = page.getByRole('dialog', { name: 'The same plan is in the workspace' });
      await dialog.waitFor();
      assert.match(await dialog.textContent(), /the same as that of Sample family \(family 1\)/);
      await dialog.getByRole('button', { name: 'Do not import' }).click();
      await page.getByText('Not imported: the plan is that of Sample family.').waitFor();
      assert.equal((await server.api('GET', '/api/families')).body.families.length, 1);

      await page.getByRole('button', { name: 'Import', exact: true }).click();
      await dialog.getByRole('button', { name: 'Import as a new family' }).click();
      await page.getByRole('heading', { level: 1, name: 'again' }).waitFor();
      assert.equal((await server.api('GET', '/api/families')).body.families.length, 2);
      watch.assertClean();
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });
});
