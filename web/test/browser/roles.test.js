// An administrator adds an ordinary user and enables a plugin; the user sees his part of
// the menu without the administration, the plugin's page, and cannot open the settings.
import assert from 'node:assert/strict';
import {test} from 'node:test';
import {guardedPage} from '../support/browser.js';
import {assertNoProblems, completeSetup, signIn, signOut, field} from '../support/ledger.js';
import {serverAndBrowser} from '../support/fixture.js';

const fixture = serverAndBrowser();

const robin = {username: 'robin', password: 'robins own long secret'};
const reader = {username: 'reader', password: 'reads but never writes'};

async function addUser(page, base, user, role) {
  await page.goto(`${base}/users`);
  await page.getByRole('button', {name: 'New user'}).click();
  const panel = page.locator('.create-panel');
  await field(panel, 'User name').fill(user.username);
  await field(panel, 'Password').fill(user.password);
  await field(panel, 'Role').selectOption({label: role});
  await panel.getByRole('button', {name: 'Create'}).click();
  await page.locator('table.records tbody tr', {hasText: user.username}).waitFor();
}

async function menuLinks(page) {
  await page.locator('#sidebar a').first().waitFor({state: 'attached'});
  return page.locator('#sidebar a').evaluateAll((links) => links.map((link) => link.getAttribute('href')));
}

test('a role-2 user does not see the administration', async () => {
  const base = fixture.server.url;
  const {context, page, guard} = await guardedPage(fixture.browser);
  await completeSetup(page, base);
  await signIn(page, base);

  const adminLinks = await menuLinks(page);
  for (const href of ['/settings', '/plugins', '/users', '/roles']) assert.ok(adminLinks.includes(href), href);

  await page.goto(`${base}/users`);
  await page.getByRole('button', {name: 'New user'}).click();
  const panel = page.locator('.create-panel');
  await field(panel, 'User name').fill(robin.username);
  await field(panel, 'Password').fill(robin.password);
  await field(panel, 'Display name').fill('Robin');
  await field(panel, 'Role').selectOption({label: 'User'});
  await panel.getByRole('button', {name: 'Create'}).click();
  await page.locator('table.records tbody tr', {hasText: 'robin'}).waitFor();
  await addUser(page, base, reader, 'Read-only user');

  await page.goto(`${base}/plugins`);
  await page.getByRole('button', {name: 'Enable: Household tips'}).click();
  await page.locator('.message-success', {hasText: 'Household tips is enabled.'}).waitFor();
  await signOut(page, base);

  await signIn(page, base, robin);
  const userLinks = await menuLinks(page);
  for (const href of ['/settings', '/plugins', '/users', '/roles']) assert.ok(!userLinks.includes(href), href);
  assert.ok(userLinks.includes('/expenses'));
  assert.ok(userLinks.includes('/plugins/household-tips'));
  assert.equal(await page.locator('#sidebar h2', {hasText: 'Administration'}).count(), 0);

  await page.locator('#sidebar a', {hasText: 'Saving tips'}).click();
  await page.locator('main h1', {hasText: 'Saving tips'}).waitFor();

  // The user keeps his own accounts.
  await page.goto(`${base}/accounts/current`);
  await page.getByRole('button', {name: 'New current account'}).click();
  await field(page.locator('.create-panel'), 'Name').fill('Pocket money');
  await field(page.locator('.create-panel'), 'Balance').fill('20');
  await page.locator('.create-panel').getByRole('button', {name: 'Create'}).click();
  await page.locator('table.records tbody tr', {hasText: 'Pocket money'}).waitFor();

  // The settings page is refused with an error page.
  guard.allow(/status of 403/);
  const response = await page.goto(`${base}/settings`);
  assert.equal(response.status(), 403);
  guard.allowed.length = 0;
  await page.goto(`${base}/`);
  await signOut(page, base);

  // A read-only user sees the records but gets no way to change them.
  await signIn(page, base, reader);
  const readerLinks = await menuLinks(page);
  assert.ok(!readerLinks.includes('/data/import'));
  assert.ok(readerLinks.includes('/data/export'));
  assert.equal(await page.getByRole('link', {name: 'New expense'}).count(), 0);
  await page.goto(`${base}/expenses`);
  await page.locator('.read-only-note').waitFor();
  assert.equal(await page.getByRole('button', {name: 'New expense'}).count(), 0);
  assert.equal(await page.locator('table.records button', {hasText: 'Delete'}).count(), 0);
  assertNoProblems(guard);
  await context.close();
});
