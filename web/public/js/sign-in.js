// Signing in to a firm's server: a name and a password, sent once; the
// server answers with its session cookie (which this page cannot read) and
// the request token that the page's changes carry.

import { api, rememberSignIn, forgetSignIn, ApiFailure } from './api.js';
import { h, clear } from './dom.js';

// Whether this server signs planners in (a firm's), as it said at the start.
let signsIn = false;
export function serverSignsIn() {
  return signsIn;
}
export async function askHowServerIsEntered() {
  signsIn = (await api('GET', '/api/access')).sign_in;
  return signsIn;
}

// Whether a refusal of the API asks for a sign-in (a firm's server) rather
// than the token of a planner's own server.
export function wantsSignIn(failure) {
  return failure instanceof ApiFailure && failure.status === 401 && failure.field === 'zorweb_session';
}

export function signInView(main, signedIn) {
  forgetSignIn();
  const name = h('input', { id: 'sign-in-name', name: 'username', autocomplete: 'username', required: true });
  const password = h('input', {
    id: 'sign-in-password', name: 'password', type: 'password', autocomplete: 'current-password', required: true,
  });
  const note = h('p', { class: 'form-note', role: 'alert' });
  const form = h('form', { class: 'panel sign-in' },
    h('p', {}, h('label', { for: 'sign-in-name' }, 'Name'), name),
    h('p', {}, h('label', { for: 'sign-in-password' }, 'Password'), password),
    h('p', {}, h('button', { type: 'submit' }, 'Sign in')),
    note);
  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    note.textContent = '';
    try {
      const answer = await api('POST', '/api/sign-in', { json: { name: name.value, password: password.value } });
      password.value = '';
      rememberSignIn(answer.request_token);
      signedIn(answer.account);
    } catch (e) {
      password.value = '';
      note.textContent = e instanceof ApiFailure && e.status === 429
        ? 'Too many failed sign-ins: wait a quarter of an hour, or ask the administrator to reset the password.'
        : `Not signed in: ${e.message}`;
    }
  });
  clear(main).append(h('h1', { tabindex: '-1' }, 'Sign in'), form);
  main.querySelector('h1').focus();
}

export async function signOut() {
  try {
    await api('POST', '/api/sign-out');
  } finally {
    forgetSignIn();
    window.location.reload();
  }
}

// The signed-in account in the page's header, with its sign-out.
export function showSignedIn(account) {
  const header = document.querySelector('.site-header');
  const old = header.querySelector('.signed-in');
  if (old) old.remove();
  header.append(h('span', { class: 'signed-in' }, `${account.name} (${account.role}) `,
    h('button', { type: 'button', class: 'quiet', onclick: signOut }, 'Sign out')));
}
