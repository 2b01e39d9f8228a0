// The first hour of a German household on a phone: the sign-in page says the ledger was
// created, the empty dashboard leads to the first account and expense (and offers a reader
// nothing he cannot do), record lists turn into cards that never scroll sideways, and a
// filter without matches says so. Both themes pass the accessibility check.
import assert from 'node:assert/strict';
import {test} from 'node:test';
import {accessibilityProblems, guardedPage} from '../support/browser.js';
import {admin, assertNoProblems, request, selectMatching, signIn, signOut} from '../support/ledger.js';
import {assertFits, expectCount} from '../support/expect.js';
import {serverAndBrowser} from '../support/fixture.js';

const fixture = serverAndBrowser();
const phone = {viewport: {width: 360, height: 740}, locale: 'de-DE'};
const reader = {username: 'leser', password: 'liest nur und schreibt nie'};

async function assertAccessibleInBothThemes(page) {
  for (const theme of ['default', 'dark']) {
    assert.equal((await request(page, 'PATCH', '/api/v1/settings', {theme})).status, 200);
    await page.reload();
    await page.locator('#workspace > *').first().waitFor();
    await page.locator('p.loading').waitFor({state: 'detached'});
    assert.deepEqual(await accessibilityProblems(page), [], `accessibility in the ${theme} theme of ${page.url()}`);
  }
}

test('a new ledger tells its first steps, to writers and readers alike', async () => {
  const base = fixture.server.url;
  const {context, page, guard} = await guardedPage(fixture.browser, phone);
  await page.goto(`${base}/setup?lang=de_DE`);
  await selectMatching(page.locator('#setup-currency'), /^EUR · Euro$/);
  await page.locator('#setup-username').fill(admin.username);
  await page.locator('#setup-password').fill(admin.password);
  await page.locator('#setup-password-confirm').fill(admin.password);
  await page.locator('#setup-form button[type="submit"]').click();
  await page.waitForURL(`${base}/login`);
  await page.locator('.message-success', {hasText: 'Das Haushaltsbuch wurde angelegt.'}).waitFor();

  await signIn(page, base);
  const steps = page.locator('.first-steps');
  await steps.getByRole('heading', {name: 'Ihre ersten Schritte'}).waitFor();
  await steps.getByRole('link', {name: 'Neues Girokonto'}).waitFor();
  await assertFits(page, 'the first-run dashboard');
  await assertAccessibleInBothThemes(page);

  // The first step leads to the account form; once there is an account, the usual overview.
  await steps.getByRole('link', {name: 'Neues Girokonto'}).click();
  await page.waitForURL(`${base}/accounts/current`);
  await page.locator('.create-panel form').waitFor();
  assert.equal(
    (await request(page, 'POST', '/api/v1/users', {username: reader.username, password: reader.password, id_role: 3}))
      .status,
    201,
  );
  assert.equal(
    (await request(page, 'POST', '/api/v1/accounts/current', {name: 'Giro', id_user: 1, id_currency: 42, amount: 100}))
      .status,
    201,
  );
  await page.goto(`${base}/`);
  await page.locator('.quick-actions').getByRole('link', {name: 'Neue Ausgabe'}).waitFor();
  await expectCount(page.locator('.first-steps'), 0);
  await signOut(page, base);

  // A reader with nothing of his own is told so, and offered no button he does not have.
  await signIn(page, base, reader);
  await page.locator('.first-steps', {hasText: 'Für Sie ist noch nichts erfasst.'}).waitFor();
  await expectCount(page.locator('#workspace a.button, #workspace button'), 0, 'actions offered to a reader');
  assertNoProblems(guard);
  await context.close();
});

test('record lists on a phone are cards, and a filter without matches says so', async () => {
  const base = fixture.server.url;
  const {context, page, guard} = await guardedPage(fixture.browser, phone);
  await signIn(page, base);
  const accounts = await request(page, 'GET', '/api/v1/accounts/current');
  const account = accounts.body.items[0].id;
  const names = ['Wocheneinkauf beim Bauernmarkt am Samstag mit sehr langem Namen', 'Miete', 'Strom'];
  for (const [index, name] of names.entries()) {
    const created = await request(page, 'POST', '/api/v1/expenses', {
      name,
      id_account: account,
      id_currency: 42,
      amount: 12.5 * (index + 1),
      date: 1796083200 + index * 86400,
    });
    assert.equal(created.status, 201);
  }

  await page.goto(`${base}/expenses`);
  const first = page.locator('table.records tbody tr').first();
  // Newest first: the expense of the last day heads the list.
  await first.locator('th', {hasText: 'Strom'}).waitFor();
  await assertFits(page, 'the expense list');
  const box = async (selector) => first.locator(selector).boundingBox();
  const [name, amount, date] = [await box('th'), await box('.cell-amount'), await box('.cell-date')];
  assert.ok(Math.abs(name.y - amount.y) < name.height, 'name and amount share the first line of the card');
  assert.ok(amount.x > name.x, 'the amount stands right of the name');
  assert.ok(date.y >= name.y + name.height - 1, 'the date comes under them');

  // Filters speak in days, and no match is not an empty ledger.
  await page.locator('input[name="from"]').fill('2030-01-01');
  await page.getByRole('button', {name: 'Anwenden'}).click();
  await page.waitForURL(/from=2030-01-01/);
  const empty = page.locator('td.empty', {hasText: 'Nichts in Ausgaben passt zu diesen Filtern.'});
  await empty.waitFor();
  await empty.getByRole('button', {name: 'Zurücksetzen'}).click();
  await page.locator('table.records tbody tr', {hasText: 'Miete'}).waitFor();
  await assertFits(page, 'the expense list after the filter');

  // The account history fits as well.
  await page.goto(`${base}/accounts/current/${account}/history`);
  await page.locator('.table-wrap tbody tr').first().waitFor();
  await assertFits(page, 'the account history');
  assertNoProblems(guard);
  await context.close();
});
