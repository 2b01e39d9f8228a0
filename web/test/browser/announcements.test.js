// A screen reader hears what changed, through the page's one status region, rather than the
// whole workspace read out again each time it is drawn: how many entries a list holds once
// its rows are there, that a record was saved, why a change was refused.
import assert from 'node:assert/strict';
import {test} from 'node:test';
import {eventually, expectText} from '../support/expect.js';
import {serverAndBrowser} from '../support/fixture.js';
import {assertNoProblems, field} from '../support/ledger.js';
import {call, seedReportLedger} from '../support/report-ledger.js';

const fixture = serverAndBrowser({seed: seedReportLedger});

// Every live region of the page, as "tag#id.class role/aria-live".
function liveRegions(page) {
  return page.evaluate(() =>
    [...document.querySelectorAll('[aria-live], [role="status"], [role="log"]')].map(
      (element) =>
        `${element.tagName.toLowerCase()}#${element.id}.${element.className} ${element.getAttribute('role') || ''}/${element.getAttribute('aria-live') || ''}`,
    ),
  );
}

const status = (page) => page.locator('#page-status');

test('a list says how many entries it holds, in the language of the interface', async () => {
  const base = fixture.server.url;
  for (const [locale, expenses, currencies] of [
    ['en_US', '11 entries', 'Currencies'],
    ['de_DE', '11 Einträge', 'Währungen'],
  ]) {
    const {context, page, guard} = await fixture.signedIn();
    await call(page, 'POST', '/api/v1/auth/preferences', {lang: locale});
    await page.goto(`${base}/expenses`);
    // Eleven expenses in the seeded ledger: ten in euros, the taxi in dollars.
    await expectText(status(page), expenses);
    assert.deepEqual(await liveRegions(page), ['p#page-status.visually-hidden status/'], 'the live regions');

    // Drawn in place, the next page has a status region of its own, said anew.
    await page.locator('#sidebar').getByRole('link', {name: currencies, exact: true}).click();
    // Until the move is done the old page's region still says its count.
    await page.waitForURL(/\/currencies$/);
    await eventually(
      () => status(page).textContent(),
      (text) => {
        assert.match(text, /^\d+ (entries|Einträge)$/);
        assert.notEqual(text, expenses);
      },
    );
    assert.deepEqual(await liveRegions(page), ['p#page-status.visually-hidden status/'], 'the live regions');
    await call(page, 'POST', '/api/v1/auth/preferences', {lang: ''});
    assertNoProblems(guard);
    await context.close();
  }
});

test('a save says that it saved, and a refused change says why', async () => {
  const base = fixture.server.url;
  const {context, page, guard} = await fixture.signedIn();
  await page.goto(`${base}/expense-categories`);
  await expectText(status(page), '4 entries');
  await page.getByRole('button', {name: 'New category'}).click();
  await field(page.locator('.create-panel'), 'Name').fill('Garden');
  await page.locator('.create-panel').getByRole('button', {name: 'Create'}).click();
  await expectText(status(page), 'Created. “Garden” is in the list.');

  // A category still used by expenses cannot go.
  guard.allow(/status of 409/);
  const groceries = page.locator('table.records tbody tr', {hasText: 'Groceries'});
  await groceries.getByRole('button', {name: 'Delete: Groceries'}).click();
  await page.locator('dialog.confirm').getByRole('button', {name: 'Delete'}).click();
  await expectText(status(page), /^This category is still used by expenses/);
  assertNoProblems(guard);
  await context.close();
});
