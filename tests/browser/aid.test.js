// The Aid section and the college search, driven as a person would: the
// family's finances typed into the form give each school year's SAI, Pell
// Grant and need, equal to zorplan summary's reading after the expected
// grants of the same plan; the college search is a combobox worked with the
// keyboard alone (Down, Up, Enter, Escape) whose choice fills the child's
// costs; the owner scenario follows the account's owner; the handout holds
// both; axe-core finds nothing on the page with the list open.

'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const h = require('./support/harness.js');
const w = require('./support/workbench.js');

const { accessibilityProblems } = require('./support/axe.js');

let browser;
before(async () => { browser = await h.launchBrowser(); });
after(async () => { await browser.close(); });

// Waits until the Aid section shows the answer to its newest request.
async function aidAnswered(page, after = 0) {
  await page.waitForFunction((last) => {
    const panel = document.querySelector('section.aid');
    const answered = Number(panel && panel.dataset.answered);
    return answered > last && answered === Number(panel.dataset.asked);
  }, after, { polling: 50 });
  return page.evaluate(() => Number(document.querySelector('section.aid').dataset.answered));
}

// The plan on the page, as the editor holds it.
async function planOnPage(server, page) {
  await w.save(page);
  return (await server.api('GET', '/api/families/1/plan')).body.plan;
}

test('the finances give each school year\'s SAI, Pell Grant and need, as zorplan gives them', async () => {
  await h.withServerAndPage(browser, async ({ server, page, watch }) => {
    await w.openWorkbench(page, server);
    await w.openFamily(page, server, 1);
    const finances = page.getByRole('region', { name: "The family's finances" });
    const aid = page.getByRole('region', { name: 'Aid (an estimate)' });
    await aid.getByText(/^Give the family.s finances/).waitFor();
    let seen = await aidAnswered(page);
    // Two parents of modest income; the first child has 12,500 in the
    // student account, which counts at 20 % in the student's name.
    await finances.getByLabel("A parent's earnings from work ($ a year)").fill('41000');
    await finances.getByLabel("The other parent's earnings ($ a year)").fill('18000');
    await finances.getByLabel("The parents' adjusted gross income ($)").fill('59,000');
    await finances.getByLabel("The parents' federal income tax paid ($)").fill('2300');
    await w.child(page, 1).getByLabel('Student account balance today ($)').fill('12500');
    seen = await aidAnswered(page, seen);
    await aid.getByRole('table').first().waitFor();
    const plan = await planOnPage(server, page);
    assert.equal(plan.family.finances.adjusted_gross_income, 59000);
    const reading = JSON.parse(h.zorplan('summary', plan, ['--format', 'json'])).after_expected_grants;
    assert.ok(reading.children.length >= 1);
    for (const child of reading.children) {
      const name = plan.children[child.child - 1].name;
      const table = aid.getByRole('table', { name: `${name}: each school year\u2019s Student Aid Index, Pell Grant and need` });
      const rows = await table.locator('tbody tr').evaluateAll((trs) => trs.map((tr) => [...tr.children].map((c) => c.textContent)));
      // The page shows the answer's own texts of the figures.
      assert.deepEqual(rows, child.years.map((y) => [String(y.year), String(y.tax_year), y.display.cost, y.display.sai,
        y.display.pell, y.display.need]), name);
    }
    // Some year brings a Pell Grant at this income.
    assert.ok(reading.children.some((c) => c.total_pell > 0));
    await aid.getByText(/^An estimate, not an award/).waitFor();

    // The owner scenario: the first child's account held by the parents.
    const first = w.child(page, 1);
    const other = aid.locator('[data-figure="owner-scenario"]').first();
    const before = await other.textContent();
    await first.getByRole('button', { name: 'By the parents (education savings)' }).click();
    seen = await aidAnswered(page, seen);
    assert.equal(await first.getByRole('button', { name: 'By the parents (education savings)' }).getAttribute('aria-pressed'), 'true');
    const heldPlan = await planOnPage(server, page);
    assert.equal(heldPlan.children[0].student_account_owner, 'parent');
    assert.match(await aid.getByRole('heading', { name: /^.*: the student account held by the parents/ }).first().textContent(), /held by the parents/);
    assert.notEqual(await other.textContent(), before);
    // Held by the parents the account costs less aid: the scenario the
    // other way (in the student's name) brings less Pell Grant.
    assert.match(await other.textContent(), /^Pell Grants [\d,]+ in all \(-[\d,]+\)/);
    assert.deepEqual(await accessibilityProblems(page), []);
    watch.assertClean();
  });
});

test('the college search is a combobox worked with the keyboard, and the college chosen fills the costs', async () => {
  await h.withServerAndPage(browser, async ({ server, page, watch }) => {
    await w.openWorkbench(page, server);
    await w.openFamily(page, server, 1);
    const first = w.child(page, 1);
    const box = first.getByRole('combobox', { name: 'College to attend' });
    await box.click();
    await page.keyboard.type('springfield, ma');
    const list = first.getByRole('listbox', { name: 'Colleges found' });
    await list.waitFor();
    assert.equal(await box.getAttribute('aria-expanded'), 'true');
    // Five of the file's colleges in Massachusetts hold "springfield", in
    // the file's order.
    const options = list.getByRole('option');
    assert.equal(await options.count(), 5);
    await first.getByText('5 colleges found.').waitFor();
    assert.deepEqual(await options.evaluateAll((o) => o.map((e) => e.textContent)), [
      'American International College Springfield, MA',
      'Springfield College Springfield, MA',
      'Springfield Technical Community College Springfield, MA',
      'Western New England University Springfield, MA',
      'Springfield College-Regional Online and Continuing Education Springfield, MA',
    ]);
    assert.deepEqual(await accessibilityProblems(page), [], 'with the list open');
    // Down moves to the first, Down again to the second, Up back.
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowUp');
    const active = await box.getAttribute('aria-activedescendant');
    assert.equal(await page.locator(`#${active}`).textContent(), 'Springfield College Springfield, MA');
    assert.equal(await page.locator(`#${active}`).getAttribute('aria-selected'), 'true');
    // The focus never left the box.
    assert.equal(await box.evaluate((e) => e === document.activeElement), true);
    // Escape closes the list, Alt+Down opens it again, Enter chooses.
    await page.keyboard.press('Escape');
    assert.equal(await box.getAttribute('aria-expanded'), 'false');
    assert.equal(await list.isHidden(), true);
    await page.keyboard.press('Alt+ArrowDown');
    assert.equal(await box.getAttribute('aria-expanded'), 'true');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Enter');

    // The costs of Springfield College (2021-22) grown to the date, for
    // in-state tuition and on-campus room and board, as the server works
    // them out.
    const college = (await server.api('GET', '/api/colleges?text=springfield%20college%2C%20ma')).body.colleges
      .find((c) => c.name === 'Springfield College');
    const choice = (await server.api('GET', `/api/colleges?id=${college.unit_id}`)).body.colleges[0].choices
      .find((c) => c.college_residency === 'in_state' && c.college_housing === 'on_campus');
    const group = w.child(page, 1).getByLabel('Cost of a school year today ($)');
    await page.waitForFunction((cost) => [...document.querySelectorAll('section.child')][0]
      .querySelector('[data-path="children[1].cost_groups[1].present_cost"] input').value === String(cost),
    choice.present_cost, { polling: 50 });
    assert.equal(await group.inputValue(), String(choice.present_cost));
    const again = w.child(page, 1);
    // The form is drawn again with the costs; the box names the college
    // once the college's answer is in.
    await page.waitForFunction((name) => [...document.querySelectorAll('section.child')][0]
      .querySelector('[role="combobox"]').value === name, 'Springfield College (Springfield, MA)', { polling: 50 });
    assert.equal(await again.getByRole('combobox', { name: 'College to attend' }).inputValue(),
      'Springfield College (Springfield, MA)');
    await again.getByText(/grown 3.7 % a year, the rise of private-nonprofit-four-year schools/).waitFor();
    assert.equal(await again.getByRole('combobox', { name: 'College to attend' }).evaluate((e) => e === document.activeElement), true);
    const plan = await planOnPage(server, page);
    assert.equal(plan.children[0].college, college.unit_id);
    assert.equal(plan.children[0].cost_groups[0].present_cost, choice.present_cost);
    // The server's check of the plan agrees: no error, the same costs.
    const checks = (await server.api('GET', '/api/families/1/check')).body;
    assert.deepEqual(checks.errors, []);

    // Out-of-state: a private college's tuition is the same, its costs too.
    await again.getByRole('button', { name: 'Out-of-state' }).click();
    await w.child(page, 1).getByRole('button', { name: 'Out-of-state', pressed: true }).waitFor();
    // Escape twice empties the box.
    const box2 = w.child(page, 1).getByRole('combobox', { name: 'College to attend' });
    await box2.focus();
    await page.keyboard.press('Escape');
    assert.equal(await box2.inputValue(), '');
    watch.assertClean();
  });
});

test('the handout holds the aid and the named college', async () => {
  await h.withServerAndPage(browser, async ({ server, page, watch }) => {
    const stored = (await server.api('GET', '/api/families/1/plan')).body;
    const plan = structuredClone(stored.plan);
    plan.family.finances = { parent_earnings: 36000, adjusted_gross_income: 36000, income_tax: 900 };
    plan.children[0].college = '170976';
    const saved = await server.api('PUT', '/api/families/1/plan', { base_revision: stored.revision, plan });
    assert.equal(saved.status, 200, JSON.stringify(saved.body));
    await w.openWorkbench(page, server);
    await w.openFamily(page, server, 1, 'print');
    const handout = page.getByRole('article', { name: 'Handout' });
    await handout.getByRole('heading', { name: 'After expected grants (an estimate)' }).waitFor();
    await handout.getByText(/^An estimate, not an award/).waitFor();
    await handout.getByRole('heading', { name: 'Named colleges' }).waitFor();
    await handout.getByText(/University of Michigan-Ann Arbor \(Ann Arbor, MI\)/).waitFor();
    await handout.getByText(/grown to the academic year in progress by the yearly rise of its school type/).waitFor();
    // The net price of the college beside the plan's estimate.
    await handout.getByText(/University of Michigan-Ann Arbor\u2019s own published average net price for incomes 30,001-48,000/).waitFor();
    assert.deepEqual(await accessibilityProblems(page), []);
    watch.assertClean();
  });
});
