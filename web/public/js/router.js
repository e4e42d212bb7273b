// The page's views by the address after #: "#/" the families,
// "#/families/ID" a family's plan, "#/families/ID/report", ".../history",
// ".../history/N" (an earlier revision), ".../print", ".../details".

const routes = [];
let render = () => {};
let first = true;

export function route(pattern, view) {
  routes.push({ pattern, view });
}

export function go(hash) {
  if (window.location.hash === hash) onChange();
  else window.location.hash = hash;
}

export function currentRoute() {
  const hash = window.location.hash || '#/';
  for (const { pattern, view } of routes) {
    const match = pattern.exec(hash);
    if (match) return { view, params: match.slice(1) };
  }
  return null;
}

function onChange() {
  const hash = window.location.hash;
  // Anything but a view's address (an old bookmark's fragment) shows the families.
  if (hash !== '' && !hash.startsWith('#/')) return;
  const moveFocus = !first;
  first = false;
  render(currentRoute(), moveFocus);
}

let started = false;

// Shows the view of the address; the first call also follows the address's
// changes from then on.
export function startRouter(renderer) {
  render = renderer;
  if (!started) window.addEventListener('hashchange', onChange);
  started = true;
  onChange();
}
