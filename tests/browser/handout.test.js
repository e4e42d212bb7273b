// The handout as a sheet of paper: the print view printed by Chromium to
// PDF at Letter and at A4, read back with poppler. On no sheet do two words
// print over each other, no word prints on a chart's picture, every picture
// lies on its sheet, and each chart's title is on the sheet of its picture.
// On the page itself, in the print media, each picture fits the box it is
// laid out in.

'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const h = require('./support/harness.js');
const w = require('./support/workbench.js');

let browser;
before(async () => { browser = await h.launchBrowser(); });
after(async () => { await browser.close(); });

// The sample family (two children) with two scenarios, so that the handout
// has every kind of chart: each child's costs, the family's cash flow, the
// fans and the scenarios' shares.
async function familyWithEveryChart(server) {
  const stored = (await server.api('GET', '/api/families/1/plan')).body;
  const plan = structuredClone(stored.plan);
  plan.scenarios = [
    { name: 'Costs rise 7 %', inflation_rate: 7 },
    { name: 'Saving starts later', saving_from: 2029 },
  ];
  const saved = await server.api('PUT', '/api/families/1/plan', { base_revision: stored.revision, plan });
  assert.equal(saved.status, 200, JSON.stringify(saved.body));
}

// Two boxes overlap when they share more than `slack` points both across
// and down (the boxes of the lines of one paragraph touch).
function overlap(a, b, slack) {
  const across = Math.min(a.xMax, b.xMax) - Math.max(a.xMin, b.xMin);
  const down = Math.min(a.yMax, b.yMax) - Math.max(a.yMin, b.yMin);
  return across > slack && down > slack;
}

const where = (box) => `(${box.xMin.toFixed(1)},${box.yMin.toFixed(1)})–(${box.xMax.toFixed(1)},${box.yMax.toFixed(1)})`;

function sheetProblems(pages, pictures) {
  const problems = [];
  pages.forEach((sheet, p) => {
    const { words } = sheet;
    for (let i = 0; i < words.length; i += 1) {
      for (let j = i + 1; j < words.length; j += 1) {
        if (overlap(words[i], words[j], 1)) {
          problems.push(`sheet ${p + 1}: "${words[i].text}" ${where(words[i])} and "${words[j].text}" ${where(words[j])} overlap`);
        }
      }
    }
    for (const picture of pictures[p] || []) {
      if (picture.xMin < -0.5 || picture.yMin < -0.5 || picture.xMax > sheet.width + 0.5 || picture.yMax > sheet.height + 0.5) {
        problems.push(`sheet ${p + 1}: a picture at ${where(picture)} runs off the ${sheet.width}×${sheet.height} sheet`);
      }
      for (const word of words) {
        if (overlap(word, picture, 0.5)) problems.push(`sheet ${p + 1}: "${word.text}" ${where(word)} prints on a chart at ${where(picture)}`);
      }
    }
  });
  return problems;
}

test('the handout prints at Letter and A4 without text over text or over a chart, each chart on the sheet of its title', async () => {
  await h.withServerAndPage(browser, async ({ server, page, watch }) => {
    await familyWithEveryChart(server);
    await w.openWorkbench(page, server);
    await w.openFamily(page, server, 1, 'print');
    const handout = page.getByRole('article', { name: 'Handout' });
    await handout.getByRole('heading', { name: 'Scenarios side by side' }).waitFor();
    await page.waitForFunction(() => [...document.querySelectorAll('.handout img.chart-picture')].every((i) => i.complete));
    const titles = await handout.locator('.chart-box .chart-title').allTextContents();
    // Nell's and Oskar's costs, the cash flow, two fans, the scenarios' shares.
    assert.equal(titles.length, 6, titles.join(' | '));

    await page.emulateMedia({ media: 'print' });
    for (const [format, width] of [['Letter', 816], ['A4', 794]]) {
      // The page laid out at the sheet's printable width (the margins of
      // @page taken off), as Chromium lays it out when it prints.
      await page.setViewportSize({ width: width - 115, height: 900 });
      const misfits = await page.evaluate(() => [...document.querySelectorAll('.handout .chart-box')].flatMap((box) => {
        const frame = box.querySelector('.chart-canvas').getBoundingClientRect();
        const picture = box.querySelector('img.chart-picture').getBoundingClientRect();
        const inside = picture.left >= frame.left - 0.5 && picture.right <= frame.right + 0.5
          && picture.top >= frame.top - 0.5 && picture.bottom <= frame.bottom + 0.5;
        return inside ? [] : [`${box.querySelector('.chart-title').textContent}: a ${picture.width.toFixed(0)}×`
          + `${picture.height.toFixed(0)} picture in a ${frame.width.toFixed(0)}×${frame.height.toFixed(0)} box`];
      }));
      assert.deepEqual(misfits, [], `${format}: each chart's picture fits its box`);

      const file = path.join(h.artifactsDir(), `handout-${format.toLowerCase()}.pdf`);
      await page.pdf({ path: file, format });
      const pages = h.pdfWords(file);
      const pictures = h.pdfPictures(file);
      assert.equal(pages.length, pictures.length);
      const placed = pictures.flatMap((list, p) => list.map((box) => ({ ...box, sheet: p })))
        .sort((a, b) => a.sheet - b.sheet || a.yMin - b.yMin);
      assert.equal(placed.length, titles.length, `${format}: one picture per chart`);
      assert.deepEqual(sheetProblems(pages, pictures), [], format);
      // The title of chart k prints on the sheet of the k-th picture, above it.
      placed.forEach((picture, k) => {
        const sheetText = pages[picture.sheet].words.filter((word) => word.yMax <= picture.yMin + 0.5)
          .map((word) => word.text).join(' ');
        assert.ok(sheetText.includes(titles[k]), `${format}: "${titles[k]}" is above its chart on sheet ${picture.sheet + 1}`);
      });
    }
    watch.assertClean();
  });
});
