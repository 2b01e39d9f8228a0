// Every record type of the server's catalogue has a working workspace for the administrator:
// the list with its columns and, where the type may be written, a create form built from the
// field metadata; single records open as forms or, for read-only types, as lists of values.
import assert from 'node:assert/strict';
import {test} from 'node:test';
import {guardedPage} from '../support/browser.js';
import {assertNoProblems, completeSetup, signIn} from '../support/ledger.js';
import {serverAndBrowser} from '../support/fixture.js';

const fixture = serverAndBrowser();

test('every record workspace opens', async () => {
  const base = fixture.server.url;
  const {context, page, guard} = await guardedPage(fixture.browser);
  await completeSetup(page, base);
  await signIn(page, base);
  // The catalogue as the pages read it.
  const {records} = await page.evaluate(() => fetch('/api/v1/catalogue').then((answer) => answer.json()));
  for (const path of ['accounts/current', 'recurring-income', 'expenses', 'roles'])
    assert.ok(
      records.some((type) => type.path === path),
      `the catalogue names ${path}`,
    );
  const readOnly = [];
  for (const type of records) {
    // The budgets are set on a page of their own (budgets.test.js).
    if (type.path === 'budgets') continue;
    await page.goto(`${base}/${type.path}`);
    await page.locator('#workspace table.records thead th').first().waitFor();
    // Column labels come from the locale, never raw column names.
    const headers = await page.locator('#workspace table.records thead th').allTextContents();
    for (const header of headers) assert.doesNotMatch(header, /^(fields\.|id_)/, `${type.path}: ${header}`);
    // The toolbar holds either the create button (with its workflows beside it) or the
    // read-only note once the list is known.
    await page.locator('.toolbar > *').first().waitFor();
    const create = page.locator('.toolbar button[aria-expanded]');
    if (await create.count()) {
      await create.click();
      await page.locator('.create-panel form .field').first().waitFor();
      const labels = await page.locator('.create-panel label').allTextContents();
      for (const label of labels) assert.doesNotMatch(label, /^(fields\.|id_)/, `${type.path}: ${label}`);
    } else {
      readOnly.push(type.path);
    }
  }
  assert.deepEqual(readOnly, ['roles']);

  // A seeded currency opens as a form; a role, which nobody writes, as values.
  await page.goto(`${base}/currencies/1`);
  await page.locator('form.record-form').waitFor();
  await page.goto(`${base}/roles/1`);
  await page.locator('dl.record-values dd', {hasText: 'Administrator'}).waitFor();
  assertNoProblems(guard);
  await context.close();
});
