// An answer that arrives after the user has moved on is dropped: rows asked for by an earlier
// sort never replace those of the sort chosen after it, and a page left while it still waits
// for the server draws nothing into, and changes nothing of, the page that followed.
import assert from 'node:assert/strict';
import {test} from 'node:test';
import {eventually, expectAttribute} from '../support/expect.js';
import {serverAndBrowser} from '../support/fixture.js';
import {assertNoProblems} from '../support/ledger.js';
import {seedReportLedger} from '../support/report-ledger.js';

const fixture = serverAndBrowser({seed: seedReportLedger});

// Holds every request `matches(url)` accepts until `release()`; `requests` are those held,
// `failed` those the page gave up on meanwhile.
async function holdRequests(page, matches) {
  let release;
  const released = new Promise((resolve) => {
    release = resolve;
  });
  const held = {requests: [], failed: [], release: () => release()};
  page.on('requestfailed', (request) => {
    if (held.requests.includes(request)) held.failed.push(request);
  });
  await page.route(
    (url) => matches(url),
    async (route) => {
      held.requests.push(route.request());
      await released;
      // The page may have given the request up: then there is nothing to send on.
      await route.continue().catch(() => {});
    },
  );
  return held;
}

// The amounts of the list's rows, as numbers, in the order shown ("€1,234.50" → 1234.5).
function shownAmounts(page) {
  return page
    .locator('table.records tbody td.cell-amount')
    .allTextContents()
    .then((texts) => texts.map((text) => Number(text.replace(/[^0-9.-]/g, ''))));
}

test('rows sorted again before the first answer arrived are drawn in the order the header says', async () => {
  const base = fixture.server.url;
  const {context, page, guard} = await fixture.signedIn();
  await page.goto(`${base}/expenses`);
  await page.locator('table.records tbody tr', {hasText: 'Concert tickets'}).waitFor();
  const byName = await holdRequests(
    page,
    (url) => url.pathname === '/api/v1/expenses' && url.searchParams.get('sort') === 'name',
  );
  const sortBy = (label) => page.locator('table.records thead button.sort', {hasText: label}).click();

  await sortBy('Name');
  await eventually(
    () => byName.requests.length,
    (count) => assert.equal(count, 1, 'the rows by name asked for'),
  );
  await sortBy('Amount');
  await expectAttribute(page.locator('table.records th[data-field="amount"]'), 'aria-sort', 'ascending');
  // Every table drawn from here on, to see the late answer drawn if it is.
  await page.evaluate(() => {
    window.tablesDrawn = 0;
    new MutationObserver(() => {
      window.tablesDrawn += 1;
    }).observe(document.querySelector('.table-wrap'), {childList: true});
  });
  byName.release();
  // Either the page gave the rows by name up, or they arrive and are drawn.
  await eventually(
    async () => ({given_up: byName.failed.length, drawn: await page.evaluate(() => window.tablesDrawn)}),
    (seen) => assert.ok(seen.given_up === 1 || seen.drawn > 0, JSON.stringify(seen)),
  );

  assert.equal(await page.locator('table.records th[data-field="amount"]').getAttribute('aria-sort'), 'ascending');
  assert.equal(await page.locator('table.records th[aria-sort]').count(), 1, 'one column sorts the rows');
  // By hand from the seeded ledger: the smallest euro amounts first, the rent last.
  const amounts = await shownAmounts(page);
  assert.deepEqual(amounts.slice(0, 3), [7.8, 12.9, 23.4], amounts.join(' '));
  assert.equal(amounts.at(-1), 980, amounts.join(' '));
  assert.equal(new URL(page.url()).searchParams.get('sort'), 'amount');
  assertNoProblems(guard);
  await context.close();
});

test('a page left while it waits for the server changes nothing on the page that follows', async () => {
  const base = fixture.server.url;
  const {context, page, guard} = await fixture.signedIn();
  const giro = fixture.ledger.giro.id;
  // The balance history of an account, asked for beyond its last page: once the account is
  // read it would ask for its history and turn to the last page, in the address too.
  const account = await holdRequests(page, (url) => url.pathname === `/api/v1/accounts/current/${giro}`);
  const history = [];
  page.on('request', (request) => {
    const url = new URL(request.url());
    if (url.pathname === `/api/v1/accounts/current/${giro}/history`) history.push(url.search);
  });
  await page.goto(`${base}/accounts/current/${giro}/history?page=99`);
  await eventually(
    () => account.requests.length,
    (count) => assert.equal(count, 1, 'the account asked for'),
  );

  await page.locator('#sidebar').getByRole('link', {name: 'Expenses', exact: true}).click();
  await page.waitForURL(`${base}/expenses`);
  await page.locator('table.records tbody tr', {hasText: 'Concert tickets'}).waitFor();
  account.release();
  // Either the page left gave its request up, or it went on and turned to another page.
  await eventually(
    () => ({given_up: account.failed.length, history}),
    (seen) => assert.ok(seen.given_up === 1 || seen.history.includes('?page=1'), JSON.stringify(seen)),
  );

  assert.equal(page.url(), `${base}/expenses`);
  assert.deepEqual(history, [], 'the history asked for after its page was left');
  assert.equal(await page.locator('h1').textContent(), 'Expenses');
  assert.equal(await page.locator('#workspace table.records').count(), 1);
  assert.equal(await page.locator('.history-summary, .card-wide').count(), 0, 'nothing of the history drawn');
  assertNoProblems(guard);
  await context.close();
});
