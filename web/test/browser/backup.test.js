// The administrator downloads a backup, keeps working, and restores the backup from the
// settings page after confirming: everybody signs in again and the later work is gone.
import assert from 'node:assert/strict';
import {mkdtempSync, rmSync, statSync} from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {after, before, test} from 'node:test';
import {guardedPage, launchBrowser} from '../support/browser.js';
import {expectCount, expectText} from '../support/expect.js';
import {assertNoProblems, completeSetup, field, signIn} from '../support/ledger.js';
import {startServer} from '../support/server.js';

let server;
let browser;
let folder;

before(async () => {
  server = await startServer();
  browser = await launchBrowser();
  folder = mkdtempSync(path.join(os.tmpdir(), 'zentally-backup-'));
});

after(async () => {
  if (browser) await browser.close();
  if (server) await server.stop();
  if (folder) rmSync(folder, {recursive: true, force: true});
});

async function addAccount(page, base, name) {
  await page.goto(`${base}/accounts/current`);
  await page.getByRole('button', {name: 'New current account'}).click();
  await field(page.locator('.create-panel'), 'Name').fill(name);
  await field(page.locator('.create-panel'), 'Balance').fill('10');
  await page.locator('.create-panel').getByRole('button', {name: 'Create'}).click();
  await page.locator('table.records tbody tr', {hasText: name}).waitFor();
}

test('a downloaded backup restores the ledger as it was', async () => {
  const base = server.url;
  const {context, page, guard} = await guardedPage(browser);
  await completeSetup(page, base);
  await signIn(page, base);
  await addAccount(page, base, 'Kept account');

  await page.goto(`${base}/settings`);
  const [download] = await Promise.all([
    page.waitForEvent('download'),
    page.getByRole('link', {name: 'Download backup'}).click(),
  ]);
  assert.equal(download.suggestedFilename(), 'zentally-backup.sqlite');
  const file = path.join(folder, 'zentally-backup.sqlite');
  await download.saveAs(file);
  assert.ok(statSync(file).size > 0);

  await addAccount(page, base, 'Later account');

  // Without a file the form says so next to the field.
  await page.goto(`${base}/settings`);
  const form = page.locator('form.restore-form');
  await form.getByRole('button', {name: 'Restore'}).click();
  await form.locator('.field-error', {hasText: 'Choose a backup file first.'}).waitFor();

  // Cancelling the confirmation sends nothing.
  await form.locator('input[type="file"]').setInputFiles(file);
  await form.getByRole('button', {name: 'Restore'}).click();
  const dialog = page.locator('dialog.confirm');
  await dialog.getByRole('button', {name: 'Cancel'}).click();
  await dialog.waitFor({state: 'detached'});
  assert.equal(page.url(), `${base}/settings`);

  await form.getByRole('button', {name: 'Restore'}).click();
  await expectText(dialog, /cannot be undone/);
  await dialog.getByRole('button', {name: 'Restore'}).click();
  await page.waitForURL(`${base}/login`);
  await page.locator('.message-success', {hasText: 'The backup was restored.'}).waitFor();

  await signIn(page, base);
  await page.goto(`${base}/accounts/current`);
  await page.locator('table.records tbody tr', {hasText: 'Kept account'}).waitFor();
  await expectCount(page.locator('table.records tbody tr', {hasText: 'Later account'}), 0);
  assertNoProblems(guard);
  await context.close();
});

test('a fresh installation starts from a backup instead of setup', async () => {
  const file = path.join(folder, 'zentally-backup.sqlite');
  const fresh = await startServer();
  const {context, page, guard} = await guardedPage(browser);
  try {
    await page.goto(`${fresh.url}/`);
    await page.waitForURL(`${fresh.url}/setup`);
    const form = page.locator('form.restore-form');
    await form.locator('input[type="file"]').setInputFiles(file);
    await form.getByRole('button', {name: 'Restore'}).click();
    await page.waitForURL(`${fresh.url}/login`);
    await signIn(page, fresh.url);
    await page.goto(`${fresh.url}/accounts/current`);
    await page.locator('table.records tbody tr', {hasText: 'Kept account'}).waitFor();
    assertNoProblems(guard);
  } finally {
    await context.close();
    await fresh.stop();
  }
});
