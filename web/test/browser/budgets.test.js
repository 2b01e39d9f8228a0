// Monthly budgets as a household sets and reads them: the administrator sets this month's
// budgets in German, overspending shows in words and in the error colour, a budget carries
// into the next month and not into the one before, a wrong amount is refused at its field
// and nothing is saved, the dashboard says what is left; a read-only member reads the same
// budgets on a phone, in English, without fields to change them.
import assert from 'node:assert/strict';
import {test} from 'node:test';
import {accessibilityProblems, guardedPage} from '../support/browser.js';
import {assertFits, expectCount, expectText, expectValue} from '../support/expect.js';
import {assertNoProblems, request, signIn} from '../support/ledger.js';
import {serverAndBrowser} from '../support/fixture.js';

const eur = 42;
const password = 'household password 2026';

async function create(page, path, body) {
  const answer = await request(page, 'POST', path, body);
  assert.equal(answer.status, 201, `${path}: ${JSON.stringify(answer.body)}`);
  return answer.body.id;
}

// Today's UTC day in seconds, which lies in the month the budget page opens on.
const today = Math.floor(Date.now() / 86400000) * 86400;

const fixture = serverAndBrowser({
  seed: async (page) => {
    const food = await create(page, '/api/v1/expense-categories', {name: 'Essen'});
    const home = await create(page, '/api/v1/expense-categories', {name: 'Wohnen'});
    const giro = await create(page, '/api/v1/accounts/current', {
      name: 'Giro',
      id_user: 1,
      id_currency: eur,
      amount: 5000,
    });
    const spend = (name, category, amount) =>
      create(page, '/api/v1/expenses', {
        name,
        id_account: giro,
        id_currency: eur,
        id_category: category,
        amount,
        date: today,
      });
    await spend('Wochenmarkt', food, 70);
    await spend('Supermarkt', food, 50);
    await spend('Miete', home, 800);
    // A drugstore budget of 50 met to the cent by three receipts, whose plain sum of doubles
    // is 50.00000000000001.
    const drugstore = await create(page, '/api/v1/expense-categories', {name: 'Drogerie'});
    for (const amount of [7.67, 33.34, 8.99]) await spend('Drogeriemarkt', drugstore, amount);
    await create(page, '/api/v1/users', {username: 'rita', password, id_role: 3, displayname: ''});
    // She reads the administrator's account.
    assert.equal(
      (
        await request(page, 'PUT', `/api/v1/accounts/current/${giro}/shares`, {
          shares: [{id_user: 2, may_write: false}],
        })
      ).status,
      200,
    );
    assert.equal((await request(page, 'PATCH', '/api/v1/settings', {lang: 'de_DE'})).status, 200);
    return {food, home};
  },
});

test('the administrator sets the month’s budgets and sees what is left', async () => {
  const base = fixture.server.url;
  const {context, page, guard} = await fixture.signedIn({viewport: {width: 1280, height: 900}});
  await page.goto(`${base}/budgets`);
  const food = page.getByLabel('Budget für Essen', {exact: true});
  const home = page.getByLabel('Budget für Wohnen', {exact: true});
  await expectValue(food, '');

  // A wrong amount is refused where it was typed; nothing is saved.
  await food.fill('hundert');
  await home.fill('900');
  await page.getByRole('button', {name: 'Budgets speichern'}).click();
  await expectText(page.locator('.field-error:not([hidden])'), /Betrag wie/);
  assert.equal((await request(page, 'GET', '/api/v1/budgets')).body.total, 0);

  await food.fill('100');
  await page.getByRole('button', {name: 'Budgets speichern'}).click();
  await page.locator('.message-success', {hasText: 'gespeichert'}).waitFor();
  const rows = page.locator('.budget-table tbody tr');
  const foodRow = rows.filter({hasText: 'Essen'});
  await expectText(foodRow.locator('td').nth(2), /^20,00\s€ drüber$/);
  assert.match(await foodRow.getAttribute('class'), /budget-over/);
  await expectText(rows.filter({hasText: 'Wohnen'}).locator('td').nth(2), /^100,00\s€$/);
  await expectText(page.locator('.budget-table tfoot td').nth(2), /^80,00\s€$/);
  assert.deepEqual(await accessibilityProblems(page), [], 'the budget page');

  // The category leads to what was spent on it this month.
  await foodRow.getByRole('link', {name: 'Essen'}).click();
  await page.waitForURL(/\/expenses\?id_category=\d+&id_currency=\d+&from=/);
  await expectCount(page.locator('table.records tbody tr'), 2);
  await page.goBack();

  // The budget holds in the next month, and was not there in the one before.
  await page.getByRole('button', {name: 'Nächster Monat ›'}).click();
  await expectValue(page.getByLabel('Budget für Essen', {exact: true}), '100,00');
  await expectText(page.locator('.budget-table tfoot td').nth(2), /^1\.000,00\s€$/);
  await page.getByRole('button', {name: '‹ Voriger Monat'}).click();
  await page.getByRole('button', {name: '‹ Voriger Monat'}).click();
  await expectValue(page.getByLabel('Budget für Essen', {exact: true}), '');

  await page.goto(`${base}/`);
  await expectText(page.locator('.budget-left'), /^80,00\s€ von 1\.000,00\s€ übrig$/);
  await expectText(page.locator('#dashboard-budget').locator('xpath=..').locator('.card-note'), /über Budget: 1$/);
  assertNoProblems(guard);
  await context.close();
});

test('a budget met to the cent is neither over nor short', async () => {
  const {context, page, guard} = await fixture.signedIn({viewport: {width: 1280, height: 900}});
  await page.goto(`${fixture.server.url}/budgets`);
  await page.getByLabel('Budget für Drogerie', {exact: true}).fill('50');
  await page.getByRole('button', {name: 'Budgets speichern'}).click();
  await page.locator('.message-success', {hasText: 'gespeichert'}).waitFor();
  const row = page.locator('.budget-table tbody tr', {hasText: 'Drogerie'});
  await expectText(row.locator('td').nth(1), /^50,00\s€$/);
  await expectText(row.locator('td').nth(2), /^0,00\s€$/);
  assert.doesNotMatch((await row.getAttribute('class')) || '', /budget-over/);
  // The month's total is still what the first budgets left: 80,00 € (Essen 20 over, Wohnen 100
  // left, Drogerie nothing).
  await expectText(page.locator('.budget-table tfoot td').nth(2), /^80,00\s€$/);
  await page.goto(`${fixture.server.url}/`);
  await expectText(page.locator('#dashboard-budget').locator('xpath=..').locator('.card-note'), /über Budget: 1$/);
  assertNoProblems(guard);
  await context.close();
});

test('a read-only member reads the budgets on a phone', async () => {
  const base = fixture.server.url;
  const {context, page, guard} = await guardedPage(fixture.browser, {viewport: {width: 360, height: 800}});
  await signIn(page, base, {username: 'rita', password});
  assert.equal((await request(page, 'POST', '/api/v1/auth/preferences', {lang: 'en_US'})).status, 200);
  await page.goto(`${base}/budgets`);
  await page.locator('h2#budget-month').waitFor();
  const foodRow = page.locator('.budget-table tbody tr', {hasText: 'Essen'});
  await expectText(foodRow.locator('td').nth(0), /^€100\.00$/);
  await expectText(foodRow.locator('td').nth(2), /^€20\.00 over$/);
  await expectCount(page.locator('.budget-table input'), 0);
  await expectCount(page.getByRole('button', {name: 'Save budgets'}), 0);
  await assertFits(page, 'the budget page on a phone');
  guard.allow(/status of 403/);
  assert.equal(
    (await request(page, 'POST', '/api/v1/budgets', {id_category: 1, id_currency: eur, amount: 5, date: today})).status,
    403,
  );
  assertNoProblems(guard);
  await context.close();
});
