// Planning from the browser over the ordinary record API: a recurring expense planned three
// months ahead shows in the planned list and the projection, and planning again adds
// nothing twice; a planned expense recorded as paid moves the balance and is done; a save
// that fails leaves the plan open, and a mark that fails after the save is sent again alone.
// The dashboard and the workflows speak French and Spanish too.
import assert from 'node:assert/strict';
import {test} from 'node:test';
import {accessibilityProblems} from '../support/browser.js';
import {assertNoProblems, field, selectMatching} from '../support/ledger.js';
import {serverAndBrowser} from '../support/fixture.js';
import {eventually, expectCount, expectText, expectValue} from '../support/expect.js';
import {call, dayFromToday} from '../support/report-ledger.js';

// The ISO day of UTC seconds, and the same a number of months later with the day kept
// where the month has it.
const isoDay = (seconds) => new Date(seconds * 1000).toISOString().slice(0, 10);
function monthsLater(day, months) {
  const [year, month, date] = day.split('-').map(Number);
  const last = new Date(Date.UTC(year, month - 1 + months + 1, 0)).getUTCDate();
  return new Date(Date.UTC(year, month - 1 + months, Math.min(date, last))).toISOString().slice(0, 10);
}
const secondsOf = (day) => Date.parse(`${day}T00:00:00Z`) / 1000;

async function seed(page) {
  const me = await call(page, 'GET', '/api/v1/auth/me');
  const household = await call(page, 'POST', '/api/v1/accounts/current', {
    id_user: me.id,
    name: 'Household',
    id_currency: me.default_currency,
    amount: 1000,
  });
  const housing = await call(page, 'POST', '/api/v1/expense-categories', {name: 'Housing'});
  // Monthly from the day after tomorrow: the first occurrence lies within the dashboard's
  // 30 days and after today, so the projection counts it.
  const anchor = isoDay(dayFromToday(2));
  const rent = await call(page, 'POST', '/api/v1/recurring-expenses', {
    id_account: household.id,
    id_category: housing.id,
    name: 'Rent',
    amount: 750,
    interval_count: 1,
    interval_unit: 'month',
    date: secondsOf(anchor),
  });
  return {me, household, housing, rent, anchor};
}

const fixture = serverAndBrowser({seed});

async function plannedRent(page) {
  const answer = await call(page, 'GET', '/api/v1/planned-expenses?page_size=100&sort=date');
  return answer.items.filter((row) => row.name === 'Rent');
}

async function expenseCount(page) {
  return (await call(page, 'GET', '/api/v1/expenses?page_size=1')).total;
}

test('a recurring salary is planned ahead as planned income and comes up on the dashboard', async () => {
  const base = fixture.server.url;
  const {context, page, guard} = await fixture.signedIn();
  const anchor = isoDay(dayFromToday(4));
  const salary = await call(page, 'POST', '/api/v1/recurring-income', {
    id_account: fixture.ledger.household.id,
    name: 'Salary',
    amount: 3150,
    interval_count: 1,
    interval_unit: 'month',
    date: secondsOf(anchor),
  });
  await page.goto(`${base}/recurring-income/${salary.id}`);
  const form = page.locator('form.plan-form');
  await form.getByLabel('Occurrences', {exact: true}).fill('2');
  await form.getByRole('button', {name: 'Plan', exact: true}).click();
  await expectText(form.locator('.plan-outcome'), /New planned income for “Salary”: 2/);
  const planned = (await call(page, 'GET', '/api/v1/planned-income?page_size=100&sort=date')).items.filter(
    (row) => row.name === 'Salary',
  );
  assert.deepEqual(
    planned.map((row) => [isoDay(row.date), row.amount, row.id_account, row.status]),
    [0, 1].map((months) => [monthsLater(anchor, months), 3150, fixture.ledger.household.id, 0]),
  );
  await page.goto(`${base}/`);
  await page.locator('section.upcoming tbody tr', {hasText: 'Salary'}).first().waitFor();
  // Planned income is removed again so the other tests see the ledger they expect.
  for (const row of planned) await call(page, 'DELETE', `/api/v1/planned-income/${row.id}`);
  await call(page, 'DELETE', `/api/v1/recurring-income/${salary.id}`);
  assertNoProblems(guard);
  await context.close();
});

test('a recurring expense planned three months ahead shows in the planned list and the projection', async () => {
  const base = fixture.server.url;
  const {context, page, guard} = await fixture.signedIn();
  const days = [0, 1, 2].map((months) => monthsLater(fixture.ledger.anchor, months));

  await page.goto(`${base}/recurring-expenses/${fixture.ledger.rent.id}`);
  const form = page.locator('form.plan-form');
  await form.getByLabel('Occurrences', {exact: true}).fill('3');
  await form.getByRole('button', {name: 'Plan', exact: true}).click();
  await expectText(form.locator('.plan-outcome'), /New planned expenses for “Rent”: 3/);
  await expectCount(form.locator('.plan-created li'), 3, 'listed new planned expenses');
  assert.deepEqual(
    (await plannedRent(page)).map((row) => [isoDay(row.date), row.amount, row.id_account, row.id_category, row.status]),
    days.map((day) => [day, 750, fixture.ledger.household.id, fixture.ledger.housing.id, 0]),
  );
  assert.deepEqual(await accessibilityProblems(page), []);

  // Planning the same again plans nothing twice.
  await form.getByRole('button', {name: 'Plan', exact: true}).click();
  await expectText(form.locator('.plan-outcome'), /Every occurrence of “Rent” in this period is already planned/);
  assert.equal((await plannedRent(page)).length, 3);

  // A day in the past is refused before anything is sent.
  await form.getByLabel('Every occurrence up to a day', {exact: true}).check();
  await form.getByLabel('Up to', {exact: true}).fill('01/01/2020');
  await form.getByRole('button', {name: 'Plan', exact: true}).click();
  await expectText(form.locator('.field-error:visible'), 'Choose today or a later day.');

  await page.goto(`${base}/planned-expenses`);
  await expectCount(page.locator('table.records tbody tr', {hasText: 'Rent'}), 3, 'planned Rent rows');
  // Record as paid and delete open from one button per row.
  await expectCount(page.getByRole('button', {name: 'Actions: Rent'}), 3, 'action buttons of the Rent rows');
  await page.getByRole('button', {name: 'Actions: Rent'}).first().click();
  await page.getByRole('link', {name: 'Record as paid: Rent'}).waitFor();
  await page.keyboard.press('Escape');
  await expectCount(
    page.getByRole('link', {name: 'Record as paid: Rent'}),
    0,
    'Record as paid once the menu is closed',
  );

  // Every recurring expense up to a fourth month: one more, the three others skipped.
  await page.getByRole('button', {name: 'Plan recurring expenses …'}).click();
  const fourth = monthsLater(fixture.ledger.anchor, 3);
  const [year, month, day] = fourth.split('-');
  await page.locator('.plan-form').getByLabel('Up to', {exact: true}).fill(`${month}/${day}/${year}`);
  await page.getByRole('button', {name: 'Plan all'}).click();
  await expectText(page.locator('.plan-summary'), /1 new planned expenses from 1 recurring expenses/);
  await expectText(page.locator('.plan-report'), /Already planned and skipped \(3\)/);
  await expectCount(
    page.locator('table.records tbody tr', {hasText: 'Rent'}),
    4,
    'planned Rent rows after planning all',
  );

  // The projection subtracts each planned rent on its day.
  await page.goto(`${base}/reports/balance-projection?horizon=months_12`);
  await eventually(
    () => page.locator('.report-card tbody tr', {hasText: '-€750.00'}).count(),
    (count) => assert.ok(count >= 4, `rows with a planned change of -€750.00: ${count}`),
  );
  await expectCount(
    page.locator('.report-card tbody tr', {hasText: '-€2,000.00'}),
    2,
    'total and account after four rents (1000 − 4 × 750)',
  );
  assertNoProblems(guard);
  await context.close();
});

test('a planned expense recorded as paid moves the balance and is done', async () => {
  const base = fixture.server.url;
  const {context, page, guard} = await fixture.signedIn();
  const [first] = await plannedRent(page);
  const before = await expenseCount(page);

  await page.goto(`${base}/`);
  const upcoming = page.locator('section.upcoming');
  // The second rent falls within the 30 days as well when the month between has 28 days.
  const rentRows = upcoming.locator('tbody tr', {hasText: 'Rent'});
  const shown = await eventually(
    () => rentRows.count(),
    (count) => assert.ok(count >= 1, 'Rent in the next 30 days'),
  );
  await expectText(page.locator('section.month-end'), /€/);
  await expectText(rentRows.first().locator('.cell-date'), /.+/);
  await upcoming.getByRole('button', {name: 'Record as paid: Rent'}).first().click();
  const realise = upcoming.locator('.realise-panel form');
  await expectValue(field(realise, 'Name'), 'Rent');
  await expectValue(field(realise, 'Amount'), '750.00');
  const today = isoDay(dayFromToday(0)).split('-');
  await expectValue(field(realise, 'Date'), `${today[1]}/${today[2]}/${today[0]}`);
  assert.deepEqual(await accessibilityProblems(page), []);
  await realise.getByRole('button', {name: 'Record as paid'}).click();

  await expectText(page.locator('#messages'), /“Rent” is recorded as an expense, and the planned expense is done/);
  await expectText(page.locator('section.card', {hasText: 'Current accounts'}).locator('.totals-amount'), '€250.00');
  await expectCount(rentRows, shown - 1, 'Rent rows once the first is paid');
  assert.equal(await expenseCount(page), before + 1);
  const expense = (await call(page, 'GET', '/api/v1/expenses?sort=-id&page_size=1')).items[0];
  assert.deepEqual(
    [expense.name, expense.amount, expense.id_category, isoDay(expense.date)],
    ['Rent', 750, fixture.ledger.housing.id, isoDay(dayFromToday(0))],
  );

  await page.goto(`${base}/planned-expenses`);
  const row = page.locator('table.records tbody tr').filter({has: page.locator(`a[data-id="${first.id}"]`)});
  await expectText(row.locator('td[data-label="Status"]'), 'Done');
  // A done plan has delete alone: a button of its own, no menu.
  await row.getByRole('button', {name: 'Delete: Rent'}).waitFor();
  await expectCount(row.getByRole('button', {name: /^Actions/}), 0, 'an actions menu on a done plan');
  await expectCount(row.getByRole('link', {name: /Record as paid/}), 0, 'Record as paid on a done plan');

  // Planned income becomes income the same way, from its own page.
  const bonus = await call(page, 'POST', '/api/v1/planned-income', {
    id_account: fixture.ledger.household.id,
    name: 'Bonus',
    amount: 100,
    date: dayFromToday(3),
    status: 0,
  });
  await page.goto(`${base}/planned-income/${bonus.id}`);
  await page.getByRole('button', {name: 'Record as received'}).click();
  const income = page.locator('.realise-panel form');
  await expectValue(field(income, 'Amount'), '100.00');
  await income.getByRole('button', {name: 'Record as received'}).click();
  await expectText(page.locator('#messages'), /“Bonus” is recorded as income, and the planned income is done/);
  assert.equal((await call(page, 'GET', `/api/v1/planned-income/${bonus.id}`)).status, 1);
  assert.equal((await call(page, 'GET', `/api/v1/accounts/current/${fixture.ledger.household.id}`)).amount, 350);
  assertNoProblems(guard);
  await context.close();
});

test('a failed save leaves the plan open; a failed mark is sent again alone', async () => {
  const base = fixture.server.url;
  const {context, page, guard} = await fixture.signedIn();
  const [second] = (await plannedRent(page)).filter((row) => row.status === 0);
  assert.ok(second, 'an open planned rent');
  const spare = await call(page, 'POST', '/api/v1/accounts/current', {
    id_user: fixture.ledger.me.id,
    name: 'Spare',
    id_currency: fixture.ledger.me.default_currency,
    amount: 0,
  });
  const before = await expenseCount(page);

  // The account chosen in the form is deleted meanwhile: the save fails, nothing is marked.
  await page.goto(`${base}/planned-expenses/${second.id}#realise`);
  const realise = page.locator('.realise-panel form');
  await expectValue(field(realise, 'Name'), 'Rent');
  await selectMatching(field(realise, 'Account'), /^Spare/);
  await call(page, 'DELETE', `/api/v1/accounts/current/${spare.id}`);
  guard.allow(/status of 409/);
  await realise.getByRole('button', {name: 'Record as paid'}).click();
  await expectText(page.locator('.realise-outcome'), 'Nothing was recorded; the planned entry stays open.');
  await expectText(realise.locator('.form-error:visible, .field-error:visible').first(), /.+/);
  assert.equal(await expenseCount(page), before);
  assert.equal((await call(page, 'GET', `/api/v1/planned-expenses/${second.id}`)).status, 0);

  // Back to the household account; the mark is refused once after the save.
  await selectMatching(field(realise, 'Account'), /^Household/);
  let refused = 0;
  await page.route(`**/api/v1/planned-expenses/${second.id}`, (route) => {
    if (route.request().method() === 'PATCH' && refused === 0) {
      refused += 1;
      return route.fulfill({
        status: 503,
        contentType: 'application/json',
        body: '{"error":{"code":"busy","message":""}}',
      });
    }
    return route.continue();
  });
  guard.allow(/status of 503/);
  await realise.getByRole('button', {name: 'Record as paid'}).click();
  const panel = page.locator('.realise-panel');
  await expectText(
    panel.locator('.form-error'),
    /The expense was recorded \(Rent · €750\.00 · .+\), but the planned entry could not be marked done: The database is busy/,
  );
  assert.equal(await expenseCount(page), before + 1);
  assert.equal((await call(page, 'GET', `/api/v1/planned-expenses/${second.id}`)).status, 0);
  await panel.getByRole('button', {name: 'Mark the planned entry done'}).click();
  await page.waitForURL(`${base}/planned-expenses/${second.id}`);
  await expectText(page.locator('#messages'), /“Rent” is recorded as an expense/);
  assert.equal(refused, 1);
  assert.equal(await expenseCount(page), before + 1, 'the retry recorded nothing again');
  assert.equal((await call(page, 'GET', `/api/v1/planned-expenses/${second.id}`)).status, 1);
  await expectCount(page.getByRole('button', {name: 'Record as paid'}), 0, 'Record as paid on the done plan');
  assertNoProblems(guard);
  await context.close();
});

test('the dashboard and the plans speak French and Spanish at phone width', async () => {
  const base = fixture.server.url;
  const {context, page, guard} = await fixture.signedIn({viewport: {width: 375, height: 800}});
  const {household} = fixture.ledger;
  await call(page, 'POST', '/api/v1/planned-expenses', {
    id_account: household.id,
    id_currency: fixture.ledger.me.default_currency,
    name: 'Insurance',
    amount: 750,
    date: dayFromToday(5),
    status: 0,
  });
  await call(page, 'POST', '/api/v1/planned-income', {
    id_account: household.id,
    name: 'Salary',
    amount: 1200,
    date: dayFromToday(7),
    status: 0,
  });
  const cases = [
    {
      lang: 'fr_FR',
      upcoming: 'À venir',
      paid: 'Enregistrer comme payée',
      received: 'Enregistrer comme reçu',
      money: /750,00\u00a0€/,
      plan: 'Prévoir les prochaines échéances…',
    },
    {
      lang: 'es_ES',
      upcoming: 'Próximamente',
      paid: 'Registrar como pagado',
      received: 'Registrar como cobrado',
      money: /750,00\u00a0€/,
      plan: 'Prever los próximos vencimientos…',
    },
  ];
  for (const language of cases) {
    await call(page, 'PATCH', '/api/v1/settings', {lang: language.lang});
    await page.goto(`${base}/`);
    await expectText(page.locator('#dashboard-upcoming'), language.upcoming);
    const upcoming = page.locator('section.upcoming');
    await eventually(
      () => upcoming.locator('tbody tr').allTextContents(),
      (rows) => {
        assert.ok(
          rows.some((text) => language.money.test(text) && text.includes(language.paid)),
          `${language.lang}: ${rows}`,
        );
        assert.ok(
          rows.some((text) => text.includes('Salary') && text.includes(language.received)),
          `${language.lang}: ${rows}`,
        );
      },
    );
    const width = await page.evaluate(() => document.documentElement.scrollWidth);
    assert.ok(width <= 375, `${language.lang} dashboard is ${width} px wide`);
    await page.goto(`${base}/recurring-expenses/${fixture.ledger.rent.id}`);
    await expectText(page.locator('form.plan-form legend'), language.plan);
  }
  await call(page, 'PATCH', '/api/v1/settings', {lang: 'en_US'});
  assertNoProblems(guard);
  await context.close();
});

test('open plans whose day has passed come first on the dashboard, marked overdue, and count in the month end', async () => {
  const base = fixture.server.url;
  const {context, page, guard} = await fixture.signedIn();
  const {household, me} = fixture.ledger;
  const monthEnd = async () => {
    await page.goto(`${base}/`);
    const text = await expectText(page.locator('section.month-end .totals-amount').first(), /\d/);
    return Number(text.replace(/[^\d.-]/g, ''));
  };
  const before = await monthEnd();
  await call(page, 'POST', '/api/v1/planned-expenses', {
    id_account: household.id,
    id_currency: me.default_currency,
    name: 'Water bill',
    amount: 40,
    date: dayFromToday(-3),
    status: 0,
  });
  await call(page, 'POST', '/api/v1/planned-income', {
    id_account: household.id,
    name: 'Refund',
    amount: 15,
    date: dayFromToday(-10),
    status: 0,
  });
  await call(page, 'POST', '/api/v1/planned-expenses', {
    id_account: household.id,
    id_currency: me.default_currency,
    name: 'Old bill',
    amount: 99,
    date: dayFromToday(-2),
    status: 1,
  });

  assert.equal(await monthEnd(), before - 40 + 15);
  const rows = page.locator('section.upcoming tbody tr');
  await eventually(
    () => rows.allTextContents(),
    (texts) => {
      assert.ok(texts.length > 2, `${texts}`);
      assert.match(texts[0], /Refund.*Overdue/);
      assert.match(texts[1], /Water bill.*Overdue/);
      assert.ok(
        texts.slice(2).every((text) => !text.includes('Overdue')),
        `${texts}`,
      );
      assert.ok(!texts.some((text) => text.includes('Old bill')), `${texts}`);
    },
  );
  await expectText(rows.nth(1).getByRole('button'), 'Record as paid');
  assert.deepEqual(await accessibilityProblems(page), []);
  assertNoProblems(guard);
  await context.close();
});
