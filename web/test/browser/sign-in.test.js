// The sign-in page follows "next" only to a page of this server, and a name locked by too
// many failed sign-ins says how long to wait while another name still signs in.
import assert from 'node:assert/strict';
import {createServer} from 'node:http';
import {test} from 'node:test';
import {guardedPage} from '../support/browser.js';
import {admin, assertNoProblems, completeSetup, signIn} from '../support/ledger.js';
import {serverAndBrowser} from '../support/fixture.js';

const fixture = serverAndBrowser();

async function submit(page, username, password) {
  await page.locator('#login-username').fill(username);
  await page.locator('#login-password').fill(password);
  await page.locator('#login-form button[type="submit"]').click();
}

test('sign-in goes only to pages of this server and says how long a locked name waits', async () => {
  const base = fixture.server.url;
  const {context, page, guard} = await guardedPage(fixture.browser);
  await completeSetup(page, base);

  // Another host on loopback that answers, so that a sign-in sent there arrives and is seen.
  const visits = [];
  const other = createServer((request, response) => {
    visits.push(request.url);
    response.end('elsewhere');
  });
  await new Promise((resolve) => other.listen(0, '127.0.0.2', resolve));
  const elsewhere = `127.0.0.2:${other.address().port}`;
  const origin = new URL(base).origin;
  try {
    // Each of these, once decoded and resolved, leads a browser to the other host.
    const nexts = [
      '/%5C127.0.0.2/x',
      '/%09/127.0.0.2/x',
      '/%0A/127.0.0.2/x',
      '/\\127.0.0.2/x',
      '//127.0.0.2/x',
      `/.//${elsewhere}/x`,
      `/%2e%2e//${elsewhere}/x`,
      `/%252e%252e//${elsewhere}/x`,
      `/a/..//${elsewhere}/x`,
    ];
    for (const next of nexts) {
      await page.goto(`${base}/login?next=${next}`);
      await submit(page, admin.username, admin.password);
      await page.waitForURL((url) => url.origin !== origin || url.pathname === '/');
      assert.equal(page.url(), `${base}/`, next);
      await page.locator('#sign-out').click();
      await page.waitForURL(`${base}/login`);
    }
  } finally {
    other.close();
  }
  assert.deepEqual(visits, []);
  await page.goto(`${base}/login?next=${encodeURIComponent('/accounts/current?page=1')}`);
  await submit(page, admin.username, admin.password);
  await page.waitForURL(`${base}/accounts/current?page=1`);
  await page.locator('#sign-out').click();
  await page.waitForURL(`${base}/login`);

  // The browser logs each refused request.
  guard.allow(/status of 40[1]|status of 429/);
  for (let attempt = 0; attempt < 12; attempt += 1) {
    await submit(page, 'stranger', 'a guess');
    await page.locator('#login-form .form-error', {hasText: 'The user name or password is wrong.'}).waitFor();
    await page.locator('#login-form button[type="submit"]:not([disabled])').waitFor();
    await page.evaluate(() => {
      document.querySelector('#login-form .form-error').textContent = '';
    });
  }
  await submit(page, 'stranger', 'a guess');
  await page
    .locator('#login-form .form-error', {
      hasText: /Too many failed sign-ins for this name\. Try again in [45] minutes\./,
    })
    .waitFor();
  guard.allowed.length = 0;

  await signIn(page, base);
  assertNoProblems(guard);
  await context.close();
});
