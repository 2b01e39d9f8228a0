// An administrator adds an ordinary user and enables a plugin; the user sees his part of
// the menu without the administration, the plugin's page, and cannot open the settings.
import assert from 'node:assert/strict';
import {test} from 'node:test';
import {guardedPage} from '../support/browser.js';
import {eventually, expectCount} from '../support/expect.js';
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

// Waits until the menu links to every address in `present` and to none in `absent`; the
// menu is drawn from one answer, so once the present ones show, the absent ones are settled.
async function expectMenu(page, {present, absent = []}) {
  await eventually(
    () => page.locator('#sidebar a').evaluateAll((links) => links.map((link) => link.getAttribute('href'))),
    (links) => {
      for (const href of present) assert.ok(links.includes(href), `the menu links to ${href}`);
      for (const href of absent) assert.ok(!links.includes(href), `the menu does not link to ${href}`);
    },
  );
}

const administration = ['/settings', '/plugins', '/users', '/roles'];

test('a role-2 user does not see the administration', async () => {
  const base = fixture.server.url;
  const {context, page, guard} = await guardedPage(fixture.browser);
  await completeSetup(page, base);
  await signIn(page, base);

  await expectMenu(page, {present: administration});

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
  await expectMenu(page, {present: ['/expenses', '/plugins/household-tips'], absent: administration});
  await expectCount(page.locator('#sidebar h2', {hasText: 'Administration'}), 0);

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
  // Signing out while the dashboard still waits for a figure: that request is answered
  // "unauthorized" once the session has ended, just before the sign-out's own answer arrives.
  // It must not turn the sign-out into a "sign in again" detour.
  let releaseFigure;
  let askedToSignInAgain = null;
  const figureHeld = new Promise((resolve) => {
    releaseFigure = resolve;
  });
  await page.route('**/api/v1/reports/balance-projection*', async (route) => {
    await figureHeld;
    await route.continue().catch(() => {});
  });
  await page.route('**/api/v1/auth/logout', async (route) => {
    const answer = await route.fetch();
    const lateFigure = page.waitForResponse('**/api/v1/reports/balance-projection*');
    releaseFigure();
    await lateFigure.catch(() => {});
    // The sign-out is answered once the page has dealt with the late figure: its card says
    // the figure is missing, or (the fault this guards against) the page asks to sign in again.
    await page.locator('.month-end .empty, #sign-in-again').first().waitFor();
    askedToSignInAgain = await page.locator('#sign-in-again').count();
    await route.fulfill({response: answer}).catch(() => {});
  });
  guard.allow(/status of 401/);
  const figureAsked = page.waitForRequest('**/api/v1/reports/balance-projection*');
  await page.goto(`${base}/`);
  await figureAsked;
  await signOut(page, base);
  assert.equal(askedToSignInAgain, 0, 'asked to sign in again while signing out');
  await page.unrouteAll({behavior: 'ignoreErrors'});
  guard.allowed.length = 0;

  // A read-only user sees the records but gets no way to change them.
  await signIn(page, base, reader);
  await expectMenu(page, {present: ['/data/export'], absent: ['/data/import']});
  // The quick actions are drawn before the dashboard's figures arrive.
  await page.locator('.card-grid').waitFor();
  await expectCount(page.getByRole('link', {name: 'New expense'}), 0);
  await page.goto(`${base}/expenses`);
  await page.locator('.read-only-note').waitFor();
  await page.locator('table.records tbody tr').first().waitFor();
  await expectCount(page.getByRole('button', {name: 'New expense'}), 0);
  await expectCount(page.locator('table.records button', {hasText: 'Delete'}), 0);
  assertNoProblems(guard);
  await context.close();
});
