// Steps that several browser tests share: first-run setup and signing in through the pages.
import assert from 'node:assert/strict';

export const admin = {username: 'admin', password: 'correct horse battery', displayname: 'Alex Admin'};

// Selects the first option whose text matches `pattern` (option texts are not fixed labels).
export async function selectMatching(select, pattern) {
  const value = await select.evaluate((element, source) => {
    const expression = new RegExp(source);
    const option = [...element.options].find((candidate) => expression.test(candidate.textContent));
    return option ? option.value : null;
  }, pattern.source);
  assert.notEqual(value, null, `an option matching ${pattern}`);
  await select.selectOption(value);
}

export async function completeSetup(page, base, options = {}) {
  await page.goto(`${base}/`);
  await page.waitForURL(`${base}/setup`);
  // The setup page follows the browser's language; the steps below read its English labels.
  await page.goto(`${base}/setup?lang=en_US`);
  await page.getByLabel(/Ledger name/).fill(options.instanceName || 'Household');
  await selectMatching(page.locator('select[name="default_currency"]'), /^EUR /);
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
  await page.locator('#sidebar a').first().waitFor({state: 'attached'});
}

export async function signOut(page, base) {
  await page.locator('#sign-out').click();
  await page.waitForURL(`${base}/login`);
}

export function assertNoProblems(guard) {
  assert.deepEqual(guard.problems, [], 'the page reported errors');
}

// A form field by its label, whether or not the label carries the required mark.
export function field(scope, label) {
  const escaped = label.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
  return scope.getByLabel(new RegExp(`^${escaped}( \\*)?$`));
}

// A request of the signed-in page, with its request-protection token; {status, body}, also
// for a refusal (report-ledger.js's call throws on one instead).
export function request(page, method, path, body) {
  return page.evaluate(
    async ({method, path, body}) => {
      const token = document.querySelector('meta[name="csrf-token"]').content;
      const answer = await fetch(path, {
        method,
        credentials: 'same-origin',
        headers: {'Content-Type': 'application/json', Accept: 'application/json', 'X-CSRF-Token': token},
        body: body === undefined ? undefined : JSON.stringify(body),
      });
      const text = await answer.text();
      return {status: answer.status, body: text ? JSON.parse(text) : null};
    },
    {method, path, body},
  );
}
