// Steps on the workbench page, the way a person takes them: by the labels
// of the fields and the names of the buttons, links and sections.

'use strict';

const assert = require('node:assert/strict');

// Opens the address zorweb printed and waits for the families.
async function openWorkbench(page, server) {
  await page.goto(server.url);
  await page.getByRole('heading', { level: 1, name: 'Families' }).waitFor();
}

async function openFamily(page, server, id, tab = '') {
  await page.goto(`${server.origin}/#/families/${id}${tab ? `/${tab}` : ''}`);
  await page.locator('main h1').waitFor();
}

// Opens the plan of the family named `name` from the families' list.
async function openFamilyByName(page, name) {
  await page.getByRole('link', { name, exact: true }).click();
  await page.getByRole('heading', { level: 1, name }).waitFor();
  await page.getByRole('region', { name: "The family's defaults" }).waitFor();
}

function familyDefaults(page) {
  return page.getByRole('region', { name: "The family's defaults" });
}

// The section of child n (counted from 1).
function child(page, n) {
  return page.getByRole('region', { name: new RegExp(`^Child ${n}(:|$)`) });
}

function costGroup(scope, n) {
  return scope.getByRole('group', { name: `Cost group ${n}`, exact: true });
}

// The messages shown for a field: the texts its input is described by.
async function messagesOf(input) {
  return input.evaluate((element) => {
    const box = element.closest('.field');
    return [...box.querySelectorAll('.messages li')].map((li) => li.textContent);
  });
}

// Waits until the field shows a message holding `text` (the checks come
// back from the server a moment after the typing stops).
async function waitForMessage(input, text) {
  const deadline = Date.now() + 8000;
  for (;;) {
    const messages = await messagesOf(input);
    if (messages.some((m) => m.includes(text))) return messages;
    if (Date.now() > deadline) assert.fail(`no message "${text}" at the field; it shows ${JSON.stringify(messages)}`);
    await input.page().waitForTimeout(50);
  }
}

async function waitForNoMessages(input) {
  const deadline = Date.now() + 8000;
  for (;;) {
    const messages = await messagesOf(input);
    if (messages.length === 0) return;
    if (Date.now() > deadline) assert.fail(`the field still shows ${JSON.stringify(messages)}`);
    await input.page().waitForTimeout(50);
  }
}

// Waits until the plan view's answer is complete: the figures, the risk and
// the yearly charts are each the answer to the newest request.
async function answered(page) {
  await page.waitForFunction(() => {
    const panel = document.querySelector('.answer');
    if (!panel) return false;
    const d = panel.dataset;
    return d.summary && d.summary === d.asked && d.risk && d.risk === d.riskAsked && d.years
      && d.years === d.yearsAsked && panel.querySelector('.answer-status').textContent.startsWith('Figures of the plan');
  }, null, { polling: 50 });
}

// Waits for the answer of the plan as it stands on the page: a newer one
// than `after` is shown, and it is the answer to the newest request.
async function settled(page, after = 0) {
  await page.waitForFunction((last) => {
    const panel = document.querySelector('.answer');
    const status = panel && panel.querySelector('.answer-status').textContent;
    const shown = Number(panel && panel.dataset.summary);
    return shown > last && shown === Number(panel.dataset.asked) && status.startsWith('Figures of the plan as it stands');
  }, after, { polling: 50 });
  return page.evaluate(() => Number(document.querySelector('.answer').dataset.summary));
}

async function save(page) {
  await page.getByRole('button', { name: 'Save', exact: true }).click();
  const status = page.locator('.save-status');
  await page.waitForFunction(() => {
    const text = document.querySelector('.save-status').textContent;
    return text !== '' && !text.startsWith('Saving') && !text.startsWith('Changes');
  }, null, { polling: 50 });
  return status.textContent();
}

module.exports = {
  openWorkbench, openFamily, openFamilyByName, familyDefaults, child, costGroup, messagesOf, waitForMessage,
  waitForNoMessages, save, answered, settled,
};
