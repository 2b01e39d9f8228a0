// Moving between the pages of the workspace draws them in place: the address, the title, the
// focus and the back and forward buttons behave as on a page load, while the scripts, the
// texts and the signed-in user are not asked for again. A reload and a new tab on a deep
// address load the page whole, as before.
import assert from 'node:assert/strict';
import {test} from 'node:test';
import {expectCount, expectText} from '../support/expect.js';
import {serverAndBrowser} from '../support/fixture.js';
import {assertNoProblems} from '../support/ledger.js';
import {seedReportLedger} from '../support/report-ledger.js';

const fixture = serverAndBrowser({seed: seedReportLedger});

// Every request the page makes from now on, as paths with their queries.
function recordRequests(page) {
  const seen = [];
  page.on('request', (request) => {
    const url = new URL(request.url());
    if (url.protocol.startsWith('http')) seen.push(url.pathname + url.search);
  });
  return seen;
}

// A mark in the page's own memory: it stays exactly as long as no page load replaces it.
async function markDocument(page) {
  await page.evaluate(() => {
    window.movedInPlace = true;
  });
}

async function stillSameDocument(page) {
  return page.evaluate(() => window.movedInPlace === true);
}

async function focusedHeading(page) {
  return page.evaluate(() => (document.activeElement.tagName === 'H1' ? document.activeElement.textContent : null));
}

async function openFromMenu(page, label) {
  await page.locator('#sidebar').getByRole('link', {name: label, exact: true}).click();
}

test('a move draws the next page in place without asking for the scripts, texts or user again', async () => {
  const base = fixture.server.url;
  const {context, page, guard} = await fixture.signedIn();
  await page.locator('.card-grid').waitFor();
  await markDocument(page);
  const requests = recordRequests(page);

  await openFromMenu(page, 'Expenses');
  await page.waitForURL(`${base}/expenses`);
  await page.locator('table.records tbody tr', {hasText: 'Weekly shop'}).first().waitFor();
  assert.equal(await page.title(), 'Expenses');
  assert.equal(await focusedHeading(page), 'Expenses');
  await expectText(page.locator('#sidebar a[aria-current="page"]'), 'Expenses');

  await openFromMenu(page, 'Savings accounts');
  await page.locator('table.records tbody tr', {hasText: 'Rainy-day fund'}).waitFor();
  assert.equal(await page.title(), 'Savings accounts');
  await expectText(page.locator('#sidebar a[aria-current="page"]'), 'Savings accounts');

  assert.ok(await stillSameDocument(page), 'no page load in between');
  const again = requests.filter((path) => /^\/(assets\/|api\/v1\/(i18n|auth\/me|catalogue|ui\/menu))/.test(path));
  assert.deepEqual(again, [], 'asked for again');
  // The pages themselves come from the server, which still decides what each one is.
  assert.ok(requests.includes('/expenses') && requests.includes('/accounts/savings'), requests.join(' '));
  assertNoProblems(guard);
  await context.close();
});

test('back and forward return to the pages as they were, and a reload loads the page whole', async () => {
  const base = fixture.server.url;
  const {context, page, guard} = await fixture.signedIn();
  await page.locator('.card-grid').waitFor();
  await markDocument(page);

  await openFromMenu(page, 'Expenses');
  const row = page.locator('table.records tbody tr', {hasText: 'Concert tickets'});
  await row.waitFor();
  await row.getByRole('link').first().click();
  await page.waitForURL(/\/expenses\/\d+$/);
  const record = page.url();
  await page.locator('form.record-form').waitFor();

  await page.goBack();
  await page.waitForURL(`${base}/expenses`);
  await row.waitFor();
  await expectCount(page.locator('form.record-form'), 0);
  assert.equal(await page.title(), 'Expenses');
  assert.equal(await focusedHeading(page), 'Expenses');

  await page.goBack();
  await page.waitForURL(`${base}/`);
  await page.locator('.card-grid').waitFor();
  await expectText(page.locator('#sidebar a[aria-current="page"]'), 'Dashboard');

  await page.goForward();
  await page.waitForURL(`${base}/expenses`);
  await row.waitFor();
  await page.goForward();
  await page.waitForURL(record);
  await page.locator('form.record-form').waitFor();
  assert.ok(await stillSameDocument(page), 'back and forward stayed in the page');

  // A list's state lives in its address: the reload shows the same search. The search is
  // typed once the list is drawn, not into the form of a page still being drawn.
  await page.goBack();
  await page.waitForURL(`${base}/expenses`);
  await row.waitFor();
  await page.getByRole('searchbox').fill('shop');
  await page.getByRole('searchbox').press('Enter');
  await page.waitForURL(/\/expenses\?.*q=shop/);
  await expectCount(page.locator('table.records tbody tr'), 2);
  const requests = recordRequests(page);
  await page.reload();
  assert.equal(await stillSameDocument(page), false, 'the reload loaded the page anew');
  await expectCount(page.locator('table.records tbody tr'), 2);
  assert.equal(await page.getByRole('searchbox').inputValue(), 'shop');
  assert.ok(requests.includes('/assets/js/app.js'), requests.join(' '));

  // Back and forward from the reloaded page still reach the pages around it.
  await page.goBack();
  await page.waitForURL(`${base}/`);
  await page.locator('.card-grid').waitFor();
  await page.goForward();
  await page.goForward();
  await page.waitForURL(record);
  await page.locator('form.record-form').waitFor();
  assertNoProblems(guard);
  await context.close();
});

test('a new tab opens a deep address directly', async () => {
  const base = fixture.server.url;
  const {context, page, guard} = await fixture.signedIn();
  const {giro} = fixture.ledger;
  const tab = await context.newPage();
  tab.on('pageerror', (error) => guard.problems.push(`page error: ${error.message}`));
  const requests = recordRequests(tab);
  await tab.goto(`${base}/accounts/current/${giro.id}/history`);
  await tab.locator('.chart-box canvas').waitFor();
  assert.equal(await tab.title(), 'Account history');
  // Its own tab asks for its texts and user once, as every first page does.
  assert.equal(requests.filter((path) => path === '/api/v1/auth/me').length, 1);
  assert.equal(requests.filter((path) => path.startsWith('/api/v1/i18n/')).length, 1);

  // From there, on in place.
  await markDocument(tab);
  await openFromMenu(tab, 'Spending timeline');
  await tab.waitForURL(`${base}/reports/spending`);
  await tab.locator('.report-results canvas').first().waitFor();
  assert.ok(await stillSameDocument(tab));
  await page.close();
  assertNoProblems(guard);
  await context.close();
});

test('the import readers and the charts are loaded only when their page opens, once', async () => {
  const base = fixture.server.url;
  const {context, page, guard} = await fixture.signedIn();
  await page.goto(`${base}/`);
  const requests = recordRequests(page);
  await page.locator('.card-grid').waitFor();
  const parts = (name) => requests.filter((path) => path.startsWith(`/assets/js/chunks/${name}-`));

  await openFromMenu(page, 'Expenses');
  await page.locator('table.records tbody tr').first().waitFor();
  assert.deepEqual([...parts('charts'), ...parts('import')], []);

  await openFromMenu(page, 'Spending timeline');
  await page.locator('.report-results canvas').first().waitFor();
  await openFromMenu(page, 'Balance timeline');
  await page.locator('.report-results canvas').first().waitFor();
  assert.equal(parts('charts').length, 1);

  await openFromMenu(page, 'Import expenses and income');
  await page.locator('.import-file').waitFor({state: 'attached'});
  assert.equal(parts('import').length, 1);
  assert.deepEqual(
    requests.filter((path) => path.startsWith('/assets/js/') && !path.startsWith('/assets/js/chunks/')),
    [],
  );
  assertNoProblems(guard);
  await context.close();
});

test('the settings forms work on a page drawn in place; an upgraded server and an ended session get page loads', async () => {
  const base = fixture.server.url;
  const {context, page, guard} = await fixture.signedIn();
  await markDocument(page);
  await openFromMenu(page, 'Settings');
  await page.waitForURL(`${base}/settings`);
  const form = page.locator('form.restore-form');
  await form.getByRole('button', {name: 'Restore'}).click();
  await form.locator('.field-error', {hasText: 'Choose a backup file first.'}).waitFor();
  assert.ok(await stillSameDocument(page));

  // The page was loaded from a server that named other scripts then (an older version): the
  // next page is loaded whole, with the scripts the server names now.
  await page.evaluate(() => {
    // A script that ran once is not fetched again when its address changes.
    document.querySelector('script[type="module"]').setAttribute('src', '/assets/js/app-0.9.js');
  });
  await openFromMenu(page, 'Dashboard');
  await page.waitForURL(`${base}/`);
  await page.locator('.card-grid').waitFor();
  assert.equal(await stillSameDocument(page), false, 'loaded anew');
  await markDocument(page);

  // Signed out elsewhere: the next move is a page load, which the sign-in page answers.
  await context.clearCookies();
  await openFromMenu(page, 'Expenses');
  await page.waitForURL(`${base}/login`);
  await page.locator('#login-form').waitFor();
  assert.equal(await stillSameDocument(page), false);
  assertNoProblems(guard);
  await context.close();
});
