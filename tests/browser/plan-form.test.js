// The plan as a form: a family of two children typed in and saved, found
// again after a reload; the planning layer's warnings and errors at their
// fields as the planner types; an error keeps the plan from being saved.

'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const h = require('./support/harness.js');
const w = require('./support/workbench.js');

let browser;
before(async () => { browser = await h.launchBrowser(); });
after(async () => { await browser.close(); });

// The plan the first test types, as the API must store it.
const TYPED_PLAN = {
  family: { inflation_rate: 5, student_growth_rate: 6 },
  children: [
    {
      name: 'Ada',
      cost_groups: [{ present_cost: 24000, gifts_grants: 1000, student_earnings: 1500, years: 4 }],
      school_start_year: 2030,
      student_starting_balance: 3000,
      trust_assets: 5000,
      trust_yield: 3,
      annual_deposits: [6000, 6000, 6000, 6000, 6000, 6000, 6000, 6000],
      first_withdrawal_account: 'N',
    },
    {
      name: 'Ben',
      cost_groups: [{ present_cost: 22000, years: 4 }, { present_cost: 25000, years: 1 }],
      age: 9,
      inflation_rate: 6,
      annual_deposits: [3000, 3500, 4000],
      rollover_choice: 'B',
    },
  ],
};

test('a family of two children typed into the form is saved, and a reload shows all of it', async () => {
  await h.withServerAndPage(browser, async ({ server, page, watch }) => {
    await w.openWorkbench(page, server);
    await page.getByLabel('Name of the new family').fill('Quill family');
    await page.getByRole('button', { name: 'Create the family' }).click();
    await page.getByRole('heading', { level: 1, name: 'Quill family' }).waitFor();
    const id = Number(/#\/families\/(\d+)/.exec(page.url())[1]);

    const family = w.familyDefaults(page);
    await family.getByLabel('Yearly rise in school costs (% a year)').fill('5');
    await family.getByLabel('Growth of the student account (% a year)').fill('6');

    await page.getByRole('button', { name: 'Add a child' }).click();
    const ada = w.child(page, 1);
    await ada.getByLabel('Name').fill('Ada');
    await ada.getByLabel('School start year').fill('2030');
    const adaGroup = w.costGroup(ada, 1);
    await adaGroup.getByLabel('Cost of a school year today ($)').fill('24,000');
    await adaGroup.getByLabel('Gifts and grants a year ($)').fill('1000');
    await adaGroup.getByLabel("The student's earnings a year ($)").fill('1500');
    await adaGroup.getByLabel('School years').fill('4');
    await ada.getByLabel('Student account balance today ($)').fill('3000');
    await ada.getByLabel('Trust assets ($)').fill('5000');
    await ada.getByLabel('Trust yield (% a year)').fill('3');
    await ada.getByLabel('Amount a year ($)').fill('6000');
    await ada.getByLabel('from the year').fill('2026');
    await ada.getByLabel('to the year').fill('2033');
    await ada.getByRole('button', { name: 'Fill these years' }).click();
    assert.equal(await ada.getByLabel('Deposit in 2033').inputValue(), '6000');
    await ada.getByLabel('Pay school costs from the student account first').check();

    await page.getByRole('button', { name: 'Add a child' }).click();
    const ben = w.child(page, 2);
    await ben.getByLabel('Name').fill('Ben');
    await ben.getByRole('button', { name: "The child's age today" }).click();
    await ben.getByLabel("The child's age today").fill('9');
    await ben.getByLabel('Yearly rise in school costs for this child (% a year)').fill('6');
    await w.costGroup(ben, 1).getByLabel('Cost of a school year today ($)').fill('22000');
    await w.costGroup(ben, 1).getByLabel('School years').fill('4');
    await ben.getByRole('button', { name: 'Add a cost group' }).click();
    await w.costGroup(ben, 2).getByLabel('Cost of a school year today ($)').fill('25000');
    await w.costGroup(ben, 2).getByLabel('School years').fill('1');
    for (const amount of ['3000', '3500', '4000']) {
      await ben.getByRole('button', { name: 'Add a year' }).click();
      await page.keyboard.type(amount);  // the new year's field has the focus
    }
    await ben.getByLabel("Receive what is left in the previous child's accounts").check();

    assert.match(await w.save(page), /^Saved as revision 2/);
    const stored = await server.api('GET', `/api/families/${id}/plan`);
    assert.equal(stored.body.revision, 2);
    assert.deepEqual(stored.body.plan, TYPED_PLAN);

    await page.reload();
    await page.getByRole('heading', { level: 1, name: 'Quill family' }).waitFor();
    const again = w.familyDefaults(page);
    assert.equal(await again.getByLabel('Yearly rise in school costs (% a year)').inputValue(), '5');
    assert.equal(await again.getByLabel('Growth of the student account (% a year)').inputValue(), '6');
    const ada2 = w.child(page, 1);
    assert.equal(await ada2.getByLabel('Name').inputValue(), 'Ada');
    assert.equal(await ada2.getByLabel('School start year').inputValue(), '2030');
    assert.equal(await w.costGroup(ada2, 1).getByLabel('Cost of a school year today ($)').inputValue(), '24000');
    assert.equal(await ada2.getByLabel('Trust yield (% a year)').inputValue(), '3');
    for (let year = 2026; year <= 2033; year += 1) {
      assert.equal(await ada2.getByLabel(`Deposit in ${year}`).inputValue(), '6000');
    }
    assert.equal(await ada2.getByLabel('Deposit in 2034').count(), 0);
    assert.equal(await ada2.getByLabel('Pay school costs from the student account first').isChecked(), true);
    const ben2 = w.child(page, 2);
    assert.equal(await ben2.getByLabel('Name').inputValue(), 'Ben');
    assert.equal(await ben2.getByRole('button', { name: "The child's age today" }).getAttribute('aria-pressed'), 'true');
    assert.equal(await ben2.getByLabel("The child's age today").inputValue(), '9');
    assert.equal(await w.costGroup(ben2, 2).getByLabel('Cost of a school year today ($)').inputValue(), '25000');
    assert.equal(await ben2.getByLabel('Deposit in 2028').inputValue(), '4000');
    assert.equal(await ben2.getByLabel("Receive what is left in the previous child's accounts").isChecked(), true);
    assert.equal(await ben2.getByLabel('Pay the yearly deposits into the student account').isChecked(), false);
    assert.match(await page.locator('.revision-text').textContent(), /^Revision 2/);
    watch.assertClean();
  });
});

test('warnings and errors stand next to their field as the planner types, and an error keeps the plan from being saved', async () => {
  await h.withServerAndPage(browser, async ({ server, page, watch }) => {
    await w.openWorkbench(page, server);
    await w.openFamilyByName(page, 'Sample family');

    // A rate written as a fraction: the planning layer's warning at the field.
    const inflation = w.familyDefaults(page).getByLabel('Yearly rise in school costs (% a year)');
    await inflation.fill('0.05');
    await w.waitForMessage(inflation, 'inflation_rate: 0.05 is read as 0.05 %; for 5 % write 5');
    assert.equal(await inflation.getAttribute('aria-invalid'), null);

    // Text where a number belongs: the plan reader's refusal, at its field.
    const trust = w.child(page, 2).getByLabel('Trust assets ($)');
    await trust.fill('lots');
    await w.waitForMessage(trust, 'expected an amount such as 25850');
    assert.equal(await trust.getAttribute('aria-invalid'), 'true');
    await trust.fill('10000');
    await w.waitForNoMessages(trust);

    // A screen colour out of range, in the advanced fold: an error.
    await page.getByText('Advanced: printer and screen settings').click();
    const border = page.getByLabel('Screen border colour (0 to 15)');
    await border.fill('16');
    await w.waitForMessage(border, 'border_colour: 16 is outside 0 to 15');
    assert.equal(await border.getAttribute('aria-invalid'), 'true');
    assert.match(await page.locator('.check-summary').textContent(), /1 error, 1 warning: a plan with errors cannot be saved/);

    const refused = await w.save(page);
    assert.match(refused, /^Not saved: the plan has 1 error\. Each is shown next to its field/);
    const unchanged = await server.api('GET', '/api/families/1/plan');
    assert.equal(unchanged.body.revision, 1);
    assert.equal(unchanged.body.plan.family.inflation_rate, 5);
    // The edits are still on the page.
    assert.equal(await inflation.inputValue(), '0.05');
    assert.equal(await border.inputValue(), '16');

    await border.fill('0');
    await w.waitForNoMessages(border);
    assert.match(await w.save(page), /^Saved as revision 2, with 1 warning\./);
    const saved = await server.api('GET', '/api/families/1/plan');
    assert.equal(saved.body.revision, 2);
    assert.equal(saved.body.plan.family.inflation_rate, 0.05);
    assert.equal(saved.body.plan.settings.border_colour, 0);
    // The warning stays beside its field after the save.
    await w.waitForMessage(inflation, 'is read as 0.05 %');
    watch.assertClean();
  });
});

test('numbers typed as people type them are taken, and an unclear amount is said at its field', async () => {
  await h.withServerAndPage(browser, async ({ server, page, watch }) => {
    await w.openWorkbench(page, server);
    await w.openFamilyByName(page, 'Sample family');

    const inflation = w.familyDefaults(page).getByLabel('Yearly rise in school costs (% a year)');
    await inflation.fill('5 %');
    const cost = w.costGroup(w.child(page, 1), 1).getByLabel('Cost of a school year today ($)');
    await cost.fill('$25,850');
    await w.waitForNoMessages(inflation);
    await w.waitForNoMessages(cost);

    // A point before three digits: dollars and cents, or thousands? Asked.
    await cost.fill('25.850');
    await w.waitForMessage(cost, '"25.850" is unclear: 25 dollars and 85 cents, or 25,850 dollars? For 25,850 write 25850');
    assert.equal(await cost.getAttribute('aria-invalid'), 'true');
    await cost.fill('25 850');
    await w.waitForNoMessages(cost);

    // A cost below 0 is refused.
    await cost.fill('-5');
    await w.waitForMessage(cost, 'a cost cannot be below 0, found -5');
    watch.assertClean();
  });
});
