// The page on a firm's server (a PostgreSQL workspace with accounts, made
// with `zorweb account add`): it asks to sign in, refuses a wrong password,
// shows the families the planner sees and, in the History tab, who did
// what; signing out ends the session, so the page asks again after a
// reload.

'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const h = require('./support/harness.js');

const database = process.env.ZORTEST_DATABASE;
const PASSWORD = 'correct horse battery';

let browser;
before(async () => { if (database) browser = await h.launchBrowser(); });
after(async () => { if (browser) await browser.close(); });

function addAccount(name, role) {
  const made = spawnSync(process.env.ZORWEB, ['account', 'add', name, '--role', role, '--workspace', database],
    { input: `${PASSWORD}\n`, encoding: 'utf8' });
  assert.equal(made.status, 0, made.stderr);
}

// A family made by `name` through the API, as another tab of theirs would.
async function familyMadeBy(server, name, familyName) {
  const signIn = await fetch(`${server.origin}/api/sign-in`, {
    method: 'POST', headers: { Origin: server.origin, 'Content-Type': 'application/json' },
    body: JSON.stringify({ name, password: PASSWORD }),
  });
  assert.equal(signIn.status, 200);
  const cookie = signIn.headers.get('set-cookie').split(';')[0];
  const { request_token: requestToken } = await signIn.json();
  const made = await fetch(`${server.origin}/api/families`, {
    method: 'POST',
    headers: { Origin: server.origin, 'Content-Type': 'application/json', Cookie: cookie, 'X-Zorweb-Request-Token': requestToken },
    body: JSON.stringify({ name: familyName }),
  });
  assert.equal(made.status, 201);
  return (await made.json()).id;
}

test('a planner signs in, sees their own families and the trail, and signs out', { skip: !database && 'no database' }, async () => {
  addAccount('pia', 'planner');
  addAccount('paul', 'planner');
  const server = await h.startServer({ workspace: database });
  const { context, page, watch } = await h.openPage(browser);
  try {
    const own = await familyMadeBy(server, 'pia', 'Ashdown household');
    await familyMadeBy(server, 'paul', 'Pemberton household');
    // The first look for a session, and the wrong password, are refused on purpose.
    watch.allow(401, '/api/session');
    watch.allow(401, '/api/sign-in');

    await page.goto(`${server.origin}/`);
    await page.getByRole('heading', { name: 'Sign in' }).waitFor();
    await page.getByLabel('Name').fill('pia');
    await page.getByLabel('Password').fill('not the password');
    await page.getByRole('button', { name: 'Sign in' }).click();
    await page.getByText('Not signed in: the name or the password is not right').waitFor();

    await page.getByLabel('Password').fill(PASSWORD);
    await page.getByRole('button', { name: 'Sign in' }).click();
    await page.locator('.family-list li > a').first().waitFor();
    assert.deepEqual(await page.locator('.family-list li > a').allTextContents(), ['Ashdown household']);
    assert.match(await page.locator('.signed-in').textContent(), /pia \(planner\)/);

    await page.goto(`${server.origin}/#/families/${own}/history`);
    await page.getByRole('heading', { name: 'Who did what' }).waitFor();
    const rows = await page.locator('table.audit tbody tr').allTextContents();
    assert.equal(rows.length, 1);
    assert.match(rows[0], /piacreated/);

    await page.getByRole('button', { name: 'Sign out' }).click();
    await page.getByRole('heading', { name: 'Sign in' }).waitFor();
    await page.reload();
    await page.getByRole('heading', { name: 'Sign in' }).waitFor();
    watch.assertClean();
  } finally {
    await context.close();
    await server.stop();
  }
});
