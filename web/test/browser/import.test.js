// A new user imports bank files from the import page only: a German bank CSV (semicolons,
// decimal commas, DD.MM.YYYY, Windows-1252), an OFX 1 statement and a CAMT.053 file, each
// from file to preview to commit, money going out as expenses and money coming in as
// income; the balance and the expense and income lists follow, and importing the same file
// again shows every row as a duplicate. In German at phone width, a file whose numbers and
// dates read two ways asks before anything is checked, a file longer than one preview takes
// is imported in parts, and a salary and two purchases are shown in their two groups.
import assert from 'node:assert/strict';
import path from 'node:path';
import {fileURLToPath} from 'node:url';
import {test} from 'node:test';
import {accessibilityProblems} from '../support/browser.js';
import {assertNoProblems} from '../support/ledger.js';
import {eventually, expectCount, expectText, expectValue} from '../support/expect.js';
import {serverAndBrowser} from '../support/fixture.js';
import {call} from '../support/report-ledger.js';

const samples = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../unit/import-samples');

async function seed(page) {
  const me = await call(page, 'GET', '/api/v1/auth/me');
  const giro = await call(page, 'POST', '/api/v1/accounts/current', {
    id_user: me.id,
    name: 'Girokonto',
    id_currency: me.default_currency,
    amount: 5000,
  });
  // Without an opening balance the server refuses imports into it: the page does not offer it.
  await call(page, 'POST', '/api/v1/accounts/current', {
    id_user: me.id,
    name: 'Unopened',
    id_currency: me.default_currency,
  });
  const household = await call(page, 'POST', '/api/v1/expense-categories', {name: 'Household'});
  return {me, giro, household};
}

const fixture = serverAndBrowser({seed});

const rowsOf = (page, kind, dataset = null) =>
  page.locator(`.import-table tbody tr[data-kind="${kind}"]${dataset ? `[data-dataset="${dataset}"]` : ''}`);

async function openWithFile(page, file) {
  await page.goto(`${fixture.server.url}/data/import`);
  const account = page.locator('select[name="id_account"]');
  await account.waitFor();
  assert.deepEqual(await account.locator('option').allTextContents(), ['Choose…', 'Girokonto (EUR)']);
  await expectValue(account, String(fixture.ledger.giro.id), 'the only usable account, chosen');
  await expectValue(
    page.locator('select[name="id_category"]'),
    String(fixture.ledger.household.id),
    'the only category, chosen',
  );
  await page.locator('input[type="file"]').setInputFiles(typeof file === 'string' ? path.join(samples, file) : file);
}

async function importTicked(page, count, label = 'Import ticked rows') {
  const button = page.locator('.import-commit');
  await expectText(button, `${label} (${count})`, 'the import button');
  await button.click();
  await page.locator('.import-result').waitFor();
}

async function balance(page) {
  return (await call(page, 'GET', `/api/v1/accounts/current/${fixture.ledger.giro.id}`)).amount;
}

async function entryNames(page, dataset = 'expenses') {
  const answer = await call(
    page,
    'GET',
    `/api/v1/${dataset}?id_account=${fixture.ledger.giro.id}&page_size=100&sort=date`,
  );
  return answer.items.map((row) => `${row.name} ${row.amount}`);
}

test('a German bank CSV, an OFX and a CAMT.053 file are imported, and again show as duplicates', async () => {
  const {context, page, guard} = await fixture.signedIn();

  // The German CSV: every setting detected, "-3.000" read as three thousand, the salary
  // offered as income.
  await openWithFile(page, 'de-bank-cp1252.csv');
  await expectText(page.locator('.import-summary'), /\(CSV table\) has 6 rows: 5 going out, 1 incoming/);
  await expectText(
    page.locator('.import-settings-found'),
    'Western European (Windows-1252, ISO-8859-1) · Semicolon (;) · Decimal comma: 1.234,56 · Day first: 31.01.2024 or 31/01/2024',
  );
  await expectCount(rowsOf(page, 'new', 'expenses'), 5, 'new expenses');
  await expectCount(rowsOf(page, 'new', 'income'), 1, 'new income');
  const rent = rowsOf(page, 'new').filter({hasText: 'Hausverwaltung Müller GmbH'});
  await expectText(rent.locator('.cell-amount'), '€3,000.00', 'the rent read with a decimal comma');
  await expectText(rent.locator('.cell-date'), 'Jan 2, 2024', 'the rent day read day first');
  const salary = rowsOf(page, 'new', 'income');
  await expectText(salary.locator('.cell-name'), /^Arbeitgeber AG/);
  await expectText(salary.locator('.cell-amount'), '+€2,500.00');
  assert.equal(await salary.locator('input').isChecked(), true);
  assert.deepEqual(await accessibilityProblems(page), [], 'the preview');

  // Untick one row, tick it again, import all five.
  await rowsOf(page, 'new').filter({hasText: 'Bäckerei Schön'}).locator('input').uncheck();
  await expectText(page.locator('.import-counts'), /ticked: 5 ·/);
  await page.getByRole('button', {name: 'Select all'}).click();
  await importTicked(page, 6);
  await expectText(page.locator('.import-result .message'), '5 expenses and 1 income entry imported into Girokonto.');
  // 5000 − 3000 − 68.10 − 84.30 + 2500 − 1234.56 − 4.95
  await expectText(page.locator('.import-balance'), 'Balance of Girokonto now: €3,108.09');
  assert.equal(Math.round((await balance(page)) * 100), 310809);
  assert.deepEqual(await entryNames(page, 'income'), ['Arbeitgeber AG 2500']);
  await page.getByRole('link', {name: 'Show the expenses of Girokonto'}).click();
  await page.waitForURL(new RegExp(`/expenses\\?id_account=${fixture.ledger.giro.id}$`));
  await expectCount(page.locator('table.records tbody tr'), 5, 'expenses listed');
  await page.locator('table.records tbody tr', {hasText: 'Hausverwaltung Müller GmbH'}).waitFor();

  // The same file again: the remembered settings are applied, every row is a duplicate,
  // nothing is ticked and the import button stays off.
  await openWithFile(page, 'de-bank-cp1252.csv');
  await page
    .locator('.import-file', {hasText: 'The settings you used for this account last time were applied.'})
    .waitFor();
  await expectCount(rowsOf(page, 'duplicate'), 6, 'duplicate rows');
  await expectCount(rowsOf(page, 'new'), 0, 'new rows');
  await expectText(rowsOf(page, 'duplicate').first().locator('.cell-status'), /^Already in the ledger/);
  await expectText(page.locator('.import-commit'), 'Import ticked rows (0)');
  assert.equal(await page.locator('.import-commit').isDisabled(), true);

  // OFX 1: the same salary as in the CSV is already income in the ledger; one payment is
  // left out on purpose.
  await openWithFile(page, 'ofx1-bank.ofx');
  await expectText(page.locator('.import-summary'), /\(OFX statement\) has 4 rows: 3 going out, 1 incoming/);
  await expectCount(rowsOf(page, 'new', 'expenses'), 3, 'new OFX rows');
  await expectCount(rowsOf(page, 'duplicate', 'income'), 1, 'the salary imported from the CSV');
  await expectText(rowsOf(page, 'duplicate', 'income').locator('.cell-status'), /^Already in the ledger/);
  await rowsOf(page, 'new').filter({hasText: 'Telefon & Internet AG'}).locator('input').uncheck();
  await importTicked(page, 2);
  await expectText(page.locator('.import-result .message'), '2 expenses imported into Girokonto.');
  assert.equal(Math.round((await balance(page)) * 100), 306049); // − 42.10 − 5.50
  await openWithFile(page, 'ofx1-bank.ofx');
  await expectCount(rowsOf(page, 'duplicate'), 3, 'OFX rows imported before');
  await expectCount(rowsOf(page, 'new'), 1, 'the OFX row left out before');
  await importTicked(page, 1);
  await openWithFile(page, 'ofx1-bank.ofx');
  await expectCount(rowsOf(page, 'duplicate'), 4, 'every OFX row on the third import');

  // CAMT.053 with two statements.
  await openWithFile(page, 'camt053-two-statements.xml');
  await expectText(page.locator('.import-summary'), /\(CAMT\.053 statement\)/);
  const fresh = await eventually(
    () => rowsOf(page, 'new').count(),
    (count) => assert.ok(count > 0, 'new CAMT rows'),
  );
  const freshIncome = await rowsOf(page, 'new', 'income').count();
  assert.ok(freshIncome > 0, 'the CAMT salary is new income');
  await importTicked(page, fresh);
  await openWithFile(page, 'camt053-two-statements.xml');
  await expectCount(rowsOf(page, 'duplicate'), fresh, 'every CAMT row on the second import');

  const names = await entryNames(page);
  assert.ok(names.includes('Buchhandlung Seitenweise 42.1'), names.join(', '));
  assert.ok(names.includes('Telefon & Internet AG 19.99'), names.join(', '));
  const income = await entryNames(page, 'income');
  assert.equal(income.length, 1 + freshIncome, income.join(', '));
  assertNoProblems(guard);
  await context.close();
});

test('in German at phone width: a file that reads two ways asks first, and a long file comes in parts', async () => {
  const {context, page, guard} = await fixture.signedIn({viewport: {width: 375, height: 740}});
  await call(page, 'PATCH', '/api/v1/settings', {lang: 'de_DE'});
  try {
    await page.goto(`${fixture.server.url}/data/import`);
    const file = page.locator('input[type="file"]');
    await file.setInputFiles(path.join(samples, 'ambiguous.csv'));
    // "-1.500" and "03/04/2024": nothing is checked with the ledger before the user chose.
    await expectText(
      page.locator('.import-question'),
      /„-1\.500“ ist mit Dezimalkomma -1\.500,00 und mit Dezimalpunkt -1,50/,
    );
    await expectText(
      page.locator('.import-question'),
      /„03\/04\/2024“ ist mit dem Tag zuerst der 3\. Apr\. 2024 und mit dem Monat zuerst der 4\. März 2024/,
    );
    assert.equal(await page.locator('.import-preview').isVisible(), false);
    await page.getByLabel('Zahlenformat der Beträge').selectOption('point');
    await page.getByLabel('Datumsformat').selectOption('mdy');
    await expectCount(rowsOf(page, 'new'), 2, 'rows after the choices');
    await expectText(rowsOf(page, 'new').first().locator('.cell-amount'), '1,50\u00a0€');
    await expectText(rowsOf(page, 'new').first().locator('.cell-date'), '4. März 2024');
    const width = await page.evaluate(() => document.documentElement.scrollWidth);
    const wide = await page.evaluate(() =>
      [...document.querySelectorAll('body *')]
        .filter((e) => e.getBoundingClientRect().right > 376)
        .slice(0, 8)
        .map((e) => `${e.tagName}.${e.className} ${Math.round(e.getBoundingClientRect().right)}`),
    );
    assert.ok(width <= 375, `the page is ${width} px wide: ${wide.join(', ')}`);

    // 20 card payments more than one check takes (the catalogue's limit), so two parts.
    const {limits} = await call(page, 'GET', '/api/v1/catalogue');
    const limit = limits.import_rows;
    const count = limit + 20;
    const german = (number) => number.toLocaleString('de-DE');
    const containing = (text) => new RegExp(text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&'));
    const lines = ['Buchungstag;Empfänger;Verwendungszweck;Betrag'];
    for (let index = 0; index < count; index += 1) {
      lines.push(
        `${String(1 + (index % 28)).padStart(2, '0')}.03.2024;Laden ${index};Kartenzahlung ${index};-${1 + index},${String(index % 100).padStart(2, '0')}`,
      );
    }
    await file.setInputFiles({
      name: 'umsaetze.csv',
      mimeType: 'text/csv',
      buffer: Buffer.from(lines.join('\r\n'), 'latin1'),
    });
    await expectText(
      page.locator('.import-limit'),
      containing(
        `Diese Datei enthält ${german(count)} Zeilen, mehr als Zentally auf einmal prüft (${german(limit)} Ausgaben und ${german(limit)} Einnahmen). Sie werden in 2 Teilen importiert`,
      ),
    );
    await expectText(page.locator('.import-part'), `Teil 1 von 2: Zeilen 1 bis ${german(limit)} von ${german(count)}.`);
    await expectCount(rowsOf(page, 'new'), limit, 'rows of the first part');
    await importTicked(page, limit, 'Angekreuzte Zeilen importieren');
    await page.getByRole('button', {name: 'Weiter mit Teil 2 von 2'}).click();
    await expectText(
      page.locator('.import-part'),
      `Teil 2 von 2: Zeilen ${german(limit + 1)} bis ${german(count)} von ${german(count)}.`,
    );
    await expectCount(rowsOf(page, 'new'), 20, 'rows of the second part');
    await importTicked(page, 20, 'Angekreuzte Zeilen importieren');
    await expectText(page.locator('.import-result .message'), '20 Ausgaben in Girokonto importiert.');
    assertNoProblems(guard);
  } finally {
    await call(page, 'PATCH', '/api/v1/settings', {lang: 'en_US'});
    await context.close();
  }
});

test('rows in another currency and a commit the ledger overtook are explained', async () => {
  const {context, page, guard} = await fixture.signedIn();
  // Dollar amounts into a euro account: every row is refused with its reason.
  await openWithFile(page, 'de-bank-cp1252.csv');
  const dollars =
    'Date,Payee,Amount,Currency\r\n2024-03-01,Coffee House,-4.75,USD\r\n2024-03-02,Book Shop,-18.20,USD\r\n' +
    '2024-03-03,Grocery Outlet,-123.40,USD\r\n2024-03-04,Payroll,2412.33,USD\r\n';
  await page
    .locator('input[type="file"]')
    .setInputFiles({name: 'checking.csv', mimeType: 'text/csv', buffer: Buffer.from(dollars)});
  await expectCount(rowsOf(page, 'error', 'expenses'), 3, 'payments in dollars');
  await expectCount(rowsOf(page, 'error', 'income'), 1, 'the salary in dollars');
  await expectText(
    rowsOf(page, 'error').first().locator('.import-status'),
    'The row is in USD, but the account keeps EUR.',
  );
  assert.equal(await rowsOf(page, 'error').first().locator('input').isDisabled(), true);
  await expectText(page.locator('.import-commit'), 'Import ticked rows (0)');

  // Between the preview and the commit the same expense is typed in by hand: the commit is
  // refused in words, nothing is written, and checking again finds the duplicate.
  const csv = 'Datum;Empfänger;Betrag\r\n01.02.2024;Kiosk am Markt;-3,50\r\n02.02.2024;Apotheke;-12,00\r\n';
  // This file is dropped onto the page instead of chosen.
  const dropped = await page.evaluateHandle((text) => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([text], 'februar.csv', {type: 'text/csv'}));
    return transfer;
  }, csv);
  await page.locator('.import-drop').dispatchEvent('drop', {dataTransfer: dropped});
  await expectText(page.locator('.import-summary'), /^februar\.csv \(CSV table\) has 2 rows/);
  await expectCount(rowsOf(page, 'new'), 2, 'new rows');
  const before = await balance(page);
  await call(page, 'POST', '/api/v1/expenses', {
    id_account: fixture.ledger.giro.id,
    id_currency: fixture.ledger.me.default_currency,
    id_category: fixture.ledger.household.id,
    name: 'Kiosk am Markt',
    amount: 3.5,
    date: Date.UTC(2024, 1, 1) / 1000,
  });
  guard.allow(/status of 409/);
  await page.locator('.import-commit').click();
  await expectText(
    page.locator('.import-preview .form-error p'),
    'The check of these rows has expired (after 10 minutes), was already imported, or the ledger has changed since. Check the rows again before importing.',
  );
  assert.equal(
    Math.round((await balance(page)) * 100),
    Math.round((before - 3.5) * 100),
    'only the hand-typed expense was booked',
  );
  await page.getByRole('button', {name: 'Check the rows again'}).click();
  await expectCount(rowsOf(page, 'duplicate'), 1, 'the hand-typed row');
  await expectCount(rowsOf(page, 'new'), 1, 'the other row');
  await importTicked(page, 1);
  await expectText(page.locator('.import-result .message'), '1 expense imported into Girokonto.');

  // The income is checked again after the expenses went in: a refund typed in by hand
  // meanwhile stops it alone, and checking again shows both rows in the ledger.
  const refund =
    'Datum;Empfänger;Betrag\r\n05.02.2024;Kiosk am Bahnhof;-2,00\r\n06.02.2024;Versandhaus Erstattung;4,99\r\n';
  await page.getByRole('button', {name: 'Import another file'}).click();
  await page
    .locator('input[type="file"]')
    .setInputFiles({name: 'erstattung.csv', mimeType: 'text/csv', buffer: Buffer.from(refund)});
  await expectCount(rowsOf(page, 'new'), 2, 'the payment and the refund');
  await call(page, 'POST', '/api/v1/income', {
    id_account: fixture.ledger.giro.id,
    name: 'Versandhaus Erstattung',
    amount: 4.99,
    date: Date.UTC(2024, 1, 6) / 1000,
  });
  await importTicked(page, 2);
  await expectText(page.locator('.import-result .message'), '1 expense imported into Girokonto.');
  await expectText(
    page.locator('.import-result .form-error p'),
    /^The income entries were not imported: The check of these rows/,
  );
  assert.deepEqual(
    (await entryNames(page, 'income')).filter((name) => name.startsWith('Versandhaus')),
    ['Versandhaus Erstattung 4.99'],
    'the refund booked once, by hand',
  );
  await page.locator('.import-result').getByRole('button', {name: 'Check the rows again'}).click();
  await expectCount(rowsOf(page, 'duplicate', 'expenses'), 1, 'the payment just imported');
  await expectCount(rowsOf(page, 'duplicate', 'income'), 1, 'the refund typed in by hand');
  assertNoProblems(guard);
  await context.close();
});

test('a salary and two purchases come in as income and expenses, in English and at 360 px in German', async () => {
  const csv =
    'Date,Payee,Description,Amount\r\n2024-04-01,Acme Payroll,Salary April,3200.00\r\n' +
    '2024-04-02,Corner Grocer,,-45.20\r\n2024-04-03,Hardware Store,,-19.99\r\n';
  const file = {name: 'april.csv', mimeType: 'text/csv', buffer: Buffer.from(csv)};
  const group = (page, dataset) => page.locator(`.import-table tbody.import-group-${dataset}`);

  // In German on a narrow phone: the two groups are named and nothing scrolls sideways.
  {
    const {context, page, guard} = await fixture.signedIn({viewport: {width: 360, height: 740}});
    await call(page, 'PATCH', '/api/v1/settings', {lang: 'de_DE'});
    try {
      await page.goto(`${fixture.server.url}/data/import`);
      await page.locator('select[name="id_account"]').selectOption(String(fixture.ledger.giro.id));
      await page.locator('input[type="file"]').setInputFiles(file);
      await expectText(group(page, 'expenses').locator('.import-group-heading'), 'Ausgaben: Geld geht ab (2)');
      await expectText(group(page, 'income').locator('.import-group-heading'), 'Einnahmen: Geld geht ein (1)');
      await expectCount(rowsOf(page, 'new'), 3, 'new rows');
      await expectText(page.locator('.import-commit'), 'Angekreuzte Zeilen importieren (3)');
      const width = await page.evaluate(() => document.documentElement.scrollWidth);
      const wide = await page.evaluate(() =>
        [...document.querySelectorAll('body *')]
          .filter((e) => e.getBoundingClientRect().right > 361)
          .slice(0, 8)
          .map((e) => `${e.tagName}.${e.className} ${Math.round(e.getBoundingClientRect().right)}`),
      );
      assert.ok(width <= 360, `the page is ${width} px wide: ${wide.join(', ')}`);
      assertNoProblems(guard);
    } finally {
      await call(page, 'PATCH', '/api/v1/settings', {lang: 'en_US'});
      await context.close();
    }
  }

  const {context, page, guard} = await fixture.signedIn();
  await openWithFile(page, file);
  await expectText(group(page, 'expenses').locator('.import-group-heading'), 'Expenses: money going out (2)');
  await expectText(group(page, 'income').locator('.import-group-heading'), 'Income: money coming in (1)');
  await expectCount(group(page, 'expenses').locator('tr[data-kind="new"] input:checked'), 2, 'ticked expenses');
  const salary = group(page, 'income').locator('tr[data-kind="new"]');
  await expectText(salary.locator('.cell-amount'), '+€3,200.00');
  assert.equal(await salary.locator('input').isChecked(), true);
  assert.deepEqual(await accessibilityProblems(page), [], 'the preview of both groups');
  const before = await balance(page);
  await importTicked(page, 3);
  await expectText(page.locator('.import-result .message'), '2 expenses and 1 income entry imported into Girokonto.');
  assert.equal(Math.round((await balance(page)) * 100), Math.round((before + 3200 - 45.2 - 19.99) * 100));

  await page.getByRole('link', {name: 'Show the income of Girokonto'}).click();
  await page.waitForURL(new RegExp(`/income\\?id_account=${fixture.ledger.giro.id}$`));
  await page.locator('table.records tbody tr', {hasText: 'Acme Payroll'}).waitFor();
  await page.goto(`${fixture.server.url}/expenses?id_account=${fixture.ledger.giro.id}`);
  await page.locator('table.records tbody tr', {hasText: 'Corner Grocer'}).waitFor();
  await page.locator('table.records tbody tr', {hasText: 'Hardware Store'}).waitFor();
  const expenses = await entryNames(page);
  assert.ok(!expenses.some((name) => name.startsWith('Acme Payroll')), expenses.join(', '));
  assertNoProblems(guard);
  await context.close();
});

test("an administrator choosing among several people's accounts sees whose each is", async () => {
  const {context, page, guard} = await fixture.signedIn();
  const {me} = fixture.ledger;
  const partner = await call(page, 'POST', '/api/v1/users', {
    username: 'partner',
    password: 'a partner of long standing',
    displayname: 'Partner',
    id_role: 2,
  });
  await call(page, 'POST', '/api/v1/accounts/current', {
    id_user: partner.id,
    name: 'Girokonto',
    id_currency: me.default_currency,
    amount: 10,
  });
  await page.goto(`${fixture.server.url}/data/import`);
  const options = page.locator('select[name="id_account"] option');
  await eventually(
    () => options.allTextContents(),
    (labels) => {
      assert.equal(labels.length, 3, labels.join(' | '));
      assert.ok(labels.includes('Girokonto (EUR) · Partner'), labels.join(' | '));
      assert.ok(
        labels.some((label) => /^Girokonto \(EUR\) · (?!Partner)\S/.test(label)),
        labels.join(' | '),
      );
    },
  );
  assertNoProblems(guard);
  await context.close();
});
