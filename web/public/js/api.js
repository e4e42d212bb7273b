// The API of zorweb: every request carries the server's token in
// X-Zorweb-Token. The token arrives in the page's address after #token= (the
// browser sends that part to no server); it is kept in this tab's
// sessionStorage and taken out of the visible address.

const TOKEN_KEY = 'zorweb-token';
const TOKEN_HEADER = 'X-Zorweb-Token';
// A firm's server signs planners in instead: its session is a cookie the
// page cannot read, and every change carries the request token the sign-in
// gave, kept in this tab's sessionStorage.
const REQUEST_TOKEN_KEY = 'zorweb-request-token';
const REQUEST_TOKEN_HEADER = 'X-Zorweb-Request-Token';

export function rememberSignIn(requestToken) {
  sessionStorage.setItem(REQUEST_TOKEN_KEY, requestToken);
}

export function forgetSignIn() {
  sessionStorage.removeItem(REQUEST_TOKEN_KEY);
}

function credentialHeaders() {
  const headers = { [TOKEN_HEADER]: sessionStorage.getItem(TOKEN_KEY) || '' };
  const requestToken = sessionStorage.getItem(REQUEST_TOKEN_KEY);
  if (requestToken) headers[REQUEST_TOKEN_HEADER] = requestToken;
  return headers;
}

export function takeTokenFromAddress() {
  const match = /^#token=([A-Za-z0-9._~-]+)/.exec(window.location.hash);
  if (match) {
    sessionStorage.setItem(TOKEN_KEY, match[1]);
    window.history.replaceState(null, '', `${window.location.pathname}${window.location.search}#/`);
  }
  return sessionStorage.getItem(TOKEN_KEY);
}

export function forgetToken() {
  sessionStorage.removeItem(TOKEN_KEY);
}

// An answer other than 2xx: the status and the error's field and reason, and
// what else the answer carries (a refused plan's "errors" and "warnings", a
// stale save's "current_revision").
export class ApiFailure extends Error {
  constructor(status, body) {
    const error = (body && body.error) || {};
    super(error.reason || `the server answered ${status}`);
    this.status = status;
    this.field = error.field || '';
    this.reason = error.reason || this.message;
    this.body = body || {};
  }
}

// The server did not answer at all (stopped, or the network is down).
export class NoAnswer extends Error {}

// Whether the server answers, as the last request found: "down" after a
// request it did not answer, "up" again after one it did.
export const serverState = new EventTarget();
let serverDown = false;
function answered(yes) {
  if (serverDown === !yes) return;
  serverDown = !yes;
  serverState.dispatchEvent(new Event(yes ? 'up' : 'down'));
}
export function isServerDown() {
  return serverDown;
}
// What another tab of this server found.
export function noteServerAnswered(yes) {
  answered(yes);
}

// An event stream of the server, its token in the header: the response
// whose body is read as the events come.
export async function openStream(path) {
  let response;
  try {
    response = await fetch(path, {
      headers: { ...credentialHeaders(), Accept: 'text/event-stream' },
      cache: 'no-store', credentials: 'same-origin',
    });
  } catch (e) {
    answered(false);
    throw e;
  }
  answered(true);
  if (!response.ok) throw new ApiFailure(response.status, null);
  return response;
}

let onTokenRefused = () => {};
export function whenTokenRefused(handler) {
  onTokenRefused = handler;
}

// api('GET', '/api/families', {query: {name}}) → the answer's JSON.
// options: json (a value sent as JSON), text (a body sent as it is), form
// (FormData), query (added to the path), blob (answer as {blob, headers}).
export async function api(method, path, options = {}) {
  const headers = credentialHeaders();
  let body;
  if (options.json !== undefined) {
    headers['Content-Type'] = 'application/json';
    body = JSON.stringify(options.json);
  } else if (options.text !== undefined) {
    headers['Content-Type'] = 'text/plain; charset=utf-8';
    body = options.text;
  } else if (options.form !== undefined) {
    body = options.form;
  }
  let address = path;
  if (options.query) {
    const query = new URLSearchParams();
    for (const [key, value] of Object.entries(options.query)) {
      if (value !== undefined && value !== null && value !== '') query.set(key, String(value));
    }
    const text = query.toString();
    if (text) address += `?${text}`;
  }
  let response;
  try {
    response = await fetch(address, { method, headers, body, cache: 'no-store', credentials: 'same-origin' });
  } catch (e) {
    answered(false);
    throw new NoAnswer(`zorweb does not answer (${e.message}). Is it still running?`);
  }
  answered(true);
  if (!response.ok) {
    let answer = null;
    try {
      answer = await response.json();
    } catch (e) {
      answer = null;
    }
    const failure = new ApiFailure(response.status, answer);
    if (response.status === 401 && path !== '/api/sign-in') onTokenRefused(failure);
    throw failure;
  }
  if (options.blob) return { blob: await response.blob(), headers: response.headers };
  if (response.status === 204) return null;
  return response.json();
}
