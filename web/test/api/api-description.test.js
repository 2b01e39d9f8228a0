// The API description against the real server: the document is valid OpenAPI 3.1, and what
// the server answers is what it says. A small ledger is made through the API itself; then
// every described GET is called, a row of every record type is created, read, changed and
// deleted, and a few refusals are provoked. Every answer must be described for its path,
// method and status, and its body must fit the described schema.
import assert from 'node:assert/strict';
import {after, before, test} from 'node:test';
import {Validator} from '@seriousme/openapi-schema-validator';
import Ajv2020 from 'ajv/dist/2020.js';
import {install} from '../support/http-ledger.js';
import {startServer} from '../support/server.js';

const admin = {username: 'admin', password: 'correct horse battery'};
let server;
let doc;
let ajv;
let session = {cookie: '', csrf: ''};
const seen = new Set();

function pointer(...parts) {
  return parts.map((part) => encodeURIComponent(String(part).replaceAll('~', '~0').replaceAll('/', '~1'))).join('/');
}

function resolved(object) {
  if (!object.$ref) return {object, at: null};
  const at = object.$ref.slice(1);
  let target = doc;
  for (const part of at.split('/').slice(1)) target = target[part.replaceAll('~1', '/').replaceAll('~0', '~')];
  return {object: target, at};
}

// Fails unless `template` `method` is described with `status`, and the body fits its schema.
function check(method, template, status, text, contentType) {
  const operation = doc.paths[template]?.[method.toLowerCase()];
  assert.ok(operation, `${method} ${template} is not described`);
  const described = operation.responses[String(status)];
  assert.ok(described, `${method} ${template} answered ${status}, which is not described: ${text}`);
  seen.add(`${method} ${template} ${status}`);
  const {object: response, at} = resolved(described);
  const json = response.content?.['application/json'];
  if (!json) {
    if (!response.content) assert.equal(text, '', `${method} ${template} ${status} has a body`);
    return;
  }
  assert.match(contentType, /^application\/json/);
  const location = at
    ? `${at.split('/').map(encodeURIComponent).join('/')}/content/application~1json/schema`
    : `/${pointer('paths', template, method.toLowerCase(), 'responses', status, 'content', 'application/json', 'schema')}`;
  const validate = ajv.getSchema(`api#${location}`);
  assert.ok(validate, `no schema at ${location}`);
  const body = JSON.parse(text);
  if (!validate(body)) {
    assert.fail(
      `${method} ${template} ${status}: ${JSON.stringify(validate.errors.slice(0, 3))}\n${text.slice(0, 600)}`,
    );
  }
}

// A body the server took must fit the request schema described for it.
function checkRequest(method, template, body) {
  const location = `/${pointer('paths', template, method.toLowerCase(), 'requestBody', 'content', 'application/json', 'schema')}`;
  const validate = ajv.getSchema(`api#${location}`);
  assert.ok(validate, `${method} ${template} takes a body that is not described`);
  if (!validate(body))
    assert.fail(`${method} ${template} took ${JSON.stringify(body)}: ${JSON.stringify(validate.errors)}`);
}

// The members a create of `type` is described to need.
function requiredMembers(type) {
  const schema = doc.paths[`/api/v1/${type}`].post.requestBody.content['application/json'].schema;
  return schema.required ?? [];
}

// One request as the signed-in administrator (or as `as`), checked against the document.
async function call(method, template, {params = {}, query = {}, body, as = session, type = 'application/json'} = {}) {
  let path = template;
  for (const [name, value] of Object.entries(params)) path = path.replace(`{${name}}`, encodeURIComponent(value));
  const search = new URLSearchParams(query).toString();
  const headers = {};
  if (as.cookie) headers.Cookie = as.cookie;
  if (as.csrf && method !== 'GET') headers['X-CSRF-Token'] = as.csrf;
  if (as.token) headers.Authorization = `Bearer ${as.token}`;
  if (body !== undefined) headers['Content-Type'] = type;
  const answer = await fetch(`${server.url}${path}${search ? `?${search}` : ''}`, {
    method,
    headers,
    body: body === undefined ? undefined : typeof body === 'string' ? body : JSON.stringify(body),
    redirect: 'manual',
  });
  const text = await answer.text();
  check(method, template, answer.status, text, answer.headers.get('content-type') || '');
  if (answer.ok && body !== undefined && type === 'application/json') checkRequest(method, template, body);
  return {
    status: answer.status,
    body: text && /json/.test(answer.headers.get('content-type')) ? JSON.parse(text) : text,
    answer,
  };
}

async function signIn(user) {
  const answer = await call('POST', '/api/v1/auth/login', {body: user, as: {csrf: 'login'}});
  assert.equal(answer.status, 200);
  const cookie = answer.answer.headers.get('set-cookie').split(';')[0];
  return {cookie, csrf: answer.body.csrf};
}

before(async () => {
  server = await startServer();
  await install(server, admin);
  doc = await (await fetch(`${server.url}/api/v1/openapi.json`)).json();
  ajv = new Ajv2020({strict: false, allErrors: true, validateSchema: false});
  ajv.addSchema(doc, 'api');
  session = await signIn(admin);
});

after(async () => {
  await server?.stop();
});

test('the document is valid OpenAPI 3.1', async () => {
  const result = await new Validator().validate(doc);
  assert.equal(result.valid, true, JSON.stringify(result.errors, null, 1)?.slice(0, 3000));
  assert.equal(doc.openapi, '3.1.0');
  assert.equal((await call('GET', '/api/v1/openapi.json', {as: {}})).status, 200);
});

// The rows of the small ledger, by record type, filled as they are created.
const made = {};

async function currencyId(iso) {
  for (let page = 1; page <= 10; page += 1) {
    const listing = await call('GET', '/api/v1/currencies', {query: {page, page_size: 100}});
    const found = listing.body.items.find((row) => row.iso === iso);
    if (found) return found.id;
    if (listing.body.items.length < 100) break;
  }
  throw new Error(`no currency ${iso}`);
}

test('every record type is created, read, listed, changed and deleted as described', async () => {
  const eur = await currencyId('EUR');
  const day = 1767225600; // 2026-01-01 UTC
  const me = (await call('GET', '/api/v1/auth/me')).body;
  // In the order their references need; deleted the other way round.
  const bodies = [
    ['countries', () => ({name: 'Testland', iso: 'TL'})],
    ['currencies', () => ({name: 'Test crown', iso: 'TSC'})],
    ['banks', () => ({name: 'Test bank', id_country: made.countries})],
    ['expense-categories', () => ({name: 'Groceries'})],
    ['accounts/current', () => ({id_user: me.id, name: 'Giro', id_currency: eur, amount: 1000})],
    ['accounts/savings', () => ({id_user: me.id, name: 'Savings', id_currency: eur, amount: 500, interest_rate: 1.5})],
    [
      'accounts/credit',
      () => ({id_user: me.id, name: 'Card', id_currency: eur, amount: 0, id_current_account: made['accounts/current']}),
    ],
    ['income', () => ({id_account: made['accounts/current'], name: 'Salary', amount: 2000, date: day})],
    [
      'planned-income',
      () => ({id_account: made['accounts/current'], name: 'Bonus', amount: 300, date: day + 86400, status: 0}),
    ],
    [
      'recurring-income',
      () => ({
        id_account: made['accounts/current'],
        name: 'Rent in',
        amount: 400,
        date: day,
        interval_count: 1,
        interval_unit: 'month',
      }),
    ],
    [
      'expenses',
      () => ({
        id_account: made['accounts/current'],
        id_currency: eur,
        id_category: made['expense-categories'],
        name: 'Market',
        amount: 42.5,
        date: day,
      }),
    ],
    [
      'planned-expenses',
      () => ({id_account: made['accounts/current'], id_currency: eur, name: 'Tyres', amount: 200, date: day + 86400}),
    ],
    [
      'recurring-expenses',
      () => ({
        id_account: made['accounts/current'],
        name: 'Phone',
        amount: 20,
        date: day,
        interval_count: 1,
        interval_unit: 'month',
      }),
    ],
    [
      'transfers',
      () => ({
        id_account: made['accounts/current'],
        id_to_savings: made['accounts/savings'],
        direction: 'out',
        name: 'Put by',
        amount: 50,
        date: day,
      }),
    ],
    ['budgets', () => ({id_category: made['expense-categories'], id_currency: eur, amount: 300, date: day})],
    ['debts', () => ({id_account: made['accounts/current'], name: 'Loan', amount: 900, date: day})],
    ['taxes', () => ({id_account: made['accounts/current'], name: 'Property tax', amount: 120, date: day})],
    ['users', () => ({username: 'robin', password: 'another long secret', displayname: 'Robin', id_role: 2})],
  ];
  for (const [type, body] of bodies) {
    // Each member the description says a create needs is refused when left out.
    for (const member of requiredMembers(type)) {
      const {[member]: _left, ...rest} = body();
      const refused = await call('POST', `/api/v1/${type}`, {body: rest});
      assert.equal(refused.status, 422, `${type} without ${member}: ${JSON.stringify(refused.body)}`);
    }
    // And the members it needs are enough, but where a rule spans columns: a transfer goes
    // to exactly one account, which the description says in words.
    const needed = Object.fromEntries(
      Object.entries(body()).filter(([member]) => requiredMembers(type).includes(member)),
    );
    const least = await call('POST', `/api/v1/${type}`, {body: needed});
    if (type === 'transfers') {
      assert.equal(least.body.error?.code, 'constraint');
    } else {
      assert.equal(least.status, 201, `${type} with ${JSON.stringify(needed)}: ${JSON.stringify(least.body)}`);
      assert.equal((await call('DELETE', `/api/v1/${type}/{id}`, {params: {id: least.body.id}})).status, 204);
    }
    const created = await call('POST', `/api/v1/${type}`, {body: body()});
    assert.equal(created.status, 201, `${type}: ${JSON.stringify(created.body)}`);
    made[type] = created.body.id;
    assert.equal((await call('GET', `/api/v1/${type}/{id}`, {params: {id: made[type]}})).status, 200);
    const change =
      type === 'budgets' ? {amount: 350} : type === 'users' ? {displayname: 'Robin R'} : {name: `Changed ${type}`};
    assert.equal((await call('PATCH', `/api/v1/${type}/{id}`, {params: {id: made[type]}, body: change})).status, 200);
  }
  // Nobody writes the roles.
  assert.equal((await call('POST', '/api/v1/roles', {body: {name: 'Guest'}})).status, 403);

  await everyDescribedGet();
  await everyListingParameter();
  await refusals(eur, me);

  for (const [type] of bodies.toReversed()) {
    const removed = await call('DELETE', `/api/v1/${type}/{id}`, {params: {id: made[type]}});
    assert.equal(removed.status, 204, `${type}: ${JSON.stringify(removed.body)}`);
  }
});

// The sample value of a path parameter of `template`.
function paramsFor(template) {
  const params = {locale: 'en_US', name: 'spending', action: 'enable'};
  const type = template.match(/^\/api\/v1\/(.+)\/\{id\}/)?.[1];
  if (type) params.id = type === 'roles' ? 1 : made[type];
  return params;
}

async function everyDescribedGet() {
  for (const [template, item] of Object.entries(doc.paths)) {
    if (!item.get) continue;
    if (template === '/api/v1/import/rules/{id}') continue;
    const answer = await call('GET', template, {params: paramsFor(template)});
    assert.equal(answer.status, 200, `GET ${template}: ${JSON.stringify(answer.body).slice(0, 300)}`);
  }
}

// A value each described query parameter takes.
function sample(parameter) {
  const {name, schema} = parameter;
  if (name === 'sort') return schema.enum.at(-1);
  if (schema.pattern) return '10.5';
  if (schema.type === 'string') return 'a';
  if (name === 'from') return '0';
  if (name === 'to') return '2000000000';
  if (schema.minimum !== undefined) return String(Math.max(1, schema.minimum));
  return '0';
}

async function everyListingParameter() {
  for (const [template, item] of Object.entries(doc.paths)) {
    for (const parameter of item.get?.parameters ?? []) {
      if (parameter.in !== 'query' || parameter.style === 'form') continue;
      const answer = await call('GET', template, {
        params: paramsFor(template),
        query: {[parameter.name]: sample(parameter)},
      });
      assert.equal(answer.status, 200, `GET ${template}?${parameter.name}: ${JSON.stringify(answer.body)}`);
    }
  }
}

async function refusals(eur, me) {
  const cases = [
    ['GET', '/api/v1/expenses/{id}', {params: {id: 999999}}, 404, 'not_found'],
    ['GET', '/api/v1/expenses/{id}', {params: {id: 'abc'}}, 422, 'invalid_input'],
    ['GET', '/api/v1/expenses', {query: {page_size: 101}}, 422, 'invalid_input'],
    ['GET', '/api/v1/auth/me', {as: {}}, 401, 'unauthorized'],
    ['POST', '/api/v1/expenses', {body: {name: 'x'}, as: {cookie: session.cookie}}, 403, 'csrf'],
    ['POST', '/api/v1/expenses', {body: {}}, 422, 'invalid_input'],
    ['POST', '/api/v1/expenses', {body: 'name=x', type: 'text/plain'}, 415, 'invalid_input'],
    ['POST', '/api/v1/expenses', {body: '{', type: 'application/json'}, 400, 'invalid_input'],
    [
      'POST',
      '/api/v1/accounts/current',
      {body: {id_user: me.id, name: 'Twin', id_currency: 999999, amount: 1}},
      409,
      'constraint',
    ],
    ['DELETE', '/api/v1/users/{id}', {params: {id: me.id}}, 409, 'self_admin'],
    ['PATCH', '/api/v1/users/{id}', {params: {id: made.users}, body: {password: 'short'}}, 422, 'password_length'],
    ['GET', '/api/v1/i18n/{locale}', {params: {locale: 'xx_XX'}}, 404, 'not_found'],
    ['GET', '/api/v1/reports/{name}', {params: {name: 'nothing'}}, 404, 'not_found'],
    ['POST', '/api/v1/setup/restore', {body: 'x', type: 'application/octet-stream'}, 404, 'not_found'],
    ['PATCH', '/api/v1/settings', {body: {colour: 'red'}}, 422, 'invalid_input'],
    [
      'POST',
      '/api/v1/auth/login',
      {body: {username: 'admin', password: 'wrong password'}, as: {csrf: 'login'}},
      401,
      'login_failed',
    ],
  ];
  for (const [method, template, options, status, code] of cases) {
    const answer = await call(method, template, options);
    assert.equal(answer.status, status, `${method} ${template}: ${JSON.stringify(answer.body)}`);
    assert.equal(answer.body.error.code, code);
  }
  assert.ok(eur > 0);
}

test('the fixed routes that write answer as described', async () => {
  assert.equal((await call('PATCH', '/api/v1/settings', {body: {theme: 'default'}})).status, 200);
  assert.equal((await call('POST', '/api/v1/auth/preferences', {body: {lang: null}})).status, 200);
  assert.equal((await call('POST', '/api/v1/auth/displayname', {body: {displayname: 'Alex A'}})).status, 200);
  const category = await call('POST', '/api/v1/expense-categories', {body: {name: 'Rules'}});
  const rule = await call('POST', '/api/v1/import/rules', {body: {payee: 'Market', id_category: category.body.id}});
  assert.equal(rule.status, 201);
  assert.equal(
    (await call('PATCH', '/api/v1/import/rules/{id}', {params: {id: rule.body.id}, body: {payee: 'Bazaar'}})).status,
    200,
  );
  assert.equal((await call('DELETE', '/api/v1/import/rules/{id}', {params: {id: rule.body.id}})).status, 204);
  const plugins = (await call('GET', '/api/v1/plugins')).body;
  for (const action of ['enable', 'disable']) {
    assert.equal(
      (await call('POST', '/api/v1/plugins/{id}/{action}', {params: {id: plugins[0].id, action}})).status,
      200,
    );
  }
  const token = await call('POST', '/api/v1/auth/tokens', {body: {name: 'Script', may_write: false, days: 90}});
  assert.equal(token.status, 201);
  assert.equal((await call('GET', '/api/v1/auth/tokens')).status, 200);
  const byToken = {token: token.body.token};
  assert.equal((await call('GET', '/api/v1/expense-categories', {as: byToken})).status, 200);
  assert.equal((await call('POST', '/api/v1/expense-categories', {as: byToken, body: {name: 'No'}})).status, 403);
  assert.equal((await call('DELETE', '/api/v1/auth/tokens/{id}', {params: {id: token.body.id}})).status, 200);
  assert.equal((await call('GET', '/api/v1/expense-categories', {as: byToken})).status, 401);
  assert.equal((await call('POST', '/api/v1/auth/logout')).status, 200);
  assert.equal((await call('GET', '/api/v1/auth/me')).status, 401);
  session = await signIn(admin);
});

test('the trash and the undo answer as described', async () => {
  const eur = await currencyId('EUR');
  const me = (await call('GET', '/api/v1/auth/me')).body;
  const account = await call('POST', '/api/v1/accounts/current', {
    body: {id_user: me.id, name: 'Bin', id_currency: eur, amount: 10},
  });
  const expense = await call('POST', '/api/v1/expenses', {
    body: {id_account: account.body.id, id_currency: eur, name: 'Lost', amount: 1, date: 1767225600},
  });
  assert.equal((await call('DELETE', '/api/v1/expenses/{id}', {params: {id: expense.body.id}})).status, 204);
  const bin = (await call('GET', '/api/v1/trash')).body.items;
  const lost = bin.find((entry) => entry.before.name === 'Lost');
  const restored = await call('POST', '/api/v1/trash/{id}/restore', {params: {id: lost.id}});
  assert.equal(restored.status, 201);
  assert.deepEqual([restored.body.id, restored.body.path], [expense.body.id, 'expenses']);
  assert.equal((await call('POST', '/api/v1/trash/{id}/restore', {params: {id: lost.id}})).status, 404);
  // The first test's bookings lost their account when it was deleted after them.
  const orphan = bin.find((entry) => entry.before.name === 'Market');
  const refused = await call('POST', '/api/v1/trash/{id}/restore', {params: {id: orphan.id}});
  assert.equal(refused.body.error.code, 'restore_account_missing');
  // Undoing the put-back deletes the expense; undoing that puts it back.
  const undone = await call('POST', '/api/v1/changes/undo');
  assert.deepEqual(undone.body, {action: 'delete', id: expense.body.id, path: 'expenses'});
  assert.equal((await call('POST', '/api/v1/changes/undo')).body.action, 'create');
  const changes = await call('GET', '/api/v1/expenses/{id}/changes', {params: {id: expense.body.id}});
  assert.deepEqual(
    changes.body.items.map((entry) => entry.action),
    ['create', 'delete', 'create', 'delete', 'create'],
  );
  assert.equal((await call('DELETE', '/api/v1/expenses/{id}', {params: {id: expense.body.id}})).status, 204);
  assert.equal((await call('DELETE', '/api/v1/accounts/current/{id}', {params: {id: account.body.id}})).status, 204);
});
