// Access tokens on "My account", as a member meets them: a member reading the pages in
// German on a phone-sized screen makes a read-write token for one of her accounts, sees it
// whole once, a script of hers books with it and sees no other account, she finds when it was last used and revokes it, and the script is
// refused at once. The administrator in English makes a read-only token that reads and is
// refused a write, and revokes it too.
import assert from 'node:assert/strict';
import {test} from 'node:test';
import {accessibilityProblems, guardedPage} from '../support/browser.js';
import {expectText} from '../support/expect.js';
import {assertNoProblems, request, signIn} from '../support/ledger.js';
import {serverAndBrowser} from '../support/fixture.js';

const fixture = serverAndBrowser();
const password = 'a long enough password';

// What the user's script gets for one call with `token`.
async function fromScript(token, method, path, body) {
  const answer = await fetch(`${fixture.server.url}${path}`, {
    method,
    headers: {Authorization: `Bearer ${token}`, ...(body ? {'Content-Type': 'application/json'} : {})},
    body: body ? JSON.stringify(body) : undefined,
  });
  const text = await answer.text();
  const json = /json/.test(answer.headers.get('content-type'));
  return {status: answer.status, body: json ? JSON.parse(text) : text, cookie: answer.headers.get('set-cookie')};
}

test('a member makes a token in German at 360 px, sees it once, her script uses it, she revokes it', async () => {
  const base = fixture.server.url;
  const admin = await fixture.signedIn();
  const made = await request(admin.page, 'POST', '/api/v1/users', {username: 'greta', password, id_role: 2});
  assert.equal(made.status, 201, JSON.stringify(made.body));
  await admin.context.close();

  const {context, page, guard} = await guardedPage(fixture.browser, {
    locale: 'de-DE',
    viewport: {width: 360, height: 800},
  });
  await signIn(page, base, {username: 'greta', password});
  assert.equal((await request(page, 'POST', '/api/v1/auth/preferences', {lang: 'de_DE'})).status, 200);
  const eur = (await request(page, 'GET', '/api/v1/currencies?page_size=100')).body.items[0].id;
  for (const name of ['Haushaltskonto', 'Urlaubskasse']) {
    const account = await request(page, 'POST', '/api/v1/accounts/current', {name, id_currency: eur, amount: 10});
    assert.equal(account.status, 201, JSON.stringify(account.body));
  }
  await page.goto(`${base}/my-account`);
  const section = page.getByRole('region', {name: 'Zugriffstoken'});
  await expectText(section.locator('#token-none'), 'Sie haben keine Zugriffstoken.');
  await section.getByLabel('Name', {exact: true}).fill('Kontoauszug-Skript');
  await section.getByLabel('Zugriff').selectOption({label: 'Lesen und schreiben'});
  const lifetime = section.getByLabel('Gültig für');
  assert.deepEqual(await lifetime.locator('option').allTextContents(), ['30 Tage', '90 Tage', '365 Tage']);
  await lifetime.selectOption({label: '365 Tage'});
  // Limited to one account; none ticked is told before anything is sent.
  await section.getByLabel('Nur die hier gewählten Konten').check();
  await section.getByRole('button', {name: 'Token erstellen'}).click();
  await expectText(section.locator('#token-form .form-error'), 'Wählen Sie mindestens ein Konto.');
  await section.getByLabel(/^Haushaltskonto/).check();
  await section.getByRole('button', {name: 'Token erstellen'}).click();

  const once = section.locator('#token-once');
  await expectText(once.locator('strong'), /Kopieren Sie es jetzt: Es wird nur dieses eine Mal gezeigt\./);
  const token = await section.getByLabel('Token', {exact: true}).inputValue();
  assert.match(token, /^ztl_[0-9a-f]{12}_[0-9a-f]{64}$/);
  const row = section.locator('#token-list tbody tr');
  assert.equal(await row.count(), 1);
  assert.deepEqual((await row.locator('td').allTextContents()).slice(0, 3), [
    'Kontoauszug-Skript',
    'Lesen und schreiben',
    'Nur: Haushaltskonto',
  ]);
  await expectText(row.locator('td').nth(4), 'Nie');
  // A year on, in German words.
  const year = new Date().getUTCFullYear() + 1;
  await expectText(row.locator('td').nth(5), new RegExp(`${year}`));
  // The phone-sized page has no sideways scrolling but in the table's own frame.
  assert.equal(await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth), true);

  // Her script reads and writes without any cookie or page token, never beyond her role.
  const read = await fromScript(token, 'GET', '/api/v1/accounts/current');
  assert.equal(read.status, 200);
  assert.equal(read.cookie, null);
  // It reaches the one account chosen, not the other one of hers.
  assert.deepEqual(
    read.body.items.map((account) => account.name),
    ['Haushaltskonto'],
  );
  assert.equal((await fromScript(token, 'GET', '/api/v1/users')).status, 403);
  const income = await fromScript(token, 'POST', '/api/v1/income', {
    id_account: read.body.items[0].id,
    name: 'Erstattung',
    amount: 5,
    date: 1767225600,
  });
  assert.equal(income.status, 201, JSON.stringify(income.body));

  // Shown once: after a reload the token is nowhere on the page, and its last use is.
  await page.reload();
  await expectText(section.locator('#token-list tbody tr td').nth(0), 'Kontoauszug-Skript');
  assert.equal((await page.content()).includes(token.slice(17)), false);
  assert.equal(await section.locator('#token-once').count(), 0);
  assert.notEqual(await section.locator('#token-list tbody tr td').nth(4).textContent(), 'Nie');
  assert.deepEqual(await accessibilityProblems(page), []);

  await section.getByRole('button', {name: 'Kontoauszug-Skript widerrufen'}).click();
  await page.locator('.message-success', {hasText: 'Das Token Kontoauszug-Skript wurde widerrufen.'}).waitFor();
  await expectText(section.locator('#token-none'), 'Sie haben keine Zugriffstoken.');
  const refused = await fromScript(token, 'GET', '/api/v1/accounts/current');
  assert.equal(refused.status, 401);
  assert.equal(refused.body.error.code, 'unauthorized');
  assertNoProblems(guard);
  await context.close();
});

test('the administrator makes a read-only token in English that reads and is refused a write', async () => {
  const {context, page, guard} = await fixture.signedIn();
  await page.goto(`${fixture.server.url}/my-account`);
  const section = page.getByRole('region', {name: 'Access tokens'});
  await section.getByLabel('Name', {exact: true}).fill('Nightly report');
  assert.equal(await section.getByLabel('Access').inputValue(), 'false');
  assert.equal(await section.getByLabel('Valid for').inputValue(), '90');
  await section.getByRole('button', {name: 'Make token'}).click();
  await expectText(section.locator('#token-once strong'), /Copy it now: it is shown only this once\./);
  const token = await section.getByLabel('Token', {exact: true}).inputValue();
  const row = section.locator('#token-list tbody tr', {hasText: 'Nightly report'});
  await expectText(row.locator('td').nth(1), 'Read only');
  await expectText(row.locator('td').nth(2), 'Every account');
  await expectText(row.locator('td').nth(4), 'Never');

  assert.equal((await fromScript(token, 'GET', '/api/v1/users')).status, 200);
  const write = await fromScript(token, 'POST', '/api/v1/banks', {name: 'Token bank'});
  assert.equal(write.status, 403);
  assert.equal(write.body.error.code, 'forbidden');
  // A token never reaches the pages.
  assert.equal((await fromScript(token, 'GET', '/my-account')).status, 403);

  await row.getByRole('button', {name: 'Revoke Nightly report'}).click();
  await page.locator('.message-success', {hasText: 'The token Nightly report was revoked.'}).waitFor();
  assert.equal((await fromScript(token, 'GET', '/api/v1/users')).status, 401);
  assertNoProblems(guard);
  await context.close();
});
