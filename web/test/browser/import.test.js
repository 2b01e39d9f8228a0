// A new user imports bank files from the import page only: a German bank CSV (semicolons,
// decimal commas, DD.MM.YYYY, Windows-1252), an OFX 1 statement and a CAMT.053 file, each
// from file to preview to commit; the balance and the expense list follow, and importing
// the same file again shows every row as a duplicate. In German at phone width, a file
// whose numbers and dates read two ways asks before anything is checked, and a file longer
// than one preview takes is imported in parts.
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
  const giro = await call(page, 'POST', '/api/v1/accounts/current', {id_user: me.id, name: 'Girokonto', id_currency: me.default_currency, amount: 5000});
  // Without an opening balance the server refuses imports into it: the page does not offer it.
  await call(page, 'POST', '/api/v1/accounts/current', {id_user: me.id, name: 'Unopened', id_currency: me.default_currency});
  const household = await call(page, 'POST', '/api/v1/expense-categories', {name: 'Household'});
  return {me, giro, household};
}

const fixture = serverAndBrowser({seed});

const rowsOf = (page, kind) => page.locator(`.import-table tbody tr[data-kind="${kind}"]`);

async function openWithFile(page, file) {
  await page.goto(`${fixture.server.url}/data/import`);
  const account = page.locator('select[name="id_account"]');
  await account.waitFor();
  assert.deepEqual(await account.locator('option').allTextContents(), ['Choose…', 'Girokonto (EUR)']);
  await expectValue(account, String(fixture.ledger.giro.id), 'the only usable account, chosen');
  await expectValue(page.locator('select[name="id_category"]'), String(fixture.ledger.household.id), 'the only category, chosen');
  await page.locator('input[type="file"]').setInputFiles(path.join(samples, file));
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

async function expenseNames(page) {
  const answer = await call(page, 'GET', `/api/v1/expenses?id_account=${fixture.ledger.giro.id}&page_size=100&sort=date`);
  return answer.items.map((row) => `${row.name} ${row.amount}`);
}

test('a German bank CSV, an OFX and a CAMT.053 file are imported, and again show as duplicates', async () => {
  const {context, page, guard} = await fixture.signedIn();

  // The German CSV: every setting detected, "-3.000" read as three thousand, the salary
  // shown as an incoming payment and never sent.
  await openWithFile(page, 'de-bank-cp1252.csv');
  await expectText(page.locator('.import-summary'), /\(CSV table\) has 6 rows: 5 going out, 1 incoming/);
  await expectText(page.locator('.import-settings-found'),
      'Western European (Windows-1252, ISO-8859-1) · Semicolon (;) · Decimal comma: 1.234,56 · Day first: 31.01.2024 or 31/01/2024');
  await expectCount(rowsOf(page, 'new'), 5, 'new rows');
  await expectCount(rowsOf(page, 'incoming'), 1, 'incoming rows');
  const rent = rowsOf(page, 'new').filter({hasText: 'Hausverwaltung Müller GmbH'});
  await expectText(rent.locator('.cell-amount'), '€3,000.00', 'the rent read with a decimal comma');
  await expectText(rent.locator('.cell-date'), 'Jan 2, 2024', 'the rent day read day first');
  await expectText(rowsOf(page, 'incoming').locator('.cell-status'), 'Incoming payment');
  assert.equal(await rowsOf(page, 'incoming').locator('input').isDisabled(), true);
  assert.deepEqual(await accessibilityProblems(page), [], 'the preview');

  // Untick one row, tick it again, import all five.
  await rowsOf(page, 'new').filter({hasText: 'Bäckerei Schön'}).locator('input').uncheck();
  await expectText(page.locator('.import-counts'), /ticked: 4 ·/);
  await page.getByRole('button', {name: 'Select all'}).click();
  await importTicked(page, 5);
  await expectText(page.locator('.import-result .message'), '5 of 5 rows were imported into Girokonto as expenses.');
  // 5000 − 3000 − 68.10 − 84.30 − 1234.56 − 4.95
  await expectText(page.locator('.import-balance'), 'Balance of Girokonto now: €608.09');
  assert.equal(Math.round(await balance(page) * 100), 60809);
  await page.getByRole('link', {name: 'Show the expenses of Girokonto'}).click();
  await page.waitForURL(new RegExp(`/expenses\\?id_account=${fixture.ledger.giro.id}$`));
  await expectCount(page.locator('table.records tbody tr'), 5, 'expenses listed');
  await page.locator('table.records tbody tr', {hasText: 'Hausverwaltung Müller GmbH'}).waitFor();

  // The same file again: the remembered settings are applied, every row is a duplicate,
  // nothing is ticked and the import button stays off.
  await openWithFile(page, 'de-bank-cp1252.csv');
  await page.locator('.import-file', {hasText: 'The settings you used for this account last time were applied.'}).waitFor();
  await expectCount(rowsOf(page, 'duplicate'), 5, 'duplicate rows');
  await expectCount(rowsOf(page, 'new'), 0, 'new rows');
  await expectText(rowsOf(page, 'duplicate').first().locator('.cell-status'), /^Already in the ledger/);
  await expectText(page.locator('.import-commit'), 'Import ticked rows (0)');
  assert.equal(await page.locator('.import-commit').isDisabled(), true);

  // OFX 1: the salary is incoming, one payment is left out on purpose.
  await openWithFile(page, 'ofx1-bank.ofx');
  await expectText(page.locator('.import-summary'), /\(OFX statement\) has 4 rows: 3 going out, 1 incoming/);
  await expectCount(rowsOf(page, 'new'), 3, 'new OFX rows');
  await rowsOf(page, 'new').filter({hasText: 'Telefon & Internet AG'}).locator('input').uncheck();
  await importTicked(page, 2);
  await expectText(page.locator('.import-result .message'), '2 of 3 rows were imported into Girokonto as expenses.');
  assert.equal(Math.round(await balance(page) * 100), 56049); // − 42.10 − 5.50
  await openWithFile(page, 'ofx1-bank.ofx');
  await expectCount(rowsOf(page, 'duplicate'), 2, 'OFX rows imported before');
  await expectCount(rowsOf(page, 'new'), 1, 'the OFX row left out before');
  await importTicked(page, 1);
  await openWithFile(page, 'ofx1-bank.ofx');
  await expectCount(rowsOf(page, 'duplicate'), 3, 'every OFX row on the third import');

  // CAMT.053 with two statements.
  await openWithFile(page, 'camt053-two-statements.xml');
  await expectText(page.locator('.import-summary'), /\(CAMT\.053 statement\)/);
  const fresh = await eventually(() => rowsOf(page, 'new').count(), (count) => assert.ok(count > 0, 'new CAMT rows'));
  const before = await balance(page);
  await importTicked(page, fresh);
  await openWithFile(page, 'camt053-two-statements.xml');
  await expectCount(rowsOf(page, 'duplicate'), fresh, 'every CAMT row on the second import');
  assert.ok(await balance(page) < before, 'the CAMT expenses lowered the balance');

  const names = await expenseNames(page);
  assert.ok(names.includes('Buchhandlung Seitenweise 42.1'), names.join(', '));
  assert.ok(names.includes('Telefon & Internet AG 19.99'), names.join(', '));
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
    await expectText(page.locator('.import-question'), /„-1\.500“ ist mit Dezimalkomma -1\.500,00 und mit Dezimalpunkt -1,50/);
    await expectText(page.locator('.import-question'), /„03\/04\/2024“ ist mit dem Tag zuerst der 3\. Apr\. 2024 und mit dem Monat zuerst der 4\. März 2024/);
    assert.equal(await page.locator('.import-preview').isVisible(), false);
    await page.getByLabel('Zahlenformat der Beträge').selectOption('point');
    await page.getByLabel('Datumsformat').selectOption('mdy');
    await expectCount(rowsOf(page, 'new'), 2, 'rows after the choices');
    await expectText(rowsOf(page, 'new').first().locator('.cell-amount'), '1,50\u00a0€');
    await expectText(rowsOf(page, 'new').first().locator('.cell-date'), '4. März 2024');
    const width = await page.evaluate(() => document.documentElement.scrollWidth);
    const wide = await page.evaluate(() => [...document.querySelectorAll('body *')].filter((e) => e.getBoundingClientRect().right > 376).slice(0, 8).map((e) => `${e.tagName}.${e.className} ${Math.round(e.getBoundingClientRect().right)}`));
    assert.ok(width <= 375, `the page is ${width} px wide: ${wide.join(', ')}`);

    // 520 card payments: more than the 500 one check takes, so two parts.
    const lines = ['Buchungstag;Empfänger;Verwendungszweck;Betrag'];
    for (let index = 0; index < 520; index += 1) {
      lines.push(`${String(1 + (index % 28)).padStart(2, '0')}.03.2024;Laden ${index};Kartenzahlung ${index};-${1 + index},${String(index % 100).padStart(2, '0')}`);
    }
    await file.setInputFiles({name: 'umsaetze.csv', mimeType: 'text/csv', buffer: Buffer.from(lines.join('\r\n'), 'latin1')});
    await expectText(page.locator('.import-limit'), /Diese Datei enthält 520 Ausgaben, mehr als die 500, die Zentally auf einmal prüft\. Sie werden in 2 Teilen importiert/);
    await expectText(page.locator('.import-part'), 'Teil 1 von 2: Zeilen 1 bis 500 von 520.');
    await expectCount(rowsOf(page, 'new'), 500, 'rows of the first part');
    await importTicked(page, 500, 'Angekreuzte Zeilen importieren');
    await page.getByRole('button', {name: 'Weiter mit Teil 2 von 2'}).click();
    await expectText(page.locator('.import-part'), 'Teil 2 von 2: Zeilen 501 bis 520 von 520.');
    await expectCount(rowsOf(page, 'new'), 20, 'rows of the second part');
    await importTicked(page, 20, 'Angekreuzte Zeilen importieren');
    await expectText(page.locator('.import-result .message'), '20 von 20 Zeilen wurden als Ausgaben in Girokonto importiert.');
    assertNoProblems(guard);
  } finally {
    await call(page, 'PATCH', '/api/v1/settings', {lang: 'en_US'});
    await context.close();
  }
});

test('rows in another currency and a commit the ledger overtook are explained', async () => {
  const {context, page, guard} = await fixture.signedIn();
  // Dollar amounts into a euro account: every row going out is refused with its reason.
  await openWithFile(page, 'de-bank-cp1252.csv');
  const dollars = 'Date,Payee,Amount,Currency\r\n2024-03-01,Coffee House,-4.75,USD\r\n2024-03-02,Book Shop,-18.20,USD\r\n'
    + '2024-03-03,Grocery Outlet,-123.40,USD\r\n2024-03-04,Payroll,2412.33,USD\r\n';
  await page.locator('input[type="file"]').setInputFiles({name: 'checking.csv', mimeType: 'text/csv', buffer: Buffer.from(dollars)});
  await expectCount(rowsOf(page, 'error'), 3, 'rows in dollars');
  await expectText(rowsOf(page, 'error').first().locator('.import-status'), 'The row is in USD, but the account keeps EUR.');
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
  await call(page, 'POST', '/api/v1/expenses', {id_account: fixture.ledger.giro.id, id_currency: fixture.ledger.me.default_currency,
    id_category: fixture.ledger.household.id, name: 'Kiosk am Markt', amount: 3.5, date: Date.UTC(2024, 1, 1) / 1000});
  guard.allow(/status of 409/);
  await page.locator('.import-commit').click();
  await expectText(page.locator('.import-preview .form-error p'),
      'The check of these rows has expired (after 10 minutes), was already imported, or the ledger has changed since. Check the rows again before importing.');
  assert.equal(Math.round(await balance(page) * 100), Math.round((before - 3.5) * 100), 'only the hand-typed expense was booked');
  await page.getByRole('button', {name: 'Check the rows again'}).click();
  await expectCount(rowsOf(page, 'duplicate'), 1, 'the hand-typed row');
  await expectCount(rowsOf(page, 'new'), 1, 'the other row');
  await importTicked(page, 1);
  await expectText(page.locator('.import-result .message'), '1 of 2 rows were imported into Girokonto as expenses.');
  assertNoProblems(guard);
  await context.close();
});

test('an administrator choosing among several people\'s accounts sees whose each is', async () => {
  const {context, page, guard} = await fixture.signedIn();
  const {me} = fixture.ledger;
  const partner = await call(page, 'POST', '/api/v1/users', {username: 'partner', password: 'a partner of long standing', displayname: 'Partner', id_role: 2});
  await call(page, 'POST', '/api/v1/accounts/current', {id_user: partner.id, name: 'Girokonto', id_currency: me.default_currency, amount: 10});
  await page.goto(`${fixture.server.url}/data/import`);
  const options = page.locator('select[name="id_account"] option');
  await eventually(() => options.allTextContents(), (labels) => {
    assert.equal(labels.length, 3, labels.join(' | '));
    assert.ok(labels.includes('Girokonto (EUR) · Partner'), labels.join(' | '));
    assert.ok(labels.some((label) => /^Girokonto \(EUR\) · (?!Partner)\S/.test(label)), labels.join(' | '));
  });
  assertNoProblems(guard);
  await context.close();
});
