// Access tokens from a script's side, against the real server: the tokens are made through
// the API a signed-in browser uses, then a shell script with curl (the way a user's cron job
// would) reads and books with a read-write token, is refused the booking with a read-only
// one, sees nothing of an account that is not shared with its user, and is refused once the
// token is revoked.
import assert from 'node:assert/strict';
import {execFile} from 'node:child_process';
import {after, before, test} from 'node:test';
import {promisify} from 'node:util';
import {install, send, signInOverHttp} from '../support/http-ledger.js';
import {startServer} from '../support/server.js';

const run = promisify(execFile);
const admin = {username: 'admin', password: 'correct horse battery'};
const password = 'a long enough password';
let server;

function call(method, path, {body, as = {}} = {}) {
  return send(server, as, method, path, body);
}

// The user's script: one curl call with the token from the environment, as a cron job runs
// it. Prints the status line's code, then the body.
const script = `set -eu
method=$1; path=$2; body=\${3:-}
args=(-s -o "$OUT" -w '%{http_code}' -X "$method" -H "Authorization: Bearer $ZENTALLY_TOKEN")
if [ -n "$body" ]; then args+=(-H 'Content-Type: application/json' --data-binary "$body"); fi
code=$(curl "\${args[@]}" "$ZENTALLY_URL$path")
printf '%s\\n' "$code"
cat "$OUT"
`;

async function fromScript(token, method, path, body = '') {
  const out = `${server.folder}/script-answer`;
  const {stdout} = await run('bash', ['-c', script, 'script', method, path, body], {
    env: {...process.env, ZENTALLY_TOKEN: token, ZENTALLY_URL: server.url, OUT: out},
    timeout: 60000,
  });
  const [code, ...rest] = stdout.split('\n');
  const text = rest.join('\n');
  return {status: Number(code), body: text ? JSON.parse(text) : null};
}

let bob;
let giro;
let hidden;
let category;
let eur;

before(async () => {
  server = await startServer();
  await install(server, admin);
  const root = await signInOverHttp(server, admin);
  for (const username of ['bob', 'carol']) {
    const made = await call('POST', '/api/v1/users', {as: root, body: {username, password, id_role: 2}});
    assert.equal(made.status, 201, JSON.stringify(made.body));
  }
  for (let page = 1; page <= 10 && !eur; page += 1) {
    const listing = await call('GET', `/api/v1/currencies?page=${page}&page_size=100`, {as: root});
    eur = listing.body.items.find((row) => row.iso === 'EUR')?.id;
  }
  category = (await call('POST', '/api/v1/expense-categories', {as: root, body: {name: 'Food'}})).body.id;
  bob = await signInOverHttp(server, {username: 'bob', password});
  const carol = await signInOverHttp(server, {username: 'carol', password});
  giro = (
    await call('POST', '/api/v1/accounts/current', {as: bob, body: {name: 'Giro', id_currency: eur, amount: 100}})
  ).body.id;
  hidden = (
    await call('POST', '/api/v1/accounts/current', {
      as: carol,
      body: {name: 'Carol private', id_currency: eur, amount: 5},
    })
  ).body.id;
  assert.ok(giro && hidden);
});

after(async () => {
  await server?.stop();
});

async function makeToken(mayWrite) {
  const made = await call('POST', '/api/v1/auth/tokens', {
    as: bob,
    body: {name: mayWrite ? 'booking script' : 'report script', may_write: mayWrite, days: 30},
  });
  assert.equal(made.status, 201, JSON.stringify(made.body));
  assert.match(made.body.token, /^ztl_[0-9a-f]{12}_[0-9a-f]{64}$/);
  assert.equal(made.answer.headers.get('set-cookie'), null);
  return made.body;
}

const booking = () =>
  JSON.stringify({
    id_account: giro,
    id_currency: eur,
    id_category: category,
    name: 'Bakery',
    amount: 4.5,
    date: 1767225600,
  });

test('a script reads and books with a read-write token, within its shares', async () => {
  const {token} = await makeToken(true);
  const accounts = await fromScript(token, 'GET', '/api/v1/accounts/current');
  assert.equal(accounts.status, 200);
  assert.deepEqual(
    accounts.body.items.map((row) => row.name),
    ['Giro'],
  );
  const booked = await fromScript(token, 'POST', '/api/v1/expenses', booking());
  assert.equal(booked.status, 201, JSON.stringify(booked.body));
  assert.equal(booked.body.name, 'Bakery');
  const balance = await fromScript(token, 'GET', `/api/v1/accounts/current/${giro}`);
  assert.equal(balance.body.amount, 95.5);
  // Carol's account is not there for Bob's script, neither to read nor to book on.
  assert.equal((await fromScript(token, 'GET', `/api/v1/accounts/current/${hidden}`)).status, 404);
  const beyond = await fromScript(
    token,
    'POST',
    '/api/v1/expenses',
    booking().replace(`"id_account":${giro}`, `"id_account":${hidden}`),
  );
  assert.equal(beyond.status, 422);
  assert.equal(beyond.body.error.code, 'invalid_reference');
  // Pages are not for tokens.
  assert.equal((await fromScript(token, 'GET', '/api/v1/auth/me')).status, 403);
});

test('a read-only token reads and is refused the booking; a revoked token is refused', async () => {
  const made = await makeToken(false);
  const before = await fromScript(made.token, 'GET', '/api/v1/expenses');
  assert.equal(before.status, 200);
  const refused = await fromScript(made.token, 'POST', '/api/v1/expenses', booking());
  assert.equal(refused.status, 403);
  assert.equal(refused.body.error.code, 'forbidden');
  assert.equal((await fromScript(made.token, 'GET', '/api/v1/expenses')).body.total, before.body.total);

  const listed = (await call('GET', '/api/v1/auth/tokens', {as: bob})).body.tokens;
  const row = listed.find((entry) => entry.id === made.id);
  assert.equal(row.may_write, false);
  assert.equal(typeof row.last_used, 'number');
  assert.equal(JSON.stringify(listed).includes(made.token.slice(17)), false);
  assert.equal((await call('DELETE', `/api/v1/auth/tokens/${made.id}`, {as: bob})).status, 200);
  const revoked = await fromScript(made.token, 'GET', '/api/v1/expenses');
  assert.equal(revoked.status, 401);
  assert.equal(revoked.body.error.code, 'unauthorized');
});
