// What every browser test needs: the built programs, a zorweb of its own on
// a loopback port over a fresh workspace file, Debian's Chromium driven by
// playwright-core (no browser download), and a watch on every page for
// console errors, failed requests and answers that are errors.

'use strict';

const { spawn, execFileSync } = require('node:child_process');
const { createRequire } = require('node:module');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const assert = require('node:assert/strict');

const repo = path.resolve(__dirname, '..', '..', '..');
// playwright-core is a dependency of the page's package (web/package.json).
const webRequire = createRequire(path.join(repo, 'web', 'package.json'));
const { chromium } = webRequire('playwright-core');

// The date every test's zorweb takes as today, so that the report's dates
// and the calendar years of the deposits stay the same on any day.
const TODAY = '2026-03-05';

function program(variable, fallback) {
  const file = process.env[variable] || path.join(repo, 'build', ...fallback);
  assert.ok(fs.existsSync(file), `${variable}: ${file} is not built`);
  return file;
}

const programs = {
  get zorweb() { return program('ZORWEB', ['tools', 'zorweb']); },
  get zorplan() { return program('ZORPLAN', ['tools', 'zorplan']); },
  get zorrep() { return program('ZORREP', ['zorrep']); },
};

// The folder for screenshots and other artifacts of the tests, in the build
// folder.
function artifactsDir() {
  const dir = process.env.ZOR_BROWSER_ARTIFACTS || path.join(repo, 'build', 'browser-artifacts');
  fs.mkdirSync(dir, { recursive: true });
  return dir;
}

// Chromium: $CHROMIUM when set, else the first of the usual names on PATH.
function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome', 'google-chrome-stable']) {
    for (const dir of (process.env.PATH || '').split(path.delimiter)) {
      const file = path.join(dir, name);
      try {
        fs.accessSync(file, fs.constants.X_OK);
        return file;
      } catch (e) {
        // not here
      }
    }
  }
  throw new Error('no Chromium found: install Debian\'s chromium (scripts/install-deps) or set CHROMIUM');
}

// One browser per test file. Playwright passes --no-sandbox itself; the
// other flags keep Chromium from reaching out to the network.
async function launchBrowser() {
  return chromium.launch({
    executablePath: chromiumPath(),
    headless: true,
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--disable-features=Translate,MediaRouter'],
    timeout: 30000,
  });
}

// A zorweb of the test's own on a free loopback port, over a new workspace
// (which starts with the sample family), or over `workspace` when given (a
// database). Stopped with SIGTERM by stop().
async function startServer({ date = TODAY, workspace: given } = {}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zorweb-browser-'));
  const workspace = given || path.join(dir, 'workspace.sqlite');
  const child = spawn(programs.zorweb, ['--workspace', workspace, '--date', date],
    { stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  let errors = '';
  child.stderr.on('data', (chunk) => { errors += chunk; });
  const url = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`zorweb did not start in 10 s: ${output}${errors}`)), 10000);
    child.stdout.on('data', (chunk) => {
      output += chunk;
      const match = /^Open (\S+)$/m.exec(output);
      if (match) {
        clearTimeout(timer);
        resolve(match[1]);
      }
    });
    child.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`zorweb exited with ${code}: ${output}${errors}`));
    });
  });
  const origin = new URL(url).origin;
  const token = new URL(url).hash.replace('#token=', '');
  const server = {
    url, origin, token, dir, workspace, date,
    errors: () => errors,
    // A request of the test's own, as a program sends it (token and Origin).
    async api(method, apiPath, body) {
      const headers = { 'X-Zorweb-Token': token, Origin: origin };
      if (body !== undefined) headers['Content-Type'] = 'application/json';
      const response = await fetch(origin + apiPath,
        { method, headers, body: body === undefined ? undefined : JSON.stringify(body) });
      const type = response.headers.get('content-type') || '';
      const answer = type.includes('json') ? await response.json() : Buffer.from(await response.arrayBuffer());
      return { status: response.status, body: answer, headers: response.headers };
    },
    async stop() {
      if (child.exitCode !== null) return;
      const exited = new Promise((resolve) => child.once('exit', resolve));
      child.kill('SIGTERM');
      const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
      await exited;
      clearTimeout(timer);
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
  return server;
}

// Every console error, uncaught exception, failed request (but one the
// test's own reload or goto aborted), request to another host and error
// answer of the page is recorded; `allow(status, pathPart)` names the error answers
// a test causes on purpose (a stale save's 409), with the console line
// Chromium writes for each.
function watchPage(page) {
  const problems = [];
  const allowed = [];
  // The requests in flight, and those still in flight when the test itself
  // reloaded the page or sent it to another address: the browser aborts
  // those (the page asks for its figures a moment after each edit), which is
  // no failure of the page.
  const inFlight = new Set();
  const leftBehind = new WeakSet();
  for (const name of ['goto', 'reload']) {
    const original = page[name].bind(page);
    page[name] = (...args) => {
      for (const request of inFlight) leftBehind.add(request);
      return original(...args);
    };
  }
  page.on('requestfinished', (request) => inFlight.delete(request));
  const isAllowed = (status, url) => allowed.some((a) => a.status === status && url.includes(a.path));
  page.on('console', (message) => {
    if (message.type() !== 'error') return;
    const text = message.text();
    const location = message.location() || {};
    const failed = /status of (\d+)/.exec(text);
    if (failed && isAllowed(Number(failed[1]), location.url || '')) return;
    problems.push(`console error: ${text} (${location.url || ''})`);
  });
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  // The page is zorweb's alone: nothing is fetched from another host.
  page.on('request', (request) => {
    inFlight.add(request);
    const url = new URL(request.url());
    if (['blob:', 'data:'].includes(url.protocol)) return;
    if (url.hostname !== '127.0.0.1' && url.hostname !== 'localhost') {
      problems.push(`request to another host: ${request.method()} ${request.url()}`);
    }
  });
  page.on('requestfailed', (request) => {
    inFlight.delete(request);
    const failure = request.failure();
    // A download saved from a blob address reports the blob as aborted.
    if (request.url().startsWith('blob:')) return;
    if (leftBehind.has(request) && failure && failure.errorText === 'net::ERR_ABORTED') return;
    problems.push(`request failed: ${request.method()} ${request.url()} ${failure ? failure.errorText : ''}`);
  });
  page.on('response', (response) => {
    if (response.status() >= 400 && !isAllowed(response.status(), response.url())) {
      problems.push(`error answer: ${response.status()} ${response.request().method()} ${response.url()}`);
    }
  });
  return {
    allow(status, pathPart) { allowed.push({ status, path: pathPart }); },
    problems,
    assertClean() { assert.deepEqual(problems, [], `the page had problems:\n${problems.join('\n')}`); },
  };
}

// A new browser context and page at the given size, watched.
async function openPage(browser, { width = 1280, height = 800 } = {}) {
  const context = await browser.newContext({ viewport: { width, height }, acceptDownloads: true });
  const page = await context.newPage();
  page.setDefaultTimeout(10000);
  const watch = watchPage(page);
  return { context, page, watch };
}

// A fresh zorweb and a watched page for one test: `use` gets both (and the
// page's watch); the page's context and the server are closed whatever
// happens. Options: `server` as startServer takes them, `page` as openPage.
async function withServerAndPage(browser, use, { server: serverOptions, page: pageOptions } = {}) {
  const server = await startServer(serverOptions);
  const { context, page, watch } = await openPage(browser, pageOptions);
  try {
    await use({ server, page, watch });
  } finally {
    await context.close();
    await server.stop();
  }
}

function screenshot(page, name) {
  return page.screenshot({ path: path.join(artifactsDir(), `${name}.png`), fullPage: true });
}

// Text of a PDF file, read back with poppler's pdftotext.
function pdfText(file, options = []) {
  return execFileSync('pdftotext', [...options, file, '-'], { encoding: 'utf8' });
}

function pdfPages(file) {
  const info = execFileSync('pdfinfo', [file], { encoding: 'utf8' });
  return Number(/^Pages:\s+(\d+)/m.exec(info)[1]);
}

// The boxes of a PDF's words, page by page, as poppler places them
// (`pdftotext -bbox-layout`, in points from the sheet's top left corner):
// [{width, height, words: [{text, xMin, yMin, xMax, yMax}]}].
function pdfWords(file) {
  const xhtml = execFileSync('pdftotext', ['-bbox-layout', file, '-'], { encoding: 'utf8', maxBuffer: 64 << 20 });
  const pages = [];
  const number = (attributes, name) => Number(new RegExp(`${name}="([^"]+)"`).exec(attributes)[1]);
  const unescape = (text) => text.replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&quot;/g, '"')
    .replace(/&#39;|&apos;/g, "'").replace(/&amp;/g, '&');
  for (const [, attributes, body] of xhtml.matchAll(/<page ([^>]*)>([\s\S]*?)<\/page>/g)) {
    const words = [...body.matchAll(/<word ([^>]*)>([^<]*)<\/word>/g)].map(([, a, text]) => ({
      text: unescape(text), xMin: number(a, 'xMin'), yMin: number(a, 'yMin'), xMax: number(a, 'xMax'), yMax: number(a, 'yMax'),
    }));
    pages.push({ width: number(attributes, 'width'), height: number(attributes, 'height'), words });
  }
  return pages;
}

// The pictures a PDF draws, page by page, where they lie on the sheet
// (`pdftohtml -xml` at zoom 1, in points from the top left corner):
// [[{xMin, yMin, xMax, yMax}]].
function pdfPictures(file) {
  const dir = tempDir('zor-pdf-pictures-');
  try {
    execFileSync('pdftohtml', ['-xml', '-zoom', '1', '-q', '-nodrm', file, path.join(dir, 'out')], { stdio: 'ignore' });
    const xml = fs.readFileSync(path.join(dir, 'out.xml'), 'utf8');
    const number = (attributes, name) => Number(new RegExp(`${name}="([^"]+)"`).exec(attributes)[1]);
    return [...xml.matchAll(/<page ([^>]*)>([\s\S]*?)<\/page>/g)].map(([, , body]) =>
      [...body.matchAll(/<image ([^>]*)\/>/g)].map(([, a]) => {
        const top = number(a, 'top');
        const left = number(a, 'left');
        return { xMin: left, yMin: top, xMax: left + number(a, 'width'), yMax: top + number(a, 'height') };
      }));
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

function tempDir(prefix = 'zor-browser-') {
  return fs.mkdtempSync(path.join(os.tmpdir(), prefix));
}

// The built zorplan's output of `zorplan COMMAND plan.json --date DATE ARGS`
// on a plan document (written to a file of its own); its warnings on
// standard error are left aside.
function zorplan(command, plan, args = [], date = TODAY) {
  const dir = tempDir('zor-browser-plan-');
  try {
    const file = path.join(dir, 'plan.json');
    fs.writeFileSync(file, JSON.stringify(plan));
    return execFileSync(programs.zorplan, [command, file, '--date', date, ...args],
      { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// The model's numbers of a plan document as the command line gives them:
// `zorplan write` of the plan into a folder of its own on DATE, then
// `zorplan export` of that folder on the same date.
function zorplanExport(plan, format = 'json', date = TODAY) {
  const dir = tempDir('zor-browser-export-');
  try {
    const file = path.join(dir, 'plan.json');
    const folder = path.join(dir, 'files');
    fs.writeFileSync(file, JSON.stringify(plan));
    fs.mkdirSync(folder);
    execFileSync(programs.zorplan, ['write', file, '-C', folder, '--date', date], { stdio: 'ignore' });
    return execFileSync(programs.zorplan, ['export', '-C', folder, '--date', date, '--format', format],
      { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

module.exports = {
  TODAY, programs, artifactsDir, chromiumPath, launchBrowser, startServer, watchPage, openPage, withServerAndPage,
  screenshot, pdfText, pdfPages, pdfWords, pdfPictures, tempDir, zorplan, zorplanExport, repo,
};
