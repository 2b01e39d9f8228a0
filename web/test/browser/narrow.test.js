// At a phone's width (360 px) the pages fit without sideways scrolling and the menu opens
// from its button; German texts and formats reach the screens.
import assert from 'node:assert/strict';
import {test} from 'node:test';
import {accessibilityProblems, guardedPage} from '../support/browser.js';
import {expectAttribute, expectText, expectValue, expectVisible} from '../support/expect.js';
import {assertNoProblems, selectMatching, signIn, field} from '../support/ledger.js';
import {serverAndBrowser} from '../support/fixture.js';

const fixture = serverAndBrowser();

// Asserts that nothing makes the page scroll sideways; names what sticks out otherwise.
async function assertFits(page, what) {
  const {width, scrollWidth, outside} = await page.evaluate(() => ({
    width: document.documentElement.clientWidth,
    scrollWidth: document.documentElement.scrollWidth,
    outside: [...document.body.querySelectorAll('*')]
      .filter((element) => element.getBoundingClientRect().right > document.documentElement.clientWidth + 1)
      .map((element) => `${element.tagName.toLowerCase()}.${element.className}`)
      .slice(0, 8),
  }));
  assert.ok(scrollWidth <= width, `${what} is ${scrollWidth} px wide for ${width} px; outside: ${outside.join(', ')}`);
}

test('a phone-sized screen in German', async () => {
  const base = fixture.server.url;
  // West of UTC, where a careless conversion shows a UTC midnight as the day before.
  const {context, page, guard} = await guardedPage(fixture.browser, {
    viewport: {width: 360, height: 740},
    locale: 'de-DE',
    timezoneId: 'America/Los_Angeles',
  });
  await page.goto(`${base}/setup?lang=de_DE`);
  await page.locator('h1', {hasText: 'Zentally einrichten'}).waitFor();
  await assertFits(page, 'the setup page');
  // Switching the language reloads the page in that language.
  await page.locator('#setup-lang').selectOption('en_US');
  await page.waitForURL(`${base}/setup?lang=en_US`);
  await page.locator('h1', {hasText: 'Set up Zentally'}).waitFor();
  await page.locator('#setup-lang').selectOption('de_DE');
  await page.waitForURL(`${base}/setup?lang=de_DE`);
  await completeSetupGerman(page, base);
  await signIn(page, base);

  const toggle = page.locator('#menu-toggle');
  await toggle.waitFor();
  await expectVisible(page.locator('#sidebar'), false);
  await toggle.click();
  await expectAttribute(toggle, 'aria-expanded', 'true');
  await page.locator('#sidebar a', {hasText: 'Girokonten'}).waitFor();
  await page.locator('#sidebar a', {hasText: 'Girokonten'}).click();
  await page.waitForURL(`${base}/accounts/current`);
  await page.getByRole('button', {name: 'Neues Girokonto'}).click();
  await field(page.locator('.create-panel'), 'Name').fill('Haushaltskonto');
  await field(page.locator('.create-panel'), 'Kontostand').fill('1.234,50');
  await page.locator('.create-panel').getByRole('button', {name: 'Anlegen'}).click();
  const row = page.locator('table.records tbody tr', {hasText: 'Haushaltskonto'});
  await row.waitFor();
  await expectText(row, /1\.234,50\s€/);
  await assertFits(page, 'the account list');
  assert.deepEqual(await accessibilityProblems(page), []);

  // A typed day stays that day in the list and in the form.
  await page.goto(`${base}/expenses#new`);
  const panel = page.locator('.create-panel');
  await panel.locator('form').waitFor();
  await field(panel, 'Name').fill('Miete');
  await field(panel, 'Betrag').fill('650');
  await field(panel, 'Datum').fill('2026-03-01');
  await panel.getByRole('button', {name: 'Anlegen'}).click();
  const expense = page.locator('table.records tbody tr', {hasText: 'Miete'});
  await expense.waitFor();
  await expectText(expense, /1\. März 2026/);
  await expectText(expense, /650,00\s€/);
  await expense.getByRole('link', {name: 'Miete'}).click();
  await page.locator('form.record-form').waitFor();
  await expectValue(field(page, 'Datum'), '01.03.2026');

  await page.goto(`${base}/`);
  await page.locator('.card-grid').waitFor();
  await assertFits(page, 'the dashboard');
  assertNoProblems(guard);
  await context.close();
});

async function completeSetupGerman(page, base) {
  await selectMatching(page.locator('#setup-currency'), /^EUR /);
  await page.locator('#setup-username').fill('admin');
  await page.locator('#setup-password').fill('correct horse battery');
  await page.locator('#setup-password-confirm').fill('correct horse battery');
  await page.locator('#setup-form button[type="submit"]').click();
  await page.waitForURL(`${base}/login`);
}
