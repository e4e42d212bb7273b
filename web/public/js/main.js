// The workbench page: reads the server's token from the address (or, on a
// firm's server, signs in), then shows the view that the address names.

import { api, takeTokenFromAddress, forgetToken, whenTokenRefused, NoAnswer } from './api.js';
import { wantsSignIn, signInView, showSignedIn, askHowServerIsEntered } from './sign-in.js';
import { h, clear } from './dom.js';
import { route, startRouter } from './router.js';
import { familiesView } from './families.js';
import { familyView, anyUnsaved } from './family.js';
import { overviewView } from './overview.js';

const main = document.getElementById('main');

function tokenMessage(refused) {
  clear(main).append(
    h('h1', { tabindex: '-1' }, 'Open the address that zorweb printed'),
    h('div', { class: 'panel notice', role: 'alert' },
      h('p', {}, refused
        ? 'zorweb did not take the key in this address: it makes a new one each time it starts, so an address from an earlier start no longer works.'
        : 'This page needs the key that zorweb printed when it started.'),
      h('p', {}, 'Open the address from the line that starts with "Open" in the window where zorweb runs, such as:'),
      h('pre', { class: 'address' }, `Open ${window.location.origin}/#token=…`),
      h('p', {}, 'Copy the whole address, with the part after #. It stays in your browser and is sent to no one.')));
  main.querySelector('h1').focus();
}

function failureMessage(e) {
  clear(main).append(
    h('h1', { tabindex: '-1' }, e instanceof NoAnswer ? 'zorweb does not answer' : 'Something went wrong'),
    h('div', { class: 'panel notice', role: 'alert' }, h('p', {}, e.message),
      h('p', {}, h('a', { href: '#/' }, 'Back to the families'))));
}

route(/^#\/?$/, (params) => familiesView(main, params));
route(/^#\/overview$/, () => overviewView(main));
route(/^#\/families\/(\d+)(?:\/(report|scenarios|history|print|details))?(?:\/(\d+))?$/, (params) => familyView(main, params));

async function show(found, moveFocus) {
  clear(main);
  document.body.classList.remove('print-view');
  if (!found) {
    failureMessage(new Error('There is no such view on this page.'));
    return;
  }
  try {
    await found.view(found.params);
  } catch (e) {
    if (e && e.status === 401) return;
    failureMessage(e);
  }
  if (moveFocus) {
    const heading = main.querySelector('h1');
    if (heading) heading.focus();
  }
}

document.getElementById('skip-link').addEventListener('click', () => main.focus());

// Edits not yet saved are kept while the page stays open; leaving it asks first.
window.addEventListener('beforeunload', (event) => {
  if (anyUnsaved()) {
    event.preventDefault();
    event.returnValue = '';
  }
});

whenTokenRefused((failure) => {
  if (wantsSignIn(failure)) {
    signInView(main, (account) => {
      showSignedIn(account);
      startRouter(show);
    });
    return;
  }
  forgetToken();
  tokenMessage(true);
});

async function start() {
  if (takeTokenFromAddress()) {
    startRouter(show);
    return;
  }
  try {
    if (!(await askHowServerIsEntered())) {
      tokenMessage(false);
      return;
    }
    // A firm's server knows this tab's session, or asks it to sign in.
    showSignedIn((await api('GET', '/api/session')).account);
    startRouter(show);
  } catch (e) {
    if (!wantsSignIn(e)) failureMessage(e);
  }
}

// An address with a token opened in this tab later (pasted over the old one).
window.addEventListener('hashchange', () => {
  if (window.location.hash.startsWith('#token=')) start();
});

start();
