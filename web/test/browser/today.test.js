// "Today" is the day of the person's own calendar, on the page and on the server alike. Just
// after midnight in Berlin UTC still has the day before: the expense form offers her day, and
// what she books for it counts in her net worth at once, on today's row. In New York in the
// evening UTC has the next day already: the form and the net worth both end on her day.
import assert from 'node:assert/strict';
import {test} from 'node:test';
import {guardedPage} from '../support/browser.js';
import {eventually, expectValue} from '../support/expect.js';
import {assertNoProblems, field, request, signIn} from '../support/ledger.js';
import {serverAndBrowser} from '../support/fixture.js';

const eur = 42;
const day = 86400;
const password = 'household password 2026';
// The UTC day the server is in while the tests run; the pages' clocks are set around it, so
// that their day is the next or the one before.
const utcToday = Math.floor(Date.now() / 1000 / day) * day;

async function create(page, path, body) {
  const answer = await request(page, 'POST', path, body);
  assert.equal(answer.status, 201, `${path}: ${JSON.stringify(answer.body)}`);
  return answer.body.id;
}

const fixture = serverAndBrowser({
  seed: async (page) => {
    const giro = await create(page, '/api/v1/accounts/current', {
      name: 'Giro',
      id_user: 1,
      id_currency: eur,
      amount: 1000,
    });
    const nora = await create(page, '/api/v1/users', {username: 'nora', password, id_role: 2, displayname: 'Nora'});
    const checking = await create(page, '/api/v1/accounts/current', {
      name: 'Checking',
      id_user: nora,
      id_currency: eur,
      amount: 1000,
    });
    assert.equal((await request(page, 'PATCH', '/api/v1/settings', {lang: 'de_DE'})).status, 200);
    return {giro, checking};
  },
});

function shown(seconds, locale) {
  return new Intl.DateTimeFormat(locale, {timeZone: 'UTC', year: 'numeric', month: 'short', day: 'numeric'}).format(
    new Date(seconds * 1000),
  );
}

// The last row of the net worth table: its day and its net figure.
async function lastNetWorthRow(page) {
  const rows = await page
    .locator('.report-card tbody tr')
    .evaluateAll((nodes) => nodes.map((row) => [...row.children].map((cell) => cell.textContent.trim())));
  const last = rows[rows.length - 1] || [];
  return [last[0], last[last.length - 1]];
}

async function bookToday(page, base, {words, account, amount, name, create: createLabel}) {
  await page.goto(`${base}/expenses#new`);
  const panel = page.locator('.create-panel');
  await panel.locator('form').waitFor();
  await field(panel, words.amount).fill(amount);
  await field(panel, words.name).fill(name);
  await field(panel, words.account).selectOption(String(account));
  await panel.getByRole('button', {name: createLabel, exact: true}).click();
  await page.locator('table.records tbody tr', {hasText: name}).waitFor();
}

test('just after midnight in Berlin, today is the new day on the form and in the net worth', async () => {
  const base = fixture.server.url;
  // The administrator sees both households' accounts: 1.000 + 1.000 − 12,50.
  const {context, page, guard} = await fixture.signedIn({timezoneId: 'Europe/Berlin', locale: 'de-DE'});
  // 23:30 UTC: 00:30 (in summer 01:30) of the next day in Berlin.
  await page.clock.setFixedTime(new Date((utcToday + day - 1800) * 1000));
  const berlinToday = utcToday + day;
  await page.goto(`${base}/expenses#new`);
  await expectValue(
    field(page.locator('.create-panel'), 'Datum'),
    new Intl.DateTimeFormat('de-DE', {timeZone: 'UTC', day: '2-digit', month: '2-digit', year: 'numeric'}).format(
      new Date(berlinToday * 1000),
    ),
  );
  await bookToday(page, base, {
    words: {amount: 'Betrag', name: 'Name', account: 'Konto'},
    account: fixture.ledger.giro,
    amount: '12,50',
    name: 'Bäckerei',
    create: 'Anlegen',
  });
  const {body} = await request(page, 'GET', '/api/v1/expenses?page_size=10');
  assert.deepEqual(
    body.items.map((row) => [row.name, row.date]),
    [['Bäckerei', berlinToday]],
  );
  await page.goto(`${base}/reports/net-worth`);
  await eventually(
    () => lastNetWorthRow(page),
    (row) => assert.deepEqual(row, [shown(berlinToday, 'de-DE'), '1.987,50\u00a0€']),
  );
  assertNoProblems(guard);
  await context.close();
});

test('in the evening in New York, today is still her day on the form and in the net worth', async () => {
  const base = fixture.server.url;
  await fixture.signedIn().then(({context}) => context.close());
  const {context, page, guard} = await guardedPage(fixture.browser, {
    viewport: {width: 360, height: 800},
    timezoneId: 'America/New_York',
  });
  // 00:30 UTC: 19:30 (in summer 20:30) of the day before in New York.
  await page.clock.setFixedTime(new Date((utcToday + 1800) * 1000));
  const newYorkToday = utcToday - day;
  await signIn(page, base, {username: 'nora', password});
  assert.equal((await request(page, 'POST', '/api/v1/auth/preferences', {lang: 'en_US'})).status, 200);
  await bookToday(page, base, {
    words: {amount: 'Amount', name: 'Name', account: 'Account'},
    account: fixture.ledger.checking,
    amount: '20',
    name: 'Deli',
    create: 'Create',
  });
  const {body} = await request(page, 'GET', '/api/v1/expenses?page_size=10');
  assert.deepEqual(
    body.items.map((row) => [row.name, row.date]),
    [['Deli', newYorkToday]],
  );
  await page.goto(`${base}/reports/net-worth`);
  await eventually(
    () => lastNetWorthRow(page),
    (row) => assert.deepEqual(row, [shown(newYorkToday, 'en-US'), '€980.00']),
  );
  assertNoProblems(guard);
  await context.close();
});
