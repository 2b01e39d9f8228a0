// Steps that several browser tests share: first-run setup and signing in through the pages.
import assert from 'node:assert/strict';

export const admin = {username: 'admin', password: 'correct horse battery', displayname: 'Alex Admin'};

export async function completeSetup(page, base, options = {}) {
  await page.goto(`${base}/`);
  await page.waitForURL(`${base}/setup`);
  await page.getByLabel(/Ledger name/).fill(options.instanceName || 'Household');
  await page.locator('select[name="default_currency"]').selectOption({label: /EUR/});
  await page.locator('input[name="username"]').fill(admin.username);
  await page.locator('input[name="password"]').fill(admin.password);
  const confirmation = page.locator('input[name="password_confirm"]');
  if (await confirmation.count()) await confirmation.fill(admin.password);
  await page.locator('input[name="displayname"]').fill(admin.displayname);
  await page.locator('#setup-form button[type="submit"]').click();
  await page.waitForURL(`${base}/login`);
}

export async function signIn(page, base, user = admin) {
  if (!page.url().endsWith('/login')) await page.goto(`${base}/login`);
  await page.locator('#login-form input[name="username"]').fill(user.username);
  await page.locator('#login-form input[name="password"]').fill(user.password);
  await page.locator('#login-form button[type="submit"]').click();
  await page.waitForURL(`${base}/`);
  await page.locator('#sidebar a').first().waitFor();
}

export async function signOut(page, base) {
  await page.locator('#sign-out').click();
  await page.waitForURL(`${base}/login`);
}

export function assertNoProblems(guard) {
  assert.deepEqual(guard.problems, [], 'the page reported errors');
}
