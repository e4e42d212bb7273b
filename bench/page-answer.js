// How fast the workbench page answers, on the typical family
// (bench/plans/typical.toml) in Debian's Chromium driven by playwright-core:
//
//  - the answer time after a keystroke: from the key that changes the
//    family's cost rise in its field until the answer cards show the
//    figures of the new value (and, apart, until the risk section shows
//    the fans of it), over ROUNDS keystrokes; side by side, the same with
//    the risk answer asked without the fans with the suggested deposits
//    (the page as it was before it drew them), so that what they cost is
//    seen;
//  - a slider's frame rate while it moves: the cost rise's slider dragged
//    with the mouse across its track for SLIDE_MS, the page's animation
//    frames counted (each move writes the plan and asks for the answer),
//    and the answers the cards and the risk section showed while it moved;
//    side by side, the frames of the same page at rest for as long.
//
//   node bench/page-answer.js [--quick] [BUILD]      (BUILD defaults to build)
//
// A measurement, not a test: it prints the figures and checks nothing
// beyond the answer arriving. --quick runs a few rounds (that it runs).

'use strict';

const fs = require('node:fs');
const path = require('node:path');

const args = process.argv.slice(2);
const quick = args[0] === '--quick';
if (quick) args.shift();
const repo = path.resolve(__dirname, '..');
const build = path.resolve(args[0] || path.join(repo, 'build'));
process.env.ZORWEB = process.env.ZORWEB || path.join(build, 'tools', 'zorweb');
process.env.ZORPLAN = process.env.ZORPLAN || path.join(build, 'tools', 'zorplan');
process.env.ZORREP = process.env.ZORREP || path.join(build, 'zorrep');
// The browser tests' harness starts zorweb and Chromium the same way.
const h = require('../tests/browser/support/harness.js');

const ROUNDS = quick ? 3 : 25;
const SLIDE_MS = quick ? 500 : 3000;
const STEPS = quick ? 2 : 10;
const STEP_MS = 450;
const FIELD = 'Yearly rise in school costs (% a year)';
const SLIDER = 'Slide the cost rise';

function quantile(values, q) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.max(0, Math.ceil((q / 100) * sorted.length) - 1)];
}
const ms = (x) => `${x.toFixed(0)} ms`;

async function typicalFamily(server) {
  const form = new FormData();
  const text = fs.readFileSync(path.join(repo, 'bench', 'plans', 'typical.toml'));
  form.append('typical.toml', new Blob([text]), 'typical.toml');
  form.append('name', 'Typical family');
  const response = await fetch(`${server.origin}/api/import`, {
    method: 'POST', body: form, headers: { 'X-Zorweb-Token': server.token, Origin: server.origin },
  });
  if (response.status !== 201) throw new Error(`import: ${response.status} ${await response.text()}`);
  return (await response.json()).id;
}

// Waits until the panel's summary (and risk) answers are those of the
// newest requests.
async function settled(page) {
  await page.waitForFunction(() => {
    const d = document.querySelector('.answer').dataset;
    return d.summary && d.summary === d.asked && d.risk && d.risk === d.riskAsked;
  }, null, { polling: 20, timeout: 60000 });
}

// One keystroke in the field: the times (ms) from its keydown until the
// cards, and until the risk section, show answers asked after it.
async function keystroke(page, field, key) {
  await page.evaluate(() => {
    const panel = document.querySelector('.answer');
    const before = { summary: Number(panel.dataset.asked || 0), risk: Number(panel.dataset.riskAsked || 0) };
    window.benchTimes = new Promise((resolve) => {
      let start = null;
      let cards = null;
      document.addEventListener('keydown', () => { start = performance.now(); }, { once: true, capture: true });
      const tick = () => {
        const d = panel.dataset;
        const now = performance.now();
        if (start !== null && cards === null && Number(d.summary) > before.summary && d.summary === d.asked) cards = now - start;
        if (start !== null && cards !== null && Number(d.risk) > before.risk && d.risk === d.riskAsked) {
          resolve({ cards, risk: now - start });
          return;
        }
        requestAnimationFrame(tick);
      };
      requestAnimationFrame(tick);
    });
  });
  await field.press(key);
  return page.evaluate(() => window.benchTimes);
}

async function answerTimes(page) {
  const field = page.getByRole('region', { name: "The family's defaults" }).getByLabel(FIELD, { exact: true });
  await field.click();
  await page.keyboard.press('End');
  const cards = [];
  const risk = [];
  // "5" -> "5." (the same value, not counted), then a digit and a
  // Backspace in turn: 5.1, 5, 5.2, 5, ... each a new value.
  await keystroke(page, field, '.');
  await settled(page);
  for (let i = 0; i < ROUNDS; i += 1) {
    for (const key of [String(1 + (i % 9)), 'Backspace']) {
      const times = await keystroke(page, field, key);
      await settled(page);
      cards.push(times.cards);
      risk.push(times.risk);
    }
  }
  return { cards, risk };
}

async function frames(page, move) {
  // Each count has its own loop of frames, which ends with it.
  await page.evaluate(() => {
    window.benchFrames = [];
    window.benchCount = (window.benchCount || 0) + 1;
    const mine = window.benchCount;
    const tick = (t) => {
      if (window.benchCount !== mine) return;
      window.benchFrames.push(t);
      requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  });
  const start = Date.now();
  await move();
  const elapsed = Date.now() - start;
  const stamps = await page.evaluate(() => { window.benchCount += 1; return window.benchFrames; });
  const gaps = stamps.slice(1).map((t, i) => t - stamps[i]);
  return { fps: (stamps.length - 1) / ((stamps[stamps.length - 1] - stamps[0]) / 1000), worst: Math.max(...gaps), p95: quantile(gaps, 95), elapsed };
}

async function sliderFrames(page) {
  const slider = page.getByRole('slider', { name: SLIDER });
  await slider.scrollIntoViewIfNeeded();
  const box = await slider.boundingBox();
  const y = box.y + box.height / 2;
  const steps = Math.round(SLIDE_MS / 16);
  // How many values the slider wrote and answers the page asked for while it moved.
  // (and answers it showed: each new summary the cards draw, each new fan).
  const counts = () => page.evaluate(() => ({
    asked: Number(document.querySelector('.answer').dataset.asked || 0),
    inputs: window.benchInputs || 0,
    shown: window.benchShown || 0,
    fans: window.benchFans || 0,
  }));
  await slider.evaluate((range) => {
    range.addEventListener('input', () => { window.benchInputs = (window.benchInputs || 0) + 1; });
    new MutationObserver((changes) => {
      for (const change of changes) {
        if (change.attributeName === 'data-summary') window.benchShown = (window.benchShown || 0) + 1;
        if (change.attributeName === 'data-risk') window.benchFans = (window.benchFans || 0) + 1;
      }
    }).observe(document.querySelector('.answer'), { attributes: true, attributeFilter: ['data-summary', 'data-risk'] });
  });
  // The cost rise of the newest plan whose figures were asked for.
  let asked = null;
  page.on('request', (request) => {
    if (new URL(request.url()).pathname === '/api/summary') asked = JSON.parse(request.postData()).family.inflation_rate;
  });
  const lastAsked = () => asked;
  const first = await counts();
  const moving = await frames(page, async () => {
    await page.mouse.move(box.x + 4, y);
    await page.mouse.down();
    for (let i = 0; i <= steps; i += 1) {
      // Back and forth across the track, one move a 16 ms frame.
      const along = Math.abs(((2 * i) / steps) % 2 - 1);
      await page.mouse.move(box.x + 4 + along * (box.width - 8), y);
      await page.waitForTimeout(16);
    }
    await page.mouse.up();
  });
  const released = await counts();
  const upAt = Date.now();
  // The answer of the value the slider was let go at (asked after the
  // release, or already while it moved).
  const value = Number(await page.getByRole('region', { name: "The family's defaults" })
    .getByLabel(FIELD, { exact: true }).inputValue());
  while (lastAsked() !== value) await page.waitForTimeout(5);
  await settled(page);
  moving.afterRelease = Date.now() - upAt;
  moving.inputs = released.inputs - first.inputs;
  moving.asked = released.asked - first.asked;
  moving.shownPerSecond = (released.shown - first.shown) / (moving.elapsed / 1000);
  moving.fansPerSecond = (released.fans - first.fans) / (moving.elapsed / 1000);
  const resting = await frames(page, () => page.waitForTimeout(moving.elapsed));
  // Moved a step at a time with the arrow keys, each step held past the
  // page's pause so that its answer comes and the charts redraw while the
  // slider goes on moving.
  await slider.focus();
  const stepped = await frames(page, async () => {
    for (let i = 0; i < STEPS; i += 1) {
      await page.keyboard.press(i < STEPS / 2 ? 'ArrowRight' : 'ArrowLeft');
      await page.waitForTimeout(STEP_MS);
    }
    await settled(page);
  });
  return { moving, resting, stepped };
}

async function measure(browser, { withDepositFans }) {
  const server = await h.startServer();
  const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
  const page = await context.newPage();
  page.setDefaultTimeout(60000);
  try {
    if (!withDepositFans) {
      await page.route((url) => url.pathname === '/api/risk', (route) => {
        const url = new URL(route.request().url());
        url.searchParams.delete('with_deposits');
        return route.continue({ url: url.toString() });
      });
    }
    const id = await typicalFamily(server);
    await page.goto(server.url);
    await page.goto(`${server.origin}/#/families/${id}`);
    await page.getByRole('region', { name: "The family's defaults" }).waitFor();
    await settled(page);
    const times = await answerTimes(page);
    const slide = await sliderFrames(page);
    return { times, slide };
  } finally {
    await context.close();
    await server.stop();
  }
}

function row(name, values) {
  return `| ${name} | ${ms(quantile(values, 50))} | ${ms(quantile(values, 95))} | ${ms(Math.max(...values))} |`;
}

async function main() {
  const browser = await h.launchBrowser();
  try {
    const now = await measure(browser, { withDepositFans: true });
    const before = await measure(browser, { withDepositFans: false });
    console.log(`The typical family, ${now.times.cards.length} keystrokes, each a new value, in "${FIELD}" (the page waits 350 ms after a key before it asks)`);
    console.log('| after a keystroke until | p50 | p95 | most |');
    console.log('|---|---|---|---|');
    console.log(row('the answer cards show the new figures', now.times.cards));
    console.log(row('the risk section shows its fans (with the deposit fans)', now.times.risk));
    console.log(row('the answer cards, risk asked without the deposit fans', before.times.cards));
    console.log(row('the risk section, without the deposit fans', before.times.risk));
    console.log();
    console.log(`"${SLIDER}" dragged across its track and back (${Math.round(SLIDE_MS / 16) + 1} moves, 16 ms between): ${now.slide.moving.inputs} values written, `
      + `${now.slide.moving.asked} answers asked while it moved, the answer ${ms(now.slide.moving.afterRelease)} after it was let go `
      + `(${before.slide.moving.inputs}, ${before.slide.moving.asked} and ${ms(before.slide.moving.afterRelease)} without the deposit fans)`);
    console.log(`The drag took ${(now.slide.moving.elapsed / 1000).toFixed(1)} s with the driver's moves `
      + `(${(before.slide.moving.elapsed / 1000).toFixed(1)} s without the deposit fans).`);
    console.log(`While it was dragged the cards showed ${now.slide.moving.shownPerSecond.toFixed(1)} answers a second and the risk `
      + `section ${now.slide.moving.fansPerSecond.toFixed(1)} (${before.slide.moving.shownPerSecond.toFixed(1)} and `
      + `${before.slide.moving.fansPerSecond.toFixed(1)} without the deposit fans)`);
    console.log('| frames | a second | p95 frame | longest frame |');
    console.log('|---|---|---|---|');
    for (const [name, f] of [['dragged (with the deposit fans)', now.slide.moving], ['at rest', now.slide.resting],
      [`${STEPS} arrow-key steps ${STEP_MS} ms apart, each answered and drawn`, now.slide.stepped],
      ['dragged, without the deposit fans', before.slide.moving], ['at rest, without', before.slide.resting],
      ['arrow-key steps, without the deposit fans', before.slide.stepped]]) {
      console.log(`| ${name} | ${f.fps.toFixed(1)} | ${ms(f.p95)} | ${ms(f.worst)} |`);
    }
  } finally {
    await browser.close();
  }
}

main().catch((e) => {
  console.error(`page-answer: ${e.stack || e}`);
  process.exit(1);
});
