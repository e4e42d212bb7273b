// The workspace's families on the page: the list (searched by name, the
// last changed first), imports of record files and of a TOML plan as
// uploads, renaming, deleting after a question, the revisions with a view of
// an earlier one and its restore; and the page without the server's token.

'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const h = require('./support/harness.js');
const w = require('./support/workbench.js');

let browser;
before(async () => { browser = await h.launchBrowser(); });
after(async () => { await browser.close(); });

async function listedNames(page) {
  return page.locator('.family-list li > a').allTextContents();
}

async function waitForList(page, names) {
  await page.waitForFunction((expected) => {
    const shown = [...document.querySelectorAll('.family-list li > a')].map((a) => a.textContent);
    return JSON.stringify(shown) === JSON.stringify(expected);
  }, names, { timeout: 5000 }).catch(async () => {
    assert.deepEqual(await listedNames(page), names);
  });
}

test('the list is searched by name, the family changed last first; a rename moves a family up', async () => {
  await h.withServerAndPage(browser, async ({ server, page, watch }) => {
    for (const name of ['Marlowe family', 'Okafor family', 'Lindqvist household']) {
      assert.equal((await server.api('POST', '/api/families', { name })).status, 201);
    }
    await w.openWorkbench(page, server);
    await waitForList(page, ['Lindqvist household', 'Okafor family', 'Marlowe family', 'Sample family']);
    await page.getByLabel('Search by name').fill('family');
    await waitForList(page, ['Okafor family', 'Marlowe family', 'Sample family']);
    await page.getByLabel('Search by name').fill('OKA');
    await waitForList(page, ['Okafor family']);
    await page.getByLabel('Search by name').fill('Nobody');
    await page.getByText('No family has a name that holds this text.').waitFor();
    await page.getByLabel('Search by name').fill('');
    await waitForList(page, ['Lindqvist household', 'Okafor family', 'Marlowe family', 'Sample family']);

    // Renaming the oldest family (with notes) makes it the last changed.
    await page.getByRole('link', { name: 'Marlowe family' }).click();
    await page.getByRole('heading', { level: 1, name: 'Marlowe family' }).waitFor();
    await page.getByRole('link', { name: 'Name and notes' }).click();
    await page.getByLabel('Family name').fill('Marlowe-Reyes family');
    await page.getByLabel('Notes', { exact: true }).fill('Met in March; two children.');
    await page.getByRole('button', { name: 'Save the name and notes' }).click();
    await page.getByText('The name and notes are saved.').waitFor();
    await page.getByRole('heading', { level: 1, name: 'Marlowe-Reyes family' }).waitFor();
    await page.getByRole('link', { name: 'All families' }).click();
    await waitForList(page, ['Marlowe-Reyes family', 'Lindqvist household', 'Okafor family', 'Sample family']);
    await page.getByText('Met in March; two children.').waitFor();
    watch.assertClean();
  });
});

test('a family is imported from the three record files and from a TOML plan, as uploads', async () => {
  const server = await h.startServer();
  const { page, watch } = await h.openPage(browser);
  const dir = h.tempDir('zor-import-');
  try {
    const plan = {
      family: { inflation_rate: 4.5 },
      children: [{ name: 'Tove', school_start_year: 2031, cost_groups: [{ present_cost: 18000, years: 4 }] }],
    };
    fs.writeFileSync(path.join(dir, 'plan.json'), JSON.stringify(plan));
    execFileSync(h.programs.zorplan, ['write', path.join(dir, 'plan.json'), '-C', dir, '--date', server.date],
      { stdio: 'ignore' });
    const harbor = path.join(dir, 'harbor.toml');
    execFileSync(h.programs.zorplan, ['new', harbor, '--date', server.date], { stdio: 'ignore' });

    await w.openWorkbench(page, server);
    await page.getByLabel('Plan files').setInputFiles(['zor.mst', 'children.zor', 'funding.zor'].map((f) => path.join(dir, f)));
    await page.getByLabel('Name of the imported family (optional)').fill('Lund family');
    await page.getByRole('button', { name: 'Import', exact: true }).click();
    await page.getByRole('heading', { level: 1, name: 'Lund family' }).waitFor();
    const tove = w.child(page, 1);
    assert.equal(await tove.getByLabel('Name').inputValue(), 'Tove');
    assert.equal(await tove.getByLabel('School start year').inputValue(), '2031');
    assert.equal(await w.costGroup(tove, 1).getByLabel('Cost of a school year today ($)').inputValue(), '18000');
    assert.equal(await w.child(page, 2).count(), 0);

    await page.getByRole('link', { name: 'All families' }).click();
    await page.getByLabel('Plan files').setInputFiles(harbor);
    // The sample plan is the sample family's too: the page asks first.
    watch.allow(409, '/api/import');
    await page.getByRole('button', { name: 'Import', exact: true }).click();
    await page.getByRole('dialog', { name: 'The same plan is in the workspace' })
      .getByRole('button', { name: 'Import as a new family' }).click();
    await page.getByRole('heading', { level: 1, name: 'harbor' }).waitFor();
    assert.equal(await w.child(page, 1).getByLabel('Name').inputValue(), 'Nell');
    assert.equal(await w.child(page, 2).getByLabel('Birth date').inputValue(), '2013-05-14');

    // Files that make no plan are refused with the server's reason.
    await page.getByRole('link', { name: 'All families' }).click();
    await page.getByLabel('Plan files').setInputFiles(path.join(dir, 'plan.json'));
    watch.allow(400, '/api/import');
    await page.getByRole('button', { name: 'Import', exact: true }).click();
    await page.getByText(/^Not imported: not a file of a plan: plan\.json/).waitFor();
    const families = await server.api('GET', '/api/families');
    assert.deepEqual(families.body.families.map((f) => f.name), ['harbor', 'Lund family', 'Sample family']);
    watch.assertClean();
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
    await page.context().close();
    await server.stop();
  }
});

test('deleting a family asks first; no keeps it, yes deletes it with its revisions', async () => {
  await h.withServerAndPage(browser, async ({ server, page, watch }) => {
    const created = await server.api('POST', '/api/families', { name: 'Brandt family' });
    const id = created.body.id;
    await w.openWorkbench(page, server);
    await w.openFamily(page, server, id, 'details');
    await page.getByText('Deletes the family and its one revision from the workspace.').waitFor();

    await page.getByRole('button', { name: 'Delete this family' }).click();
    const dialog = page.getByRole('dialog', { name: 'Delete Brandt family?' });
    await dialog.waitFor();
    assert.match(await dialog.textContent(), /its plan and its one revision are deleted from the workspace\. This cannot be undone\./);
    await dialog.getByRole('button', { name: 'Keep it' }).click();
    await dialog.waitFor({ state: 'detached' });
    assert.equal((await server.api('GET', `/api/families/${id}`)).status, 200);
    // The focus is back on the button that asked.
    assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Delete this family');

    await page.getByRole('button', { name: 'Delete this family' }).click();
    await dialog.getByRole('button', { name: 'Delete the family' }).click();
    await page.getByRole('heading', { level: 1, name: 'Families' }).waitFor();
    await waitForList(page, ['Sample family']);
    assert.equal((await server.api('GET', `/api/families/${id}`)).status, 404);
    assert.equal((await server.api('GET', `/api/families/${id}/revisions`)).status, 404);
    watch.assertClean();
  });
});

test('the history lists every revision; an earlier one is viewed as it was, and restored as the newest', async () => {
  await h.withServerAndPage(browser, async ({ server, page, watch }) => {
    await w.openWorkbench(page, server);
    await w.openFamilyByName(page, 'Sample family');
    const inflation = w.familyDefaults(page).getByLabel('Yearly rise in school costs (% a year)');
    await inflation.fill('6');
    assert.match(await w.save(page), /^Saved as revision 2/);
    await inflation.fill('7');
    assert.match(await w.save(page), /^Saved as revision 3/);

    await page.getByRole('link', { name: 'History' }).click();
    const rows = page.getByRole('table').locator('tbody tr');
    await rows.first().waitFor();
    assert.deepEqual((await rows.locator('th').allTextContents()), ['3', '2', '1']);
    assert.deepEqual((await rows.locator('td:nth-of-type(2)').allTextContents()), ['saved', 'saved', 'created']);
    assert.equal(await page.getByRole('button', { name: 'Restore revision 3' }).count(), 0);

    await page.getByRole('link', { name: 'View revision 1' }).click();
    await page.getByRole('heading', { name: /^Revision 1, as saved/ }).waitFor();
    const old = w.familyDefaults(page).getByLabel('Yearly rise in school costs (% a year)');
    assert.equal(await old.inputValue(), '5');
    assert.equal(await old.getAttribute('readonly'), '');
    assert.equal(await page.getByRole('button', { name: 'Add a child' }).count(), 0);
    assert.equal(await page.getByRole('button', { name: 'Save', exact: true }).count(), 0);

    await page.getByRole('link', { name: 'Its exact report' }).click();
    await page.getByRole('heading', { name: 'The exact report, revision 1' }).waitFor();
    assert.match(await page.locator('pre.report-page').textContent(), /Inflation Rate Assumption: {3}5\.00 %/);
    await page.goBack();
    await page.getByRole('heading', { name: /^Revision 1, as saved/ }).waitFor();

    await page.getByRole('button', { name: 'Restore revision 1' }).click();
    await page.getByRole('region', { name: "The family's defaults" }).waitFor();
    await page.waitForFunction(() => /^Revision 4/.test(document.querySelector('.revision-text')?.textContent || ''),
      null, { polling: 50 });
    assert.equal(await w.familyDefaults(page).getByLabel('Yearly rise in school costs (% a year)').inputValue(), '5');
    const revisions = await server.api('GET', '/api/families/1/revisions');
    assert.deepEqual(revisions.body.revisions.map((r) => [r.number, r.note]),
      [[4, 'restored from revision 1'], [3, 'saved'], [2, 'saved'], [1, 'created']]);
    watch.assertClean();
  });
});

test('without the token, or with another start\'s token, the page says how to open it; the token leaves the address', async () => {
  await h.withServerAndPage(browser, async ({ server, page, watch }) => {
    await page.goto(`${server.origin}/`);
    await page.getByRole('heading', { level: 1, name: 'Open the address that zorweb printed' }).waitFor();
    assert.match(await page.getByRole('alert').textContent(), /This page needs the key that zorweb printed when it started/);
    assert.match(await page.getByRole('alert').textContent(), new RegExp(`Open ${server.origin}/#token=`));

    watch.allow(401, '/api/');
    await page.goto(`${server.origin}/#token=0123456789abcdef0123456789abcdef`);
    await page.getByRole('heading', { level: 1, name: 'Open the address that zorweb printed' }).waitFor();
    assert.match(await page.getByRole('alert').textContent(), /zorweb did not take the key in this address/);
    assert.equal(await page.evaluate(() => sessionStorage.getItem('zorweb-token')), null);

    await page.goto(server.url);
    await page.getByRole('heading', { level: 1, name: 'Families' }).waitFor();
    assert.equal(new URL(page.url()).hash, '#/');
    assert.ok(!page.url().includes(server.token));
    watch.assertClean();
  });
});
