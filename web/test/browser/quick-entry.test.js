// A week of receipts entered one after the other: "Save and new" keeps the account, the
// category and the day for the next expense, empties the rest and puts the cursor on the
// amount; the next new expense starts on the account used last; amounts may carry their
// currency's sign; a two-digit year is read; a day years ahead is asked about before saving.
import assert from 'node:assert/strict';
import {test} from 'node:test';
import {guardedPage} from '../support/browser.js';
import {expectCount, expectText, expectValue} from '../support/expect.js';
import {assertNoProblems, field, request, signIn} from '../support/ledger.js';
import {serverAndBrowser} from '../support/fixture.js';

const eur = 42;
const password = 'household password 2026';
const tenthOfDecember = 1796860800; // 2026-12-10

const runs = [
  {
    lang: 'de_DE',
    locale: 'de-DE',
    width: 360,
    username: 'dora',
    words: {
      amount: 'Betrag',
      name: 'Name',
      account: 'Konto',
      category: 'Kategorie',
      date: 'Datum',
      description: 'Beschreibung',
    },
    saveAndNew: 'Speichern und neu',
    day: '10.12.26',
    dayShown: '10.12.2026',
    amounts: [
      ['4,20 €', 4.2],
      ['€ 1.234,56', 1234.56],
      ['EUR 7', 7],
    ],
    saved: (name) => `„${name}“ gespeichert.`,
    // 3,000 umlauts are 6,000 bytes, 1,904 more than the 4,096 the server stores.
    tooLong:
      'Dieser Text ist 1904 Bytes zu lang: gespeichert werden höchstens 4096, und Buchstaben wie ä oder é belegen zwei, € drei.',
    otherCurrency: ['12,50 $', 'Dieser Eintrag ist in Euro; $ ist eine andere Währung.'],
  },
  {
    lang: 'en_US',
    locale: 'en-US',
    width: 1280,
    username: 'erik',
    words: {
      amount: 'Amount',
      name: 'Name',
      account: 'Account',
      category: 'Category',
      date: 'Date',
      description: 'Description',
    },
    saveAndNew: 'Save and new',
    day: '12/10/26',
    dayShown: '12/10/2026',
    amounts: [
      ['€4.20', 4.2],
      ['1,234.56 EUR', 1234.56],
      ['7 €', 7],
    ],
    saved: (name) => `Saved “${name}”.`,
    tooLong: 'This text is 1904 bytes too long: at most 4096 are stored, and letters like ä or é take two, € three.',
    otherCurrency: ['$12.50', 'This entry is in Euro; $ is another currency.'],
  },
];

async function create(page, path, body) {
  const answer = await request(page, 'POST', path, body);
  assert.equal(answer.status, 201, `${path}: ${JSON.stringify(answer.body)}`);
  return answer.body.id;
}

// Each run's person has two euro accounts, so nothing is preselected until he has booked.
async function seed(page) {
  const food = await create(page, '/api/v1/expense-categories', {name: 'Lebensmittel'});
  await create(page, '/api/v1/expense-categories', {name: 'Wohnen'});
  const people = {};
  for (const {username} of runs) {
    const id = await create(page, '/api/v1/users', {username, password, id_role: 2, displayname: ''});
    const accounts = {};
    for (const name of ['Giro', 'Bargeld']) {
      accounts[name] = await create(page, '/api/v1/accounts/current', {
        name,
        id_user: id,
        id_currency: eur,
        amount: 5000,
      });
    }
    people[username] = {id, accounts};
  }
  return {food, people};
}

const fixture = serverAndBrowser({seed});

async function openNewExpense(page, base) {
  await page.goto('about:blank');
  await page.goto(`${base}/expenses#new`);
  const panel = page.locator('.create-panel');
  await panel.locator('form').waitFor();
  return panel;
}

// The name of the focused control.
function focusedName(page) {
  return page.evaluate(() => document.activeElement && document.activeElement.getAttribute('name'));
}

async function storedExpenses(page) {
  const {body} = await request(page, 'GET', '/api/v1/expenses?page_size=100&sort=id');
  return body.items;
}

for (const run of runs) {
  test(`three receipts with "Save and new" in ${run.lang} at ${run.width} px`, async () => {
    const base = fixture.server.url;
    const admin = await fixture.signedIn();
    assert.equal((await request(admin.page, 'PATCH', '/api/v1/settings', {lang: run.lang})).status, 200);
    await admin.context.close();
    const {food, people} = fixture.ledger;
    const {accounts} = people[run.username];

    const {context, page, guard} = await guardedPage(fixture.browser, {
      viewport: {width: run.width, height: 800},
      locale: run.locale,
    });
    await signIn(page, base, {username: run.username, password});
    const panel = await openNewExpense(page, base);
    const {words} = run;

    // Amount and date come first, the cursor in the amount; of two accounts none is guessed.
    const names = await panel.locator('form .field').evaluateAll((nodes) => nodes.map((node) => node.dataset.field));
    assert.deepEqual(names.slice(0, 2), ['amount', 'date']);
    assert.equal(await focusedName(page), 'amount');
    await expectValue(field(panel, words.account), '');

    // Another currency's sign is refused with the reason.
    await field(panel, words.amount).fill(run.otherCurrency[0]);
    await field(panel, words.account).selectOption(String(accounts.Bargeld));
    await field(panel, words.amount).blur();
    await expectText(panel.locator('.field-money .field-error'), run.otherCurrency[1]);

    await field(panel, words.category).selectOption(String(food));
    await field(panel, words.date).fill(run.day);

    // A description of 3,000 characters that the server would refuse in bytes is refused at
    // its field, in the form's language, and nothing is sent.
    await field(panel, words.amount).fill(run.amounts[0][0]);
    await field(panel, words.name).fill('Zu lang');
    await field(panel, words.description).fill('ä'.repeat(3000));
    await panel.getByRole('button', {name: run.saveAndNew}).click();
    await expectText(panel.locator('[data-field="description"] .field-error'), run.tooLong);
    assert.deepEqual(await storedExpenses(page), []);
    await field(panel, words.description).fill('');
    for (const [index, [typed]] of run.amounts.entries()) {
      const name = `Bäckerei ${index + 1}`;
      await field(panel, words.amount).fill(typed);
      await field(panel, words.name).fill(name);
      await panel.getByRole('button', {name: run.saveAndNew}).click();
      await expectText(panel.locator('.form-saved'), run.saved(name));
      await page.locator('table.records tbody tr', {hasText: name}).waitFor();
      assert.equal(await focusedName(page), 'amount', `the cursor after "${name}"`);
      await expectValue(field(panel, words.amount), '');
      await expectValue(field(panel, words.name), '');
      await expectValue(field(panel, words.account), String(accounts.Bargeld));
      await expectValue(field(panel, words.category), String(food));
      await expectValue(field(panel, words.date), run.dayShown);
    }
    const stored = (await storedExpenses(page)).map((row) => [
      row.name,
      row.amount,
      row.id_account,
      row.id_category,
      row.date,
    ]);
    assert.deepEqual(
      stored,
      run.amounts.map(([, amount], index) => [
        `Bäckerei ${index + 1}`,
        amount,
        accounts.Bargeld,
        food,
        tenthOfDecember,
      ]),
    );

    // The next new expense starts on the account used last.
    const again = await openNewExpense(page, base);
    await expectValue(field(again, words.account), String(accounts.Bargeld));
    assertNoProblems(guard);
    await context.close();
  });
}

test('a day years ahead is asked about once before saving, and can be changed', async () => {
  const base = fixture.server.url;
  const admin = await fixture.signedIn();
  assert.equal((await request(admin.page, 'PATCH', '/api/v1/settings', {lang: 'en_US'})).status, 200);
  // Fritz books on his own account and only sees Dora's Giro.
  const fritz = await create(admin.page, '/api/v1/users', {username: 'fritz', password, id_role: 2, displayname: ''});
  const account = await create(admin.page, '/api/v1/accounts/current', {
    name: 'Eigen',
    id_user: fritz,
    id_currency: eur,
    amount: 0,
  });
  const shared = fixture.ledger.people.dora.accounts.Giro;
  const sharing = await request(admin.page, 'PUT', `/api/v1/accounts/current/${shared}/shares`, {
    shares: [{id_user: fritz, may_write: false}],
  });
  assert.equal(sharing.status, 200, JSON.stringify(sharing.body));
  await admin.context.close();
  const {context, page, guard} = await guardedPage(fixture.browser, {
    viewport: {width: 1280, height: 800},
    locale: 'en-US',
  });
  await signIn(page, base, {username: 'fritz', password});
  const panel = await openNewExpense(page, base);
  // The only account he may book on is preselected, though he sees two.
  await expectCount(field(panel, 'Account').locator('option'), 3);
  await expectValue(field(panel, 'Account'), String(account));
  await field(panel, 'Amount').fill('12.00');
  await field(panel, 'Name').fill('Far away');
  await field(panel, 'Date').fill('12/10/2062');
  const dialog = page.locator('dialog.confirm');

  await panel.getByRole('button', {name: 'Create', exact: true}).click();
  await expectText(dialog.locator('h2'), 'Is the year right?');
  await expectText(dialog.locator('p'), '12/10/2062 is more than a year away.');
  await dialog.getByRole('button', {name: 'Change'}).click();
  await dialog.waitFor({state: 'detached'});
  assert.equal(await focusedName(page), 'date');
  assert.equal((await storedExpenses(page)).filter((row) => row.name === 'Far away').length, 0);

  await panel.getByRole('button', {name: 'Create', exact: true}).click();
  await dialog.getByRole('button', {name: 'Save anyway'}).click();
  await page.locator('table.records tbody tr', {hasText: 'Far away'}).waitFor();
  const saved = (await storedExpenses(page)).filter((row) => row.name === 'Far away');
  assert.deepEqual(
    saved.map((row) => row.date),
    [Date.UTC(2062, 11, 10) / 1000],
  );

  // A day of this year is saved without a question.
  const next = await openNewExpense(page, base);
  await field(next, 'Amount').fill('3.00');
  await field(next, 'Name').fill('Near');
  await next.getByRole('button', {name: 'Create', exact: true}).click();
  await page.locator('table.records tbody tr', {hasText: 'Near'}).waitFor();
  assert.equal(await dialog.count(), 0);
  assertNoProblems(guard);
  await context.close();
});
