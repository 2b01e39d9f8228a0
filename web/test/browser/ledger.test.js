// A new user keeps a small ledger through the pages only: setup, sign-in, an account with an
// opening balance, an expense and an income, the dashboard and the account's balance,
// editing and deleting, sign-out; the pages pass the accessibility check and the dark
// theme loads. Any console error, page error or CSP violation fails the test.
import assert from 'node:assert/strict';
import {test} from 'node:test';
import {accessibilityProblems, guardedPage} from '../support/browser.js';
import {admin, assertNoProblems, completeSetup, signIn, signOut, field} from '../support/ledger.js';
import {expectAttribute, expectCount, expectText, eventually} from '../support/expect.js';
import {serverAndBrowser} from '../support/fixture.js';

const fixture = serverAndBrowser();

async function assertAccessible(page, what) {
  const problems = await accessibilityProblems(page);
  assert.deepEqual(problems, [], `accessibility problems on ${what}`);
}

async function createRecord(page, values) {
  const panel = page.locator('.create-panel');
  await panel.waitFor();
  for (const [label, value] of values) {
    const control = field(panel, label);
    if (await control.evaluate((element) => element.tagName === 'SELECT')) await control.selectOption({label: value});
    else await control.fill(value);
  }
  await panel.getByRole('button', {name: 'Create'}).click();
  await page.locator('.message-success').waitFor();
  await panel.waitFor({state: 'hidden'});
}

test('a new ledger from setup to sign-out', async () => {
  const base = fixture.server.url;
  const {context, page, guard} = await guardedPage(fixture.browser);

  await page.goto(`${base}/`);
  await page.waitForURL(`${base}/setup`);
  await assertAccessible(page, 'the setup page');

  // The password rule is checked while typing, and a mismatch is shown next to the field.
  await page.locator('#setup-password').fill('short');
  await assert.doesNotReject(page.locator('#password-rule', {hasText: '5 of at least 12'}).waitFor());
  await page.locator('#setup-username').fill('admin');
  await page.locator('#setup-password-confirm').fill('shorter');
  await page.locator('#setup-form button[type="submit"]').click();
  await page.locator('#setup-password-error', {hasText: 'at least 12 characters'}).waitFor();
  await page.locator('#setup-password-confirm-error', {hasText: 'differ'}).waitFor();
  await expectAttribute(page.locator('#setup-password'), 'aria-invalid', 'true');

  await completeSetup(page, base);
  await assertAccessible(page, 'the sign-in page');

  // A wrong password is refused in words (the browser logs the 401 of that request).
  guard.allow(/status of 401/);
  await page.locator('#login-username').fill(admin.username);
  await page.locator('#login-password').fill('not the password');
  await page.locator('#login-form button[type="submit"]').click();
  await page.locator('#login-form .form-error', {hasText: 'The user name or password is wrong.'}).waitFor();
  guard.allowed.length = 0;

  await signIn(page, base);
  await page.locator('#user', {hasText: admin.displayname}).waitFor();
  await expectText(page.locator('#sidebar a[aria-current="page"]'), 'Dashboard');
  await expectCount(page.locator('#sidebar h2', {hasText: 'Accounts'}), 1);
  await page.locator('.card-grid').waitFor();
  await assertAccessible(page, 'the dashboard');

  // A current account with an opening balance.
  await page.locator('#sidebar a', {hasText: 'Current accounts'}).click();
  await page.waitForURL(`${base}/accounts/current`);
  await page.getByRole('button', {name: 'New current account'}).click();
  await createRecord(page, [
    ['Name', 'Giro'],
    ['Balance', '1000'],
  ]);
  const accountRow = page.locator('table.records tbody tr', {hasText: 'Giro'});
  await accountRow.waitFor();
  // The balance carries its currency, which the row does not repeat beside it.
  const accountText = await expectText(accountRow, /€1,000\.00/);
  assert.doesNotMatch(accountText, /EUR/);

  // An expense and an income through the dashboard's quick actions.
  await page.goto(`${base}/`);
  await page.getByRole('link', {name: 'New expense'}).click();
  await page.waitForURL(`${base}/expenses`);
  await createRecord(page, [
    ['Name', 'Groceries'],
    ['Amount', '45.5'],
  ]);
  await page.locator('table.records tbody tr', {hasText: 'Groceries'}).waitFor();
  await assertAccessible(page, 'the expense list');

  await page.goto(`${base}/`);
  await page.getByRole('link', {name: 'New income'}).click();
  await page.waitForURL(`${base}/income`);
  await createRecord(page, [
    ['Name', 'Salary'],
    ['Amount', '2500'],
  ]);
  await page.locator('table.records tbody tr', {hasText: 'Salary'}).waitFor();

  // The dashboard and the account show the postings: 1000 − 45.50 + 2500.
  await page.goto(`${base}/`);
  const currentCard = page.locator('.card', {has: page.getByRole('heading', {name: 'Current accounts'})});
  await currentCard.locator('.totals-amount', {hasText: '€3,454.50'}).waitFor();
  await page.locator('.card-wide tbody tr', {hasText: 'Groceries'}).locator('td', {hasText: '€45.50'}).waitFor();

  await page.goto(`${base}/accounts/current`);
  await page.locator('table.records tbody tr', {hasText: '€3,454.50'}).waitFor();
  // History and delete are two actions: they open from the row's one button.
  await page.getByRole('button', {name: 'Actions: Giro'}).click();
  await page.getByRole('link', {name: 'Account history: Giro'}).click();
  await page.waitForURL(/\/accounts\/current\/\d+\/history$/);
  await page.locator('.history-summary', {hasText: '€3,454.50'}).waitFor();
  // One balance change for the expense and one for the income.
  await expectCount(page.locator('.table-wrap tbody tr'), 2);
  await page.locator('.chart-box canvas').waitFor();
  // A page past the end, or no page number at all, in the address shows the history that
  // exists rather than "no changes yet".
  const history = page.url();
  // Past any ledger's length the server refuses the page, which the browser reports.
  guard.allow(/status of 422 .*history\?page=1000000000\)$/);
  for (const asked of ['99', 'abc', '-2', '1000000000']) {
    await page.goto(`${history}?page=${asked}`);
    await expectText(page.locator('.pager-status'), /^Page 1 of 1$/, `page ${asked}`);
    await expectCount(page.locator('.table-wrap tbody tr td.numeric'), 2);
  }
  guard.allowed.length = 0;

  // Edit the expense on its record page, then delete it after confirming.
  await page.goto(`${base}/expenses`);
  await page.getByRole('link', {name: 'Groceries'}).click();
  await page.waitForURL(/\/expenses\/\d+$/);
  await page.locator('form.record-form').waitFor();
  await assertAccessible(page, 'an expense record page');
  await field(page, 'Name').fill('Groceries and bread');
  await page.getByRole('button', {name: 'Save'}).click();
  await page.locator('.message-success', {hasText: 'Saved.'}).waitFor();
  await page.locator('h2.record-title', {hasText: 'Groceries and bread'}).waitFor();

  await page.getByRole('button', {name: 'Delete'}).click();
  const dialog = page.locator('dialog.confirm');
  await dialog.waitFor();
  await expectText(dialog, /Groceries and bread/);
  await dialog.getByRole('button', {name: 'Delete'}).click();
  await page.waitForURL(`${base}/expenses`);
  await page.locator('.message-success', {hasText: 'Deleted.'}).waitFor();
  await page.locator('table.records td.empty').waitFor();

  // The deleted expense no longer weighs on the balance: 1000 + 2500.
  await page.goto(`${base}/`);
  await currentCard.locator('.totals-amount', {hasText: '€3,500.00'}).waitFor();
  await page.locator('section[aria-labelledby="dashboard-recent"] .empty').waitFor();

  await signOut(page, base);
  await page.goto(`${base}/`);
  await page.waitForURL(`${base}/login`);
  assertNoProblems(guard);
  await context.close();
});

test('the dark theme loads and stays legible', async () => {
  const base = fixture.server.url;
  const {context, page, guard} = await guardedPage(fixture.browser);
  await signIn(page, base);
  await page.goto(`${base}/settings`);
  await page.locator('#settings-theme').selectOption('dark');
  await page.locator('#settings-form button[type="submit"]').click();
  await page.waitForLoadState('load');
  await page.locator('.message-success', {hasText: 'Saved.'}).waitFor();
  await eventually(
    () => page.evaluate(() => getComputedStyle(document.body).backgroundColor),
    (background) => assert.equal(background, 'rgb(17, 21, 28)'),
  );
  await page.goto(`${base}/`);
  await page.locator('.card-grid').waitFor();
  await assertAccessible(page, 'the dashboard in the dark theme');
  await page.goto(`${base}/expenses`);
  await page.locator('table.records').waitFor();
  await assertAccessible(page, 'the expense list in the dark theme');
  assertNoProblems(guard);
  await context.close();
});

test('a refusal of the server is shown at the field it concerns', async () => {
  const base = fixture.server.url;
  const {context, page, guard} = await guardedPage(fixture.browser);
  await signIn(page, base);
  await page.goto(`${base}/accounts/current`);
  await page.getByRole('button', {name: 'New current account'}).click();
  await createRecord(page, [['Name', 'Empty wallet']]);
  await page.locator('table.records tbody tr', {hasText: 'Empty wallet'}).waitFor();

  await page.goto(`${base}/expenses#new`);
  const panel = page.locator('.create-panel');
  await panel.locator('form').waitFor();
  // Required fields are checked before anything is sent.
  await panel.getByRole('button', {name: 'Create'}).click();
  await panel.locator('[data-field="name"] .field-error', {hasText: 'Please fill in this field.'}).waitFor();

  guard.allow(/status of 422/);
  await field(panel, 'Account').selectOption({label: 'Empty wallet'});
  await field(panel, 'Name').fill('Snack');
  await field(panel, 'Amount').fill('2.5');
  await panel.getByRole('button', {name: 'Create'}).click();
  await panel
    .locator('[data-field="id_account"] .field-error', {hasText: 'The account needs an opening balance first.'})
    .waitFor();
  await expectAttribute(field(panel, 'Account'), 'aria-invalid', 'true');
  guard.allowed.length = 0;
  assertNoProblems(guard);
  await context.close();
});
