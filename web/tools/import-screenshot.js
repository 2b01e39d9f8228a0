// Takes the import screenshot of docs/screenshots: the preview of a German bank's CSV on the
// English desktop page, with one row that the ledger already holds.
// Usage: ZENTALLY_BUILD=build node web/tools/import-screenshot.js docs/screenshots
import path from 'node:path';
import {fileURLToPath} from 'node:url';
import {guardedPage, launchBrowser} from '../test/support/browser.js';
import {completeSetup, signIn} from '../test/support/ledger.js';
import {call} from '../test/support/report-ledger.js';
import {startServer} from '../test/support/server.js';

const target = path.resolve(process.argv[2] || 'docs/screenshots');
const sample = path.resolve(
  path.dirname(fileURLToPath(import.meta.url)),
  '../test/unit/import-samples/de-bank-cp1252.csv',
);

const server = await startServer();
const browser = await launchBrowser();
try {
  const {page, guard} = await guardedPage(browser, {viewport: {width: 1280, height: 900}});
  await completeSetup(page, server.url, {instanceName: 'Our household'});
  await signIn(page, server.url);
  const me = await call(page, 'GET', '/api/v1/auth/me');
  const giro = await call(page, 'POST', '/api/v1/accounts/current', {
    id_user: me.id,
    name: 'Household account',
    id_currency: me.default_currency,
    amount: 6200,
  });
  const housing = await call(page, 'POST', '/api/v1/expense-categories', {name: 'Housing'});
  await call(page, 'POST', '/api/v1/expense-categories', {name: 'Groceries'});
  // Typed by hand before the bank file arrived: the import finds it again.
  await call(page, 'POST', '/api/v1/expenses', {
    id_account: giro.id,
    id_currency: me.default_currency,
    id_category: housing.id,
    name: 'Stadtwerke Köln',
    amount: 84.3,
    date: Date.UTC(2024, 0, 15) / 1000,
  });
  await page.goto(`${server.url}/data/import`);
  await page.locator('select[name="id_category"]').selectOption(String(housing.id));
  await page.locator('input[type="file"]').setInputFiles(sample);
  await page.locator('.import-table tbody tr[data-kind="duplicate"]').waitFor();
  await page.screenshot({path: path.join(target, 'import-preview.png'), fullPage: true});
  if (guard.problems.length) throw new Error(guard.problems.join('\n'));
  console.log(`Screenshot written to ${target}`);
} finally {
  await browser.close();
  await server.stop();
}
