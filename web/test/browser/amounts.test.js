// Amounts typed into the record forms are read in the interface's language and stored as the
// person meant them, or refused at the field; amounts beyond what a double keeps to the cent
// are refused by the page and by the server, with nothing stored.
import assert from 'node:assert/strict';
import {test} from 'node:test';
import {guardedPage} from '../support/browser.js';
import {assertNoProblems, completeSetup, field, request, signIn} from '../support/ledger.js';
import {expectAttribute, expectVisible} from '../support/expect.js';
import {serverAndBrowser} from '../support/fixture.js';

const fixture = serverAndBrowser();

async function openNewExpense(page, base) {
  // From the list itself, going to "#new" would only change the address's fragment.
  await page.goto('about:blank');
  await page.goto(`${base}/expenses#new`);
  const panel = page.locator('.create-panel');
  await panel.locator('form').waitFor();
  return panel;
}

// Types `text` into the amount field and leaves it, as a person moves on to the next field.
async function typeAmount(panel, label, text) {
  const input = field(panel, label);
  await input.fill(text);
  await input.blur();
  return input;
}

// The amount of the expense named `name`, as stored.
async function storedAmount(page, name) {
  const {body} = await request(page, 'GET', '/api/v1/expenses?page_size=100');
  const row = body.items.find((item) => item.name === name);
  return row ? row.amount : undefined;
}

// typed text, what the field shows after leaving it, the stored value; or a refusal pattern.
const notations = {
  en_US: {
    label: 'Amount',
    name: 'Name',
    create: 'Create',
    cases: [
      ['1,234.56', '1,234.56', 1234.56],
      ['12.5', '12.50', 12.5],
      ['-3', '-3.00', -3],
      ['12,50', /unclear.*“\.”.*“,”/],
      ['12.345', /at most 2 decimal places/],
      ['ten', /amount such as 1,234\.50/],
      ['99999999999999999999', /limited to 1,000,000,000,000/],
    ],
  },
  de_DE: {
    label: 'Betrag',
    name: 'Name',
    create: 'Anlegen',
    cases: [
      ['12,50', '12,50', 12.5],
      ['1.234,56', '1.234,56', 1234.56],
      ['1234,5', '1.234,50', 1234.5],
      ['12.50', /unklar.*„,“.*„\.“/],
      ['1,234.56', /unklar/],
      ['0,125', /höchstens 2 Nachkommastellen/],
      ['99999999999999999999', /auf 1\.000\.000\.000\.000 begrenzt/],
    ],
  },
};

test('typed amounts are stored as the interface language reads them', async () => {
  const base = fixture.server.url;
  const {context, page, guard} = await guardedPage(fixture.browser);
  await completeSetup(page, base);
  await signIn(page, base);
  const account = await request(page, 'POST', '/api/v1/accounts/current', {
    name: 'Giro',
    id_user: 1,
    id_currency: 42,
    amount: 1000,
  });
  assert.equal(account.status, 201, JSON.stringify(account.body));

  for (const [lang, notation] of Object.entries(notations)) {
    assert.equal((await request(page, 'PATCH', '/api/v1/settings', {lang})).status, 200);
    let count = 0;
    for (const [typed, shown, stored] of notation.cases) {
      const panel = await openNewExpense(page, base);
      const input = await typeAmount(panel, notation.label, typed);
      if (shown instanceof RegExp) {
        await panel.locator('.field-money .field-error', {hasText: shown}).waitFor();
        await expectAttribute(input, 'aria-invalid', 'true');
        // A refused amount is not sent: the form stays, with the reason at the field.
        await panel.getByRole('button', {name: notation.create}).click();
        await panel.locator('.field-money .field-error', {hasText: shown}).waitFor();
        continue;
      }
      await page.waitForFunction(
        (expected) => document.querySelector('.create-panel .field-money input').value === expected,
        shown,
        {timeout: 10000},
      );
      await expectVisible(panel.locator('.field-money .field-error'), false, `the error of "${typed}" in ${lang}`);
      count += 1;
      const name = `${lang} ${count}`;
      await field(panel, notation.name).fill(name);
      await panel.getByRole('button', {name: notation.create}).click();
      await page.locator('table.records tbody tr', {hasText: name}).waitFor();
      assert.equal(await storedAmount(page, name), stored, `${lang}: "${typed}" stored`);
    }
  }

  // A stored value with a binary remainder opens rounded to the currency's cents.
  const created = await request(page, 'POST', '/api/v1/expenses', {
    name: 'Remainder',
    id_account: account.body.id,
    id_currency: 42,
    amount: 4073.345000000001,
    date: 1797206400,
  });
  assert.equal(created.status, 201);
  await page.goto(`${base}/expenses/${created.body.id}`);
  await page.locator('form.record-form').waitFor();
  await page.waitForFunction(() => document.querySelector('.field-money input').value === '4.073,35', null, {
    timeout: 10000,
  });
  assertNoProblems(guard);
  await context.close();
});

test('amounts and balances beyond what a double keeps to the cent are refused, nothing stored', async () => {
  const base = fixture.server.url;
  const {context, page, guard} = await guardedPage(fixture.browser);
  // The refusals are the browser's failed requests as well.
  guard.allow(/status of 422/);
  await signIn(page, base);
  assert.equal((await request(page, 'PATCH', '/api/v1/settings', {lang: 'en_US'})).status, 200);
  const account = await request(page, 'POST', '/api/v1/accounts/current', {
    name: 'Big',
    id_user: 1,
    id_currency: 42,
    amount: 500,
  });
  const before = await request(page, 'GET', '/api/v1/expenses?page_size=100');

  // Straight to the server: the field's value and the resulting balance.
  const refusals = [
    // biome-ignore lint/correctness/noPrecisionLoss: a value no double holds, which the server must refuse
    [{amount: 99999999999999999999}, 422, 'invalid_input'],
    [{amount: -1.5e12}, 422, 'invalid_input'],
    [{amount: -999999999999.99}, 422, 'invalid_balance'],
  ];
  for (const [values, status, code] of refusals) {
    const answer = await request(page, 'POST', '/api/v1/expenses', {
      name: 'Huge',
      id_account: account.body.id,
      id_currency: 42,
      date: 1797206400,
      ...values,
    });
    assert.equal(answer.status, status, JSON.stringify(values));
    assert.equal(answer.body.error.code, code, JSON.stringify(values));
  }
  assert.equal((await request(page, 'GET', `/api/v1/accounts/current/${account.body.id}`)).body.amount, 500);
  assert.equal((await request(page, 'GET', '/api/v1/expenses?page_size=100')).body.total, before.body.total);

  // Through the form: the server's refusal of the balance arrives at the amount.
  await page.goto(`${base}/income#new`);
  const panel = page.locator('.create-panel');
  await panel.locator('form').waitFor();
  await field(panel, 'Name').fill('Lottery');
  await field(panel, 'Account').selectOption({label: 'Big'});
  await field(panel, 'Amount').fill('999,999,999,999');
  await panel.getByRole('button', {name: 'Create'}).click();
  await panel.locator('.field-money .field-error', {hasText: 'kept to the cent'}).waitFor();
  assert.equal((await request(page, 'GET', `/api/v1/accounts/current/${account.body.id}`)).body.amount, 500);
  assertNoProblems(guard);
  await context.close();
});
