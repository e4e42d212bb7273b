// The exact report: its pages as the printer shows them, one page at a time
// in a monospaced box, and its files to download (the PDF, the printer's
// bytes, the plan's files).

import { api, ApiFailure } from './api.js';
import { h, clear, fileStem, saveDownload, announce } from './dom.js';
import { editorOf } from './family.js';

// The answer of a report or export refused because the plan has errors as
// of the date asked for.
export function refusalNotice(e) {
  const errors = (e.body && e.body.errors) || [];
  return h('div', { class: 'panel notice', role: 'alert' },
    h('p', {}, `The report program would refuse this plan on ${e.body.date || 'this date'}:`),
    h('ul', {}, errors.length ? errors.map((check) => h('li', {}, check.message)) : h('li', {}, e.reason)));
}

function downloads(family, revision) {
  const note = h('p', { class: 'form-note', role: 'status' });
  const base = `/api/families/${family.id}`;
  const stem = fileStem(family.name);
  const query = revision ? { revision } : {};
  const fetchAndSave = (path, name, extra = {}) => async () => {
    note.textContent = `Preparing ${name}…`;
    try {
      const { blob } = await api('GET', `${base}${path}`, { blob: true, query: { ...query, ...extra } });
      saveDownload(blob, name);
      note.textContent = `${name} is ready.`;
      announce(`${name} downloaded`);
    } catch (e) {
      note.textContent = `Not downloaded: ${e.message}`;
    }
  };
  const button = (label, path, name, extra) => h('button', { type: 'button', onclick: fetchAndSave(path, name, extra) }, label);
  return h('section', { class: 'panel downloads', 'aria-labelledby': 'downloads-heading' },
    h('h2', { id: 'downloads-heading' }, 'Download'),
    h('div', { class: 'button-row' },
      button('The report as PDF (Letter)', '/report/pdf', `${stem}-report.pdf`, { paper: 'letter' }),
      button('The report as PDF (A4)', '/report/pdf', `${stem}-report-a4.pdf`, { paper: 'a4' }),
      button('The printer file', '/report/printer', `${stem}-report.prn`)),
    h('h3', {}, "The plan's files"),
    h('div', { class: 'button-row' },
      button('plan.toml', '/export/plan.toml', `${stem}-plan.toml`),
      button('zor.mst', '/export/zor.mst', 'zor.mst'),
      button('children.zor', '/export/children.zor', 'children.zor'),
      button('funding.zor', '/export/funding.zor', 'funding.zor'),
      button('The figures as CSV', '/export/numbers.csv', `${stem}-numbers.csv`)),
    note);
}

export async function reportView(panel, family, revision) {
  let answer;
  try {
    answer = await api('GET', `/api/families/${family.id}/report/pages`, { query: revision ? { revision } : {} });
  } catch (e) {
    if (e instanceof ApiFailure && e.status === 422) {
      panel.append(refusalNotice(e));
      return;
    }
    throw e;
  }
  const pages = answer.pages;
  const editor = editorOf(family.id);
  let current = 0;
  const pageBox = h('pre', { class: 'report-page', tabindex: '0' });
  const position = h('p', { class: 'page-position', 'aria-live': 'polite' });
  const previous = h('button', { type: 'button', onclick: () => show(current - 1) }, 'Previous page');
  const next = h('button', { type: 'button', onclick: () => show(current + 1) }, 'Next page');
  const pageList = h('ul', { class: 'page-list' }, pages.map((_, i) => h('li', {},
    h('button', { type: 'button', class: 'page-number', onclick: () => show(i), 'aria-label': `Page ${i + 1}` }, String(i + 1)))));
  function show(index) {
    current = Math.max(0, Math.min(pages.length - 1, index));
    pageBox.textContent = pages[current];
    pageBox.setAttribute('aria-label', `Report page ${current + 1} of ${pages.length}`);
    position.textContent = `Page ${current + 1} of ${pages.length}`;
    // aria-disabled rather than disabled, so that the focus stays on the button.
    previous.setAttribute('aria-disabled', String(current === 0));
    next.setAttribute('aria-disabled', String(current === pages.length - 1));
    for (const [i, item] of [...pageList.querySelectorAll('button')].entries()) {
      if (i === current) item.setAttribute('aria-current', 'page');
      else item.removeAttribute('aria-current');
    }
  }
  panel.append(
    h('section', { class: 'panel report', 'aria-labelledby': 'report-heading' },
      h('h2', { id: 'report-heading' }, `The exact report, revision ${answer.revision}`),
      h('p', { class: 'help' }, `As printed on ${answer.date}: the pages of zorrep's report, page by page.`),
      !revision && editor && editor.dirty
        ? h('p', { class: 'notice' }, `The plan has changes not saved yet; this is the report of the saved revision ${answer.revision}.`)
        : null,
      pages.length === 0 ? h('p', {}, 'The report prints no page for this plan.') : [
        h('nav', { class: 'page-nav', 'aria-label': 'Report pages' }, previous, position, next, pageList),
        h('div', { class: 'page-frame' }, pageBox),
      ]),
    downloads(family, revision));
  if (pages.length) show(0);
}
