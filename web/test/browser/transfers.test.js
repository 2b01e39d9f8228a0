// Moving money between two of the household's accounts from the transfers page: one entry
// moves both balances, the savings history and the current account's register show it, and
// deleting it moves them back.
import assert from 'node:assert/strict';
import {test} from 'node:test';
import {assertNoProblems} from '../support/ledger.js';
import {serverAndBrowser} from '../support/fixture.js';
import {eventually} from '../support/expect.js';
import {call} from '../support/report-ledger.js';

const fixture = serverAndBrowser({
  seed: async (page) => {
    const me = await call(page, 'GET', '/api/v1/auth/me');
    const giro = await call(page, 'POST', '/api/v1/accounts/current', {
      id_user: me.id,
      name: 'Giro',
      id_currency: me.default_currency,
      amount: 3000,
    });
    const savings = await call(page, 'POST', '/api/v1/accounts/savings', {
      id_user: me.id,
      name: 'Rainy day',
      id_currency: me.default_currency,
      amount: 1000,
    });
    return {giro, savings};
  },
});

async function balances(page) {
  const {giro, savings} = fixture.ledger;
  return [
    (await call(page, 'GET', `/api/v1/accounts/current/${giro.id}`)).amount,
    (await call(page, 'GET', `/api/v1/accounts/savings/${savings.id}`)).amount,
  ];
}

test('a transfer to savings moves both balances and back', async () => {
  const base = fixture.server.url;
  const {context, page, guard} = await fixture.signedIn();
  await page.goto(`${base}/transfers#new`);
  const panel = page.locator('.create-panel');
  await panel.getByLabel(/^Current account/).selectOption({label: 'Giro'});
  await panel.getByLabel(/^Savings account/).selectOption({label: 'Rainy day'});
  await panel.getByLabel(/^Direction/).selectOption({label: 'Out of the current account'});
  await panel.getByLabel(/^Name/).fill('December savings');
  await panel.getByLabel(/^Amount/).fill('500');
  await panel.getByLabel(/^Date/).fill('12/30/2026');
  await panel.getByRole('button', {name: 'Create'}).click();
  const row = page.locator('table.records tbody tr', {hasText: 'December savings'});
  await row.waitFor();
  assert.deepEqual(await balances(page), [2500, 1500]);
  // The savings account's history shows the money arriving.
  await page.goto(`${base}/accounts/savings/${fixture.ledger.savings.id}/history`);
  await eventually(
    () => page.locator('#workspace table tbody tr').allTextContents(),
    (rows) =>
      assert.ok(
        rows.some((text) => /1,500\.00/.test(text)),
        `history rows ${rows}`,
      ),
  );
  // The current account's register books it on its day with the balance after it.
  await page.goto(`${base}/accounts/current/${fixture.ledger.giro.id}/register`);
  const booked = page.locator('#workspace table tbody tr', {hasText: 'December savings'});
  await booked.waitFor();
  assert.match(await booked.textContent(), /Transfer.*-€500\.00.*€2,500\.00/);
  await page.goto(`${base}/transfers`);
  await page.getByRole('button', {name: 'Delete: December savings'}).click();
  await page.getByRole('dialog').getByRole('button', {name: 'Delete'}).click();
  await eventually(
    () => balances(page),
    (now) => assert.deepEqual(now, [3000, 1000]),
  );
  assertNoProblems(guard);
  await context.close();
});
