// Small helpers to build the page's elements. Text always goes in as text
// (never as HTML), so a family's name or a server's message cannot become
// markup.

let nextId = 0;

// A new id, unique on the page, for label/for and aria-describedby pairs.
export function uid(prefix = 'id') {
  nextId += 1;
  return `${prefix}-${nextId}`;
}

// h('button', {type: 'button', onclick: f}, 'Save'): attributes starting with
// "on" become listeners, `class` the class list, `dataset` the data-*
// attributes; true/false attributes are set or left out; children are nodes
// or texts (null and false are skipped, arrays flattened).
export function h(tag, attributes = {}, ...children) {
  const element = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes || {})) {
    if (value === undefined || value === null || value === false) continue;
    if (name.startsWith('on') && typeof value === 'function') {
      element.addEventListener(name.slice(2), value);
    } else if (name === 'class') {
      element.className = value;
    } else if (name === 'dataset') {
      Object.assign(element.dataset, value);
    } else if (name === 'value' || name === 'checked' || name === 'indeterminate') {
      element[name] = value;
    } else if (value === true) {
      element.setAttribute(name, '');
    } else {
      element.setAttribute(name, String(value));
    }
  }
  append(element, children);
  return element;
}

export function append(element, children) {
  for (const child of children.flat(Infinity)) {
    if (child === null || child === undefined || child === false) continue;
    element.append(child instanceof Node ? child : document.createTextNode(String(child)));
  }
  return element;
}

export function clear(element) {
  element.replaceChildren();
  return element;
}

// Says a text to screen readers through the page's live region.
export function announce(text) {
  const announcer = document.getElementById('announcer');
  if (!announcer) return;
  announcer.textContent = '';
  window.setTimeout(() => { announcer.textContent = text; }, 30);
}

// Calls `work` once `wait` ms have passed without another call.
export function debounce(work, wait) {
  let timer = 0;
  const call = (...args) => {
    window.clearTimeout(timer);
    timer = window.setTimeout(() => work(...args), wait);
  };
  call.cancel = () => window.clearTimeout(timer);
  return call;
}

// A date and time of the server (UTC, ISO 8601) in the reader's own words.
export function localTime(iso) {
  const date = new Date(iso);
  if (Number.isNaN(date.getTime())) return iso;
  return date.toLocaleString(undefined, { dateStyle: 'medium', timeStyle: 'short' });
}

// A file name made of a family's name: letters, digits and dashes.
export function fileStem(name) {
  const stem = String(name).normalize('NFKD').replace(/[^A-Za-z0-9]+/g, '-').replace(/^-+|-+$/g, '');
  return stem.toLowerCase() || 'family';
}

// Saves bytes as a download named `name` (the API needs its token header, so
// a plain link cannot fetch them).
export function saveDownload(blob, name) {
  const url = URL.createObjectURL(blob);
  const link = h('a', { href: url, download: name, class: 'visually-hidden' }, name);
  document.body.append(link);
  link.click();
  link.remove();
  window.setTimeout(() => URL.revokeObjectURL(url), 60000);
}

// A box that scrolls a wide table sideways on a narrow screen; it takes the
// focus so that the keyboard can scroll it too. It is a named group, not a
// landmark: the section around it is the landmark, often of the same name.
export function scrollFrame(label, content) {
  return h('div', { class: 'table-frame', tabindex: '0', role: 'group', 'aria-label': label }, content);
}

const FOCUSABLE = 'a[href], button, input, select, textarea, summary, [tabindex]:not([tabindex="-1"])';

// Replaces what `slot` shows (by calling `render`) without losing the
// reader's place in it: the element that had the focus gets it back (the one
// at the same place among the new ones) and folds opened stay open.
export function redraw(slot, render) {
  const before = [...slot.querySelectorAll(FOCUSABLE)];
  const focused = before.indexOf(document.activeElement);
  const open = [...slot.querySelectorAll('details')].map((d) => d.open);
  render();
  [...slot.querySelectorAll('details')].forEach((d, i) => { if (open[i]) d.open = true; });
  if (focused >= 0) {
    const after = [...slot.querySelectorAll(FOCUSABLE)];
    const target = after[Math.min(focused, after.length - 1)];
    if (target) target.focus({ preventScroll: true });
  }
}
