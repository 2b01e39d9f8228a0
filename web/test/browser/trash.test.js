// A deleted booking waits in the trash and comes back from it: its balance moves back to the
// cent and its page tells the history (created, deleted, put back) in the reader's language,
// at a desk and on a phone in German.
import assert from 'node:assert/strict';
import {test} from 'node:test';
import {assertFits, eventually, expectText} from '../support/expect.js';
import {assertNoProblems} from '../support/ledger.js';
import {serverAndBrowser} from '../support/fixture.js';
import {call} from '../support/report-ledger.js';

const fixture = serverAndBrowser({
  seed: async (page) => {
    const me = await call(page, 'GET', '/api/v1/auth/me');
    const giro = await call(page, 'POST', '/api/v1/accounts/current', {
      id_user: me.id,
      name: 'Giro',
      id_currency: me.default_currency,
      amount: 1000,
    });
    const groceries = await call(page, 'POST', '/api/v1/expenses', {
      id_account: giro.id,
      id_currency: me.default_currency,
      name: 'Groceries',
      amount: 42.5,
      date: 1767225600,
    });
    return {me, giro, groceries};
  },
});

async function balance(page) {
  return (await call(page, 'GET', `/api/v1/accounts/current/${fixture.ledger.giro.id}`)).amount;
}

test('a deleted expense is put back from the trash with its balance and its history', async () => {
  const base = fixture.server.url;
  const {context, page, guard} = await fixture.signedIn();
  const {groceries} = fixture.ledger;
  // 1000 less Groceries' 42.50.
  assert.equal(await balance(page), 957.5);
  await page.goto(`${base}/expenses`);
  await page.getByRole('button', {name: 'Delete: Groceries'}).click();
  await page.getByRole('dialog').getByRole('button', {name: 'Delete'}).click();
  await eventually(
    () => balance(page),
    (now) => assert.equal(now, 1000),
  );

  // The trash is reached from the menu.
  await page.locator('#sidebar a', {hasText: 'Trash'}).click();
  await page.waitForURL(`${base}/trash`);
  const row = page.locator('#workspace table tbody tr', {hasText: 'Groceries'});
  await expectText(row, /Expenses.*42\.5.*Alex Admin/);
  await row.getByRole('button', {name: 'Put back: Groceries'}).click();
  await expectText(page.locator('#page-status'), /“Groceries” is back\./);
  await expectText(page.locator('#workspace table tbody'), /The trash is empty\./);
  assert.equal(await balance(page), 957.5);

  // Back under its own id, with the balance of before on the account's list.
  await page.locator('.trash-restored a', {hasText: 'Groceries'}).click();
  await page.waitForURL(`${base}/expenses/${groceries.id}`);
  const history = page.locator('section.record-changes');
  await expectText(history.locator('h3'), /History of changes/);
  const lines = history.locator('li.change');
  await eventually(
    () => lines.allTextContents(),
    (texts) => {
      assert.equal(texts.length, 3, texts.join(' | '));
      assert.match(texts[0], /Alex Admin · Put back/);
      assert.match(texts[1], /Alex Admin · Deleted/);
      assert.match(texts[2], /Alex Admin · Created/);
    },
  );
  await page.goto(`${base}/accounts/current`);
  await expectText(page.locator('table.records tbody tr', {hasText: 'Giro'}), /€957\.50/);

  // The undo takes the put-back back, and a second one puts it back again.
  await page.goto(`${base}/trash`);
  await page.getByRole('button', {name: 'Undo my last change'}).click();
  await expectText(page.locator('#page-status'), /Your last change \(Expenses\) was undone\./);
  await page.locator('#workspace table tbody tr', {hasText: 'Groceries'}).waitFor();
  assert.equal(await balance(page), 1000);
  await page.getByRole('button', {name: 'Undo my last change'}).click();
  await expectText(page.locator('#page-status'), /Your last change \(Expenses\) was undone\./);
  await expectText(page.locator('#workspace table tbody'), /The trash is empty\./);
  assert.equal(await balance(page), 957.5);

  // The administrator reads every change, narrowed to a type.
  await page.locator('#sidebar a', {hasText: 'History of changes'}).click();
  await page.waitForURL(`${base}/changes`);
  await page.getByLabel('Type').selectOption({label: 'Expenses'});
  await page.getByRole('button', {name: 'Show'}).click();
  await eventually(
    () => page.locator('#workspace table tbody tr').allTextContents(),
    (rows) => {
      assert.equal(rows.length, 5, rows.join(' | '));
      assert.ok(
        rows.every((row) => /Alex Admin.*Expenses.*Groceries/.test(row)),
        rows.join(' | '),
      );
      assert.match(rows[0], /Put back$/);
      assert.match(rows.at(-1), /Created$/);
    },
  );

  // A share is told by the account's name and by whom it was shared with and how; the day is
  // typed as the page writes days.
  const mia = await call(page, 'POST', '/api/v1/users', {
    username: 'mia',
    password: 'household password 2026',
    id_role: 2,
    displayname: 'Mia',
  });
  await call(page, 'PUT', `/api/v1/accounts/current/${fixture.ledger.giro.id}/shares`, {
    shares: [{id_user: mia.id, may_write: true}],
  });
  const now = new Date();
  const pad = (number) => String(number).padStart(2, '0');
  await page.getByLabel('Type').selectOption({label: 'All types'});
  await page
    .getByLabel('Day (UTC)')
    .fill(`${pad(now.getUTCMonth() + 1)}/${pad(now.getUTCDate())}/${now.getUTCFullYear()}`);
  await page.getByRole('button', {name: 'Show'}).click();
  await eventually(
    () => page.locator('#workspace table tbody tr').first().textContent(),
    (row) => assert.match(row, /Current accounts\s*Giro\s*Changed\s*Shared with: nobody → Mia \(to book on\)/),
  );
  assertNoProblems(guard);
  await context.close();
});

test('on a phone in German the trash puts back and the history tells it', async () => {
  const base = fixture.server.url;
  const {context, page, guard} = await fixture.signedIn({viewport: {width: 360, height: 740}, locale: 'de-DE'});
  const {me, giro} = fixture.ledger;
  await call(page, 'POST', '/api/v1/auth/preferences', {lang: 'de_DE'});
  const rent = await call(page, 'POST', '/api/v1/expenses', {
    id_account: giro.id,
    id_currency: me.default_currency,
    name: 'Miete',
    amount: 650.25,
    date: 1767225600,
  });
  // 957.50 less 650.25.
  assert.equal(await balance(page), 307.25);
  await page.goto(`${base}/expenses`);
  await page.getByRole('button', {name: 'Löschen: Miete'}).click();
  await page.getByRole('dialog').getByRole('button', {name: 'Löschen'}).click();
  await eventually(
    () => balance(page),
    (now) => assert.equal(now, 957.5),
  );
  await page.goto(`${base}/trash`);
  await page.locator('h1', {hasText: 'Papierkorb'}).waitFor();
  const row = page.locator('#workspace table tbody tr', {hasText: 'Miete'});
  await expectText(row, /Ausgaben.*650,25/);
  await assertFits(page, 'the trash');
  await row.getByRole('button', {name: 'Zurücklegen: Miete'}).click();
  await expectText(page.locator('#page-status'), /„Miete“ ist wieder da\./);
  assert.equal(await balance(page), 307.25);
  await page.goto(`${base}/expenses/${rent.id}`);
  const lines = page.locator('section.record-changes li.change');
  await eventually(
    () => lines.allTextContents(),
    (texts) => assert.match(texts.join(' | '), /Zurückgelegt \| .*Gelöscht \| .*Angelegt/),
  );
  await expectText(page.locator('section.record-changes h3'), /Änderungsverlauf/);
  await assertFits(page, 'the expense with its history');
  await page.goto(`${base}/accounts/current`);
  await expectText(page.locator('table.records tbody tr', {hasText: 'Giro'}), /307,25\s€/);
  await call(page, 'POST', '/api/v1/auth/preferences', {lang: ''});
  assertNoProblems(guard);
  await context.close();
});
