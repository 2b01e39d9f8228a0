// A session that ends while a form is filled in: the save asks for the password in place,
// signs in again and saves what was typed; cancelling keeps the form as it was.
import assert from 'node:assert/strict';
import {test} from 'node:test';
import {accessibilityProblems} from '../support/browser.js';
import {admin, assertNoProblems, field} from '../support/ledger.js';
import {serverAndBrowser} from '../support/fixture.js';
import {expectText, expectValue} from '../support/expect.js';
import {call} from '../support/report-ledger.js';

async function seed(page) {
  const me = await call(page, 'GET', '/api/v1/auth/me');
  const account = await call(page, 'POST', '/api/v1/accounts/current', {
    id_user: me.id,
    name: 'Household',
    id_currency: me.default_currency,
    amount: 100,
  });
  return {me, account};
}

const fixture = serverAndBrowser({seed});

// Ends the session from another tab of the same browser, as signing out there would.
async function endSessionElsewhere(context, base) {
  const other = await context.newPage();
  await other.goto(`${base}/`);
  await call(other, 'POST', '/api/v1/auth/logout', {});
  await other.close();
}

test('an expense typed while the session ended is saved after signing in again in place', async () => {
  const base = fixture.server.url;
  const {context, page, guard} = await fixture.signedIn();
  // The browser reports the refused request before the page signs in again.
  guard.allow(/status of 401/);
  await page.goto(`${base}/`);
  await page.getByRole('link', {name: 'New expense'}).click();
  await page.waitForURL(`${base}/expenses`);
  const panel = page.locator('.create-panel');
  await field(panel, 'Name').fill('Bakery');
  await field(panel, 'Amount').fill('4.5');

  await endSessionElsewhere(context, base);
  await panel.getByRole('button', {name: 'Create'}).click();
  const dialog = page.locator('dialog.sign-in-again');
  await expectText(dialog.locator('h2'), 'Your session has ended');
  await expectText(dialog.locator('p').first(), /admin/);
  assert.deepEqual(await accessibilityProblems(page), []);

  // A wrong password is said in the dialog, which stays.
  await field(dialog, 'Password').fill('not the password');
  await dialog.getByRole('button', {name: 'Sign in'}).click();
  await expectText(dialog.locator('.form-error'), 'The user name or password is wrong.');
  await field(dialog, 'Password').fill(admin.password);
  await dialog.getByRole('button', {name: 'Sign in'}).click();
  await dialog.waitFor({state: 'detached'});

  await page.locator('.message-success').waitFor();
  const expenses = (await call(page, 'GET', '/api/v1/expenses?sort=-id&page_size=5')).items;
  assert.deepEqual(
    expenses.map((row) => [row.name, row.amount]),
    [['Bakery', 4.5]],
  );
  assert.equal((await call(page, 'GET', `/api/v1/accounts/current/${fixture.ledger.account.id}`)).amount, 95.5);
  assert.ok(page.url().startsWith(`${base}/expenses`), page.url());
  assertNoProblems(guard);
  await context.close();
});

test('cancelling the sign-in keeps the page and what was typed', async () => {
  const base = fixture.server.url;
  const {context, page, guard} = await fixture.signedIn();
  guard.allow(/status of 401/);
  await page.goto(`${base}/`);
  await page.getByRole('link', {name: 'New expense'}).click();
  await page.waitForURL(`${base}/expenses`);
  const panel = page.locator('.create-panel');
  await field(panel, 'Name').fill('Kiosk');
  await field(panel, 'Amount').fill('2');

  await endSessionElsewhere(context, base);
  await panel.getByRole('button', {name: 'Create'}).click();
  const dialog = page.locator('dialog.sign-in-again');
  await dialog.getByRole('button', {name: 'Cancel'}).click();
  await dialog.waitFor({state: 'detached'});
  await expectValue(field(panel, 'Name'), 'Kiosk');
  await expectValue(field(panel, 'Amount'), '2.00');
  assert.ok(page.url().startsWith(`${base}/expenses`), page.url());
  assertNoProblems(guard);
  await context.close();
});
