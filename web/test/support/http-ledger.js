// A ledger reached over plain HTTP, without a browser: first-run setup through its form, and
// requests as a signed-in user with his cookie and request-protection token.
import assert from 'node:assert/strict';

// Completes the first-run setup of `server` with `admin` as the administrator.
export async function install(server, admin) {
  const page = await (await fetch(`${server.url}/setup?lang=en_US`)).text();
  const token = page.match(/name="csrf" value="([0-9a-f]+)"/)[1];
  const form = new URLSearchParams({
    csrf: token,
    lang: 'en_US',
    theme: 'default',
    instance_name: 'Household',
    default_currency: '',
    username: admin.username,
    password: admin.password,
    password_confirm: admin.password,
    displayname: 'Alex Admin',
  });
  const done = await fetch(`${server.url}/setup`, {
    method: 'POST',
    headers: {'Content-Type': 'application/x-www-form-urlencoded'},
    body: form.toString(),
    redirect: 'manual',
  });
  assert.equal(done.status, 303, await done.text());
}

// {status, body} of one request; `as` is {cookie, csrf} of a session, or {} for none.
export async function send(server, as, method, path, body) {
  const headers = {Accept: 'application/json'};
  if (as.cookie) headers.Cookie = as.cookie;
  if (as.csrf && method !== 'GET') headers['X-CSRF-Token'] = as.csrf;
  if (body !== undefined) headers['Content-Type'] = 'application/json';
  const answer = await fetch(`${server.url}${path}`, {
    method,
    headers,
    body: body === undefined ? undefined : JSON.stringify(body),
    redirect: 'manual',
  });
  const text = await answer.text();
  return {status: answer.status, body: text ? JSON.parse(text) : null, answer};
}

// The session {cookie, csrf} of `user` ({username, password}) signed in.
export async function signInOverHttp(server, user) {
  const answer = await send(server, {csrf: 'login'}, 'POST', '/api/v1/auth/login', user);
  assert.equal(answer.status, 200, JSON.stringify(answer.body));
  return {cookie: answer.answer.headers.get('set-cookie').split(';')[0], csrf: answer.body.csrf};
}
