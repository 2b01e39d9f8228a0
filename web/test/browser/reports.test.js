// The six report pages draw their charts and tables from a real server in both themes,
// without accessibility findings, console errors or CSP violations; an empty period shows
// where to enter data, a backwards period is refused before asking the server, and the
// pages fit a phone's width in German.
import assert from 'node:assert/strict';
import {test} from 'node:test';
import {accessibilityProblems, guardedPage} from '../support/browser.js';
import {assertNoProblems, completeSetup, signIn} from '../support/ledger.js';
import {serverAndBrowser} from '../support/fixture.js';
import {call, seedReportLedger} from '../support/report-ledger.js';

const fixture = serverAndBrowser();

const reports = [
  {path: '/reports/expense-categories', heading: 'Expense breakdown', currencies: ['EUR', 'USD'], row: 'Housing'},
  {path: '/reports/spending', heading: 'Spending timeline', currencies: ['EUR', 'USD'], row: ''},
  {path: '/reports/estimates', heading: 'Estimates', currencies: ['EUR', 'USD'], row: 'Planned'},
  {path: '/reports/balances', heading: 'Balance timeline', currencies: ['EUR', 'USD'], row: 'Household account'},
  {path: '/reports/balance-projection', heading: 'Balance projection', currencies: ['EUR', 'USD'], row: 'Total'},
  {path: '/reports/fund-distribution', heading: 'Fund distribution', currencies: ['EUR', 'USD'], row: 'Rainy-day fund'},
];

// Waits (bounded) until `read` gives a value that `accept` takes; fails with the last one.
async function eventually(read, accept, what, timeout = 10000) {
  const end = Date.now() + timeout;
  let value;
  for (;;) {
    value = await read();
    if (accept(value)) return value;
    if (Date.now() > end) assert.fail(`${what}: last seen ${JSON.stringify(value)}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

// The currency headings of the report cards, once every card's chart has been drawn.
async function drawnCurrencies(page) {
  return page.evaluate(() => {
    const cards = [...document.querySelectorAll('.report-card')];
    const drawn = cards.every((card) => {
      const canvas = card.querySelector('canvas');
      return canvas && canvas.width > 0 && canvas.height > 0 && card.querySelector('tbody tr');
    });
    return drawn ? cards.map((card) => card.querySelector('h2').textContent) : [];
  });
}

let seeded = false;

async function signedIn(options) {
  const base = fixture.server.url;
  const opened = await guardedPage(fixture.browser, options);
  if (!seeded) {
    await completeSetup(opened.page, base);
    await signIn(opened.page, base);
    await seedReportLedger(opened.page);
    seeded = true;
  } else {
    await signIn(opened.page, base);
  }
  return opened;
}

test('every report draws its charts and tables in both themes', async () => {
  const base = fixture.server.url;
  const {context, page, guard} = await signedIn();
  for (const theme of ['default', 'dark']) {
    await call(page, 'PATCH', '/api/v1/settings', {theme});
    for (const report of reports) {
      await page.goto(`${base}${report.path}`);
      await page.locator('h1', {hasText: report.heading}).waitFor();
      await eventually(() => drawnCurrencies(page), (seen) => JSON.stringify(seen) === JSON.stringify(report.currencies),
          `${report.path} (${theme}) cards`);
      if (report.row) {
        await eventually(() => page.locator('.report-card tbody tr', {hasText: report.row}).count(), (count) => count > 0,
            `${report.path} row ${report.row}`);
      }
      // Money is written with its currency, as the user's language writes it.
      const cells = await page.locator('.report-card td.numeric').allTextContents();
      assert.ok(cells.some((cell) => /€/.test(cell)), `${report.path}: euro amounts in ${cells.slice(0, 4)}`);
      assert.deepEqual(await accessibilityProblems(page), [], `${report.path} in the ${theme} theme`);
    }
  }
  // The filters reach the server: one currency leaves one card.
  await page.goto(`${base}/reports/spending`);
  await eventually(() => drawnCurrencies(page), (seen) => seen.length === 2, 'spending before filtering');
  await page.locator('select[name="id_currency"] option', {hasText: '(USD)'}).waitFor({state: 'attached'});
  const usd = await page.locator('select[name="id_currency"] option', {hasText: '(USD)'}).getAttribute('value');
  await page.locator('select[name="id_currency"]').selectOption(usd);
  await page.getByRole('button', {name: 'Show'}).click();
  await eventually(() => drawnCurrencies(page), (seen) => JSON.stringify(seen) === '["USD"]', 'spending in dollars');
  assert.match(page.url(), new RegExp(`id_currency=${usd}`));
  await call(page, 'PATCH', '/api/v1/settings', {theme: 'default'});
  assertNoProblems(guard);
  await context.close();
});

test('an empty period links to data entry and a backwards one is refused', async () => {
  const base = fixture.server.url;
  const {context, page, guard} = await signedIn();
  await page.goto(`${base}/reports/expense-categories`);
  await page.locator('select[name="period"]').selectOption('custom');
  await page.locator('input[name="from"]').fill('2001-03-01');
  await page.locator('input[name="to"]').fill('2001-03-31');
  await page.getByRole('button', {name: 'Show'}).click();
  const empty = page.locator('.report-empty');
  await empty.waitFor();
  assert.equal(await empty.locator('a').getAttribute('href'), '/expenses');
  assert.equal(await page.locator('.report-card').count(), 0);

  await page.locator('input[name="to"]').fill('2001-02-01');
  await page.getByRole('button', {name: 'Show'}).click();
  await eventually(() => page.locator('.report-filter-box [role="alert"]').textContent(), (text) => /before the start/.test(text),
      'the backwards period message');
  assert.equal(await page.locator('input[name="to"]').getAttribute('aria-invalid'), 'true');
  // A reload keeps the chosen period.
  await page.locator('input[name="to"]').fill('2001-03-31');
  await page.getByRole('button', {name: 'Show'}).click();
  await empty.waitFor();
  await page.reload();
  await page.locator('.report-empty').waitFor();
  assert.equal(await page.locator('input[name="from"]').inputValue(), '2001-03-01');
  assertNoProblems(guard);
  await context.close();
});

test('reports fit a phone in German', async () => {
  const base = fixture.server.url;
  const {context, page, guard} = await signedIn({viewport: {width: 360, height: 740}, locale: 'de-DE'});
  await call(page, 'PATCH', '/api/v1/settings', {lang: 'de_DE'});
  for (const report of reports) {
    await page.goto(`${base}${report.path}`);
    await eventually(() => drawnCurrencies(page), (seen) => seen.length === report.currencies.length, `${report.path} in German`);
    const width = await page.evaluate(() => [document.documentElement.clientWidth, document.documentElement.scrollWidth]);
    assert.ok(width[1] <= width[0], `${report.path} is ${width[1]} px wide for ${width[0]} px`);
  }
  await page.goto(`${base}/reports/spending`);
  await page.getByText('Zeitraum', {exact: true}).waitFor();
  const amounts = await page.locator('.report-card td.numeric').allTextContents();
  assert.ok(amounts.some((text) => /\d,\d\d\s€/.test(text)), `German money in ${amounts.slice(0, 3)}`);
  await call(page, 'PATCH', '/api/v1/settings', {lang: 'en_US'});
  assertNoProblems(guard);
  await context.close();
});
