// The pages' answers to what a role may do (core/roles.js) are the server's: for the
// administrator, a user and a read-only user, signed in for real, what the page would offer
// is what the server then does. A page that offered a write, an import or the user
// administration the server refuses (or hid one it takes) fails here.
import assert from 'node:assert/strict';
import {after, before, test} from 'node:test';
import {isAdministrator, mayImport, mayWrite, roleOf} from '../../src/core/roles.js';
import {install, send, signInOverHttp} from '../support/http-ledger.js';
import {startServer} from '../support/server.js';

const admin = {username: 'admin', password: 'correct horse battery'};
const password = 'household password 2026';
let server;

before(async () => {
  server = await startServer();
  await install(server, admin);
  const session = await signInOverHttp(server, admin);
  for (const [username, role] of [
    ['mia', 2],
    ['rita', 3],
  ]) {
    const made = await send(server, session, 'POST', '/api/v1/users', {username, password, id_role: role});
    assert.equal(made.status, 201, JSON.stringify(made.body));
  }
});

after(async () => {
  await server?.stop();
});

test('what a page offers each role is what the server does for it', async () => {
  for (const [username, userPassword] of [
    ['admin', admin.password],
    ['mia', password],
    ['rita', password],
  ]) {
    const session = await signInOverHttp(server, {username, password: userPassword});
    const me = (await send(server, session, 'GET', '/api/v1/auth/me')).body;
    const role = roleOf(me);
    const users = await send(server, session, 'GET', '/api/v1/users');
    assert.equal(isAdministrator(role), users.status === 200, `${username}: the user administration (${users.status})`);
    const bank = await send(server, session, 'POST', '/api/v1/banks', {name: `Bank of ${username}`});
    assert.equal(mayWrite(role), bank.status === 201, `${username}: a record written (${bank.status})`);
    const preview = await send(server, session, 'POST', '/api/v1/import/preview', {});
    assert.equal(mayImport(role), preview.status !== 403, `${username}: an import (${preview.status})`);
    // Each role is tried: the three answers differ between them.
    assert.deepEqual(
      [username, users.status === 200, bank.status === 201, preview.status !== 403],
      {admin: ['admin', true, true, true], mia: ['mia', false, true, true], rita: ['rita', false, false, false]}[
        username
      ],
    );
  }
});
