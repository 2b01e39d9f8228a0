// The JSON API client: same-origin requests with the session's request-protection token on
// every method but GET and the day of the user's own calendar, and the server's error
// envelope turned into an ApiError.
import {todayInputValue} from './format.js';
import {pageSignal} from './lifetime.js';
import {csrfToken} from './page.js';
import {rememberUser, rememberedUser, signInAgain} from './sign-in-again.js';

const signInPath = '/api/v1/auth/login';
const signInMarker = 'login';

export class ApiError extends Error {
  constructor(status, code, message) {
    super(message || code);
    this.status = status;
    this.code = code;
  }
}

// Set once the user signs out: requests still under way then end in "unauthorized", and
// sending the user to sign in again (with a way back) would overtake the sign-out's own move
// to the sign-in page. Kept on the page, not in this module, because each of the page's
// scripts bundles its own copy of this module.
export function setSigningOut(value) {
  if (value) document.documentElement.dataset.signingOut = 'true';
  else delete document.documentElement.dataset.signingOut;
}

function signingOut() {
  return document.documentElement.dataset.signingOut === 'true';
}

// Sends a request and returns the decoded JSON answer (null for an empty one).
// options: method, body (a plain value sent as JSON, or a Blob sent as it is with
// options.contentType), token (overrides the X-CSRF-Token header), raw (resolve to the
// successful Response itself, for file downloads), redirectOnExpiry (false keeps the page
// when the session has ended). When the session has ended on a page that knows who was
// signed in, the user is asked to sign in again in place and the request is sent once more
// with the new token, so that nothing typed on the page is lost; cancelling that gives the
// "unauthorized" error and leaves the page as it is.
//
// options.signal ends the request (core/lifetime.js): by default the lifetime of the page on
// display, null for a request that belongs to the tab rather than to a page. An ended request
// neither resolves nor rejects: whoever waited for it belongs to a page that is gone or to a
// request that was superseded, so none of its code runs on, nothing is drawn and no error is
// shown for it; once nothing refers to the promise any more it is collected.
export async function api(path, options = {}) {
  const signal = options.signal === undefined ? pageSignal() : options.signal;
  const ended = () => signal !== null && signal.aborted;
  const method = options.method || 'GET';
  // What is "today" (the day a report counts up to) is the user's day, not the server's UTC
  // one: at 00:30 on the 1st in Berlin it is still the last of the month in UTC.
  const headers = {Accept: 'application/json', 'X-Zentally-Today': todayInputValue()};
  const init = {method, headers, credentials: 'same-origin', redirect: 'follow'};
  if (signal) init.signal = signal;
  if (method !== 'GET') headers['X-CSRF-Token'] = options.token ?? csrfToken();
  if (options.body instanceof Blob) {
    headers['Content-Type'] = options.contentType || 'application/octet-stream';
    init.body = options.body;
  } else if (options.body !== undefined) {
    headers['Content-Type'] = 'application/json';
    init.body = JSON.stringify(options.body);
  }
  let response;
  try {
    response = await fetch(path, init);
  } catch {
    if (ended()) return never();
    throw new ApiError(0, 'network', '');
  }
  if (!response.ok) {
    const text = await bodyText(response);
    if (ended()) return never();
    const error = refusal(response.status, text || '');
    if (error.status === 401 && error.code === 'unauthorized' && options.redirectOnExpiry !== false && !signingOut()) {
      // A page that never learnt who is signed in has nothing typed to keep yet.
      if (await signInAgain(signIn)) return api(path, {...options, signal});
      if (!rememberedUser())
        window.location.assign(`/login?next=${encodeURIComponent(window.location.pathname + window.location.search)}`);
    }
    throw error;
  }
  if (options.raw) return response;
  const text = await bodyText(response);
  if (ended()) return never();
  if (text === null) throw new ApiError(0, 'network', '');
  const data = decode(text);
  if (path === '/api/v1/auth/me') rememberUser(data);
  return data;
}

// The sign-in in place belongs to the tab: the page that asked for it may be left meanwhile.
function signIn(username, password) {
  return api(signInPath, {
    method: 'POST',
    token: signInMarker,
    body: {username, password},
    redirectOnExpiry: false,
    signal: null,
  });
}

// A promise that never settles: what an ended request resolves to (see api()).
function never() {
  return new Promise(() => {});
}

// The body of `response`, or null when it was cut off (the connection dropped, or the request
// ended).
async function bodyText(response) {
  try {
    return await response.text();
  } catch {
    return null;
  }
}

function decode(text) {
  if (text === '') return null;
  try {
    return JSON.parse(text);
  } catch {
    return null;
  }
}

// The ApiError of a refusal with `status` and body `text`, with the envelope's code.
function refusal(status, text) {
  const data = decode(text);
  const error = data && data.error ? data.error : {};
  return new ApiError(status, error.code || 'internal', error.message || '');
}

// Builds "path?a=1&b=2" from the members of `query` that are not empty.
export function withQuery(path, query) {
  const parts = [];
  for (const [name, value] of Object.entries(query)) {
    if (value === undefined || value === null || value === '') continue;
    parts.push(`${encodeURIComponent(name)}=${encodeURIComponent(value)}`);
  }
  return parts.length ? `${path}?${parts.join('&')}` : path;
}
