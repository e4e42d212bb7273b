// The exact report on the page: every page's text equals zorrep's on the
// plan's files (written by zorplan write); the PDF and the printer file as
// downloads; the print view printed by Chromium to PDF, read back with
// pdftotext.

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

// A second plan unlike the sample: a child given by age, school years paid
// whole, deposits to the student account, a shortfall.
const OTHER_PLAN = {
  family: { inflation_rate: 4, student_growth_rate: 5.5, fall_spring: 'N' },
  children: [
    {
      name: 'Ines', age: 12, student_starting_balance: 2500, deposits_to_student: 'Y',
      cost_groups: [{ present_cost: 30000, gifts_grants: 2000, student_earnings: 1000, years: 4 }],
      annual_deposits: [5000, 5000, 5000, 5000, 5000, 5000, 5000],
    },
  ],
};

// zorrep's printer bytes on the plan: its files written by zorplan write,
// the report run on them as of the server's date.
function zorrepBytes(plan, date) {
  const dir = h.tempDir('zor-report-');
  try {
    fs.writeFileSync(path.join(dir, 'plan.json'), JSON.stringify(plan));
    execFileSync(h.programs.zorplan, ['write', path.join(dir, 'plan.json'), '-C', dir, '--date', date],
      { stdio: ['ignore', 'ignore', 'ignore'] });
    return execFileSync(h.programs.zorrep, ['-C', dir, '--no-main-program', '--date', date, '--printer', '-'],
      { stdio: ['ignore', 'pipe', 'ignore'] });
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// The printer's pages as text: split at form feeds, lines at CR LF, trailing
// blanks dropped; a control byte shows nothing (the closing string's DC2).
// These reports print plain text: no strike-over, no character above 127.
function pagesOf(bytes) {
  const text = bytes.toString('latin1').replace(/[\x00-\x08\x0b\x0e-\x1f\x7f]/g, '');
  assert.doesNotMatch(text.replace(/\r\n/g, ''), /[\r\x80-\xff]/, 'a plain-text report');
  const pages = text.split('\f');
  if (pages[pages.length - 1].replace(/\s/g, '') === '') pages.pop();
  return pages.map((page) => page.split('\r\n').map((line) => line.trimEnd()).join('\n'));
}

async function shownPage(page) {
  return page.locator('pre.report-page').textContent();
}

for (const [label, familyId, plan] of [['the sample family', 1, null], ['a child given by age', 2, OTHER_PLAN]]) {
  test(`the exact report's pages equal zorrep's, page by page, for ${label}; the PDF and the printer file download`, async () => {
    await h.withServerAndPage(browser, async ({ server, page, watch }) => {
      if (plan) {
        const created = await server.api('POST', '/api/families', { name: 'Ortega family', plan });
        assert.equal(created.status, 201);
      }
      const stored = (await server.api('GET', `/api/families/${familyId}/plan`)).body.plan;
      const expected = zorrepBytes(stored, server.date);
      const expectedPages = pagesOf(expected);
      assert.ok(expectedPages.length >= 3);

      await w.openWorkbench(page, server);
      await w.openFamily(page, server, familyId, 'report');
      await page.getByRole('heading', { name: 'The exact report, revision 1' }).waitFor();
      assert.equal(await page.locator('.page-position').textContent(), `Page 1 of ${expectedPages.length}`);
      assert.equal(await shownPage(page), expectedPages[0]);
      for (let n = 2; n <= expectedPages.length; n += 1) {
        await page.getByRole('button', { name: 'Next page' }).click();
        assert.equal(await page.getByRole('region', { name: /The exact report/ }).locator('pre').getAttribute('aria-label'),
          `Report page ${n} of ${expectedPages.length}`);
        assert.equal(await shownPage(page), expectedPages[n - 1], `page ${n}`);
      }
      await page.getByRole('button', { name: 'Page 1', exact: true }).click();
      assert.equal(await shownPage(page), expectedPages[0]);

      const dir = h.tempDir('zor-downloads-');
      try {
        const [pdf] = await Promise.all([page.waitForEvent('download'),
          page.getByRole('button', { name: 'The report as PDF (Letter)' }).click()]);
        assert.match(pdf.suggestedFilename(), /-report\.pdf$/);
        const pdfFile = path.join(dir, 'report.pdf');
        await pdf.saveAs(pdfFile);
        assert.equal(h.pdfPages(pdfFile), expectedPages.length);
        const firstSheet = h.pdfText(pdfFile, ['-layout', '-f', '1', '-l', '1']);
        for (const words of expectedPages[0].split('\n').find((line) => line.trim() !== '').trim().split(/\s{2,}/)) {
          assert.ok(firstSheet.includes(words), `the PDF's first sheet has "${words}"`);
        }

        const [printer] = await Promise.all([page.waitForEvent('download'),
          page.getByRole('button', { name: 'The printer file' }).click()]);
        const printerFile = path.join(dir, 'report.prn');
        await printer.saveAs(printerFile);
        assert.ok(fs.readFileSync(printerFile).equals(expected), 'the printer file is zorrep\'s bytes');
      } finally {
        fs.rmSync(dir, { recursive: true, force: true });
      }
      watch.assertClean();
    });
  });
}

test('the print view, printed by Chromium to PDF, has the cover, the plan and, on request, the exact report pages', async () => {
  const server = await h.startServer();
  const { page, watch } = await h.openPage(browser);
  const dir = h.tempDir('zor-print-');
  try {
    await w.openWorkbench(page, server);
    await w.openFamily(page, server, 1, 'print');
    await page.getByRole('article', { name: 'Handout' }).waitFor();

    const plain = path.join(dir, 'handout.pdf');
    await page.pdf({ path: plain, format: 'Letter' });
    const text = h.pdfText(plain).replace(/\s+/g, ' ');
    assert.match(text, /Sample family/);
    assert.match(text, /EDUCATION FUNDING PLAN/i);
    assert.match(text, /Prepared March 5, 2026/);
    assert.match(text, /Nell/);
    // (pdftotext reads a wrapped table cell's lines among its neighbours')
    assert.match(text, /\$13,000 a /);  // its "year," may come a column later
    assert.match(text, /2026–2031/);
    assert.match(text, /\$100,971/);  // Nell's total future cost, as the report's TOTAL row
    // The page's own controls and tabs are not printed.
    assert.doesNotMatch(text, /Name and notes|Add the exact report|Education funding workbench/);
    assert.doesNotMatch(text, /EDUCATIONAL COST PROJECTION/);
    const handoutSheets = h.pdfPages(plain);

    await page.getByLabel('Add the exact report’s pages after the plan').check();
    const pages = (await server.api('GET', '/api/families/1/report/pages')).body.pages;
    assert.equal(await page.locator('.handout pre.report-page').count(), pages.length);
    const full = path.join(dir, 'handout-with-report.pdf');
    await page.pdf({ path: full, format: 'Letter' });
    const fullText = h.pdfText(full);
    assert.match(fullText, /Sample family/);
    assert.match(fullText, /EDUCATIONAL COST PROJECTION FOR NELL/);
    assert.match(fullText, /EDUCATIONAL CASH FLOW SUMMARY/);
    // Each report page begins a sheet of its own.
    assert.ok(h.pdfPages(full) >= handoutSheets + pages.length,
      `${h.pdfPages(full)} sheets for ${handoutSheets} + ${pages.length}`);
    for (let n = 1; n <= pages.length; n += 1) {
      const sheet = h.pdfText(full, ['-f', String(handoutSheets + n), '-l', String(handoutSheets + n)]);
      const heading = pages[n - 1].split('\n').find((line) => line.trim() !== '').trim().split(/\s{2,}/)[0];
      assert.ok(sheet.includes(heading), `sheet ${handoutSheets + n} starts report page ${n} (${heading})`);
    }
    fs.copyFileSync(full, path.join(h.artifactsDir(), 'print-view-sample-family.pdf'));
    watch.assertClean();
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
    await page.context().close();
    await server.stop();
  }
});
