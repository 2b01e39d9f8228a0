// The six report pages draw their charts and tables from a real server in both themes,
// without accessibility findings, console errors or CSP violations; an empty period shows
// where to enter data, a backwards period is refused before asking the server, and the
// pages fit a phone's width in German.
import assert from 'node:assert/strict';
import {test} from 'node:test';
import {accessibilityProblems} from '../support/browser.js';
import {assertNoProblems} from '../support/ledger.js';
import {serverAndBrowser} from '../support/fixture.js';
import {eventually, expectAttribute, expectCount, expectValue} from '../support/expect.js';
import {call, dayFromToday, seedReportLedger} from '../support/report-ledger.js';

const fixture = serverAndBrowser({seed: seedReportLedger});

// The seeded entries lie from three weeks before today to three weeks after it, which a
// preset such as "this month" covers only in the middle of a month; the period reports are
// opened on a period around today, so the test holds on every day of the year.
const isoDay = (seconds) => new Date(seconds * 1000).toISOString().slice(0, 10);
const aroundToday = `?period=custom&from=${isoDay(dayFromToday(-30))}&to=${isoDay(dayFromToday(30))}`;

const reports = [
  {
    path: '/reports/expense-categories',
    query: aroundToday,
    heading: 'Expense breakdown',
    currencies: ['EUR', 'USD'],
    row: 'Housing',
  },
  {path: '/reports/spending', query: aroundToday, heading: 'Spending timeline', currencies: ['EUR', 'USD'], row: ''},
  {path: '/reports/estimates', query: aroundToday, heading: 'Estimates', currencies: ['EUR', 'USD'], row: 'Planned'},
  {path: '/reports/balances', heading: 'Balance timeline', currencies: ['EUR', 'USD'], row: 'Household account'},
  {path: '/reports/balance-projection', heading: 'Balance projection', currencies: ['EUR', 'USD'], row: 'Total'},
  {path: '/reports/fund-distribution', heading: 'Fund distribution', currencies: ['EUR', 'USD'], row: 'Rainy-day fund'},
];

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

test('every report draws its charts and tables in both themes', async () => {
  const base = fixture.server.url;
  const {context, page, guard} = await fixture.signedIn();
  for (const theme of ['default', 'dark']) {
    await call(page, 'PATCH', '/api/v1/settings', {theme});
    for (const report of reports) {
      await page.goto(`${base}${report.path}${report.query || ''}`);
      await page.locator('h1', {hasText: report.heading}).waitFor();
      await eventually(
        () => drawnCurrencies(page),
        (seen) => assert.deepEqual(seen, report.currencies, `${report.path} (${theme}) cards`),
      );
      if (report.row) {
        await eventually(
          () => page.locator('.report-card tbody tr', {hasText: report.row}).count(),
          (count) => assert.ok(count > 0, `${report.path} row ${report.row}`),
        );
      }
      // Money is written with its currency, as the user's language writes it.
      await eventually(
        () => page.locator('.report-card td.numeric').allTextContents(),
        (cells) =>
          assert.ok(
            cells.some((cell) => /€/.test(cell)),
            `${report.path}: euro amounts in ${cells.slice(0, 4)}`,
          ),
      );
      assert.deepEqual(await accessibilityProblems(page), [], `${report.path} in the ${theme} theme`);
    }
  }
  // The filters reach the server: one currency leaves one card.
  await page.goto(`${base}/reports/spending${aroundToday}`);
  await eventually(
    () => drawnCurrencies(page),
    (seen) => assert.equal(seen.length, 2, 'spending before filtering'),
  );
  await page.locator('select[name="id_currency"] option', {hasText: /^USD \u00b7/}).waitFor({state: 'attached'});
  const usd = await page.locator('select[name="id_currency"] option', {hasText: /^USD \u00b7/}).getAttribute('value');
  await page.locator('select[name="id_currency"]').selectOption(usd);
  await page.getByRole('button', {name: 'Show'}).click();
  await eventually(
    () => drawnCurrencies(page),
    (seen) => assert.deepEqual(seen, ['USD'], 'spending in dollars'),
  );
  assert.match(page.url(), new RegExp(`id_currency=${usd}`));
  await call(page, 'PATCH', '/api/v1/settings', {theme: 'default'});
  assertNoProblems(guard);
  await context.close();
});

test('an empty period links to data entry and a backwards one is refused', async () => {
  const base = fixture.server.url;
  const {context, page, guard} = await fixture.signedIn();
  await page.goto(`${base}/reports/expense-categories`);
  await page.locator('select[name="period"]').selectOption('custom');
  await page.locator('input[name="from"]').fill('2001-03-01');
  await page.locator('input[name="to"]').fill('2001-03-31');
  await page.getByRole('button', {name: 'Show'}).click();
  const empty = page.locator('.report-empty');
  await empty.waitFor();
  await expectAttribute(empty.locator('a'), 'href', '/expenses', 'the link to data entry');
  await expectCount(page.locator('.report-card'), 0, 'report cards');

  await page.locator('input[name="to"]').fill('2001-02-01');
  await page.getByRole('button', {name: 'Show'}).click();
  await eventually(
    () => page.locator('.report-filter-box [role="alert"]').textContent(),
    (text) => assert.match(text, /before the start/, 'the backwards period message'),
  );
  await expectAttribute(page.locator('input[name="to"]'), 'aria-invalid', 'true', 'the end date');
  // A reload keeps the chosen period.
  await page.locator('input[name="to"]').fill('2001-03-31');
  await page.getByRole('button', {name: 'Show'}).click();
  await empty.waitFor();
  await page.reload();
  await page.locator('.report-empty').waitFor();
  await expectValue(page.locator('input[name="from"]'), '2001-03-01', 'the start date after a reload');
  assertNoProblems(guard);
  await context.close();
});

test('reports fit a phone in German', async () => {
  const base = fixture.server.url;
  const {context, page, guard} = await fixture.signedIn({viewport: {width: 360, height: 740}, locale: 'de-DE'});
  await call(page, 'PATCH', '/api/v1/settings', {lang: 'de_DE'});
  for (const report of reports) {
    await page.goto(`${base}${report.path}${report.query || ''}`);
    await eventually(
      () => drawnCurrencies(page),
      (seen) => assert.equal(seen.length, report.currencies.length, `${report.path} in German`),
    );
    await eventually(
      () => page.evaluate(() => [document.documentElement.clientWidth, document.documentElement.scrollWidth]),
      ([width, scrollWidth]) =>
        assert.ok(scrollWidth <= width, `${report.path} is ${scrollWidth} px wide for ${width} px`),
    );
  }
  await page.goto(`${base}/reports/spending${aroundToday}`);
  await page.locator('.report-filters label', {hasText: 'Zeitraum'}).waitFor();
  await eventually(
    () => page.locator('.report-card td.numeric').allTextContents(),
    (amounts) =>
      assert.ok(
        amounts.some((text) => /\d,\d\d\s€/.test(text)),
        `German money in ${amounts.slice(0, 3)}`,
      ),
  );
  await call(page, 'PATCH', '/api/v1/settings', {lang: 'en_US'});
  assertNoProblems(guard);
  await context.close();
});
