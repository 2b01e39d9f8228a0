// The export page against a real server: every file format downloads through the button
// under the server's file name with the right kind of content, the preview shows ten rows
// and the total, the columns can be chosen and ordered with the keyboard, a bank statement
// of two accounts is refused in words, the page reads in German and fits a phone, and more
// than 5000 matching rows are announced before anybody downloads.
import assert from 'node:assert/strict';
import {readFileSync} from 'node:fs';
import {test} from 'node:test';
import {accessibilityProblems, guardedPage} from '../support/browser.js';
import {assertNoProblems, selectMatching, signIn} from '../support/ledger.js';
import {serverAndBrowser} from '../support/fixture.js';
import {eventually, expectCount, expectText, expectVisible} from '../support/expect.js';
import {call, dayFromToday, seedReportLedger} from '../support/report-ledger.js';

const fixture = serverAndBrowser({seed: seedReportLedger});

// Clicks the download button and gives the saved file's name and bytes.
async function download(page) {
  const [saved] = await Promise.all([page.waitForEvent('download'), page.locator('.export-download').click()]);
  const file = await saved.path();
  return {name: saved.suggestedFilename(), bytes: readFileSync(file)};
}

async function chooseFormat(page, format) {
  await page.locator('select[name="format"]').selectOption(format);
}

const previewRows = (page) => page.locator('.export-preview-table tbody tr');

test("every format downloads through the button with the server's file name", async () => {
  const base = fixture.server.url;
  const {context, page, guard} = await fixture.signedIn();
  // A refused preview is an answer the page shows; the browser logs its status.
  guard.allow(/status of 422 .*\/api\/v1\/export\/preview/);
  await page.goto(`${base}/data/export?audience=programs`);
  await page.locator('h1', {hasText: 'Export data'}).waitFor();

  // Expenses are the first choice: eleven of them (ten in euros, one in dollars).
  await expectCount(previewRows(page), 10, 'preview rows');
  await expectText(page.locator('.export-total'), '11 rows match. The preview shows the first 10.');
  await expectVisible(page.locator('.export-limit-note'), false, 'the row-limit note');
  // Money and days read as the interface writes them.
  await eventually(
    () => page.locator('.export-preview-table td').allTextContents(),
    (cells) =>
      assert.ok(
        cells.includes('€980.00') && cells.some((cell) => /^[A-Z][a-z]{2} \d{1,2}, \d{4}$/.test(cell)),
        cells.slice(0, 20).join(' | '),
      ),
  );
  assert.deepEqual(await accessibilityProblems(page), []);

  const csv = await download(page);
  assert.equal(csv.name, 'zentally-expenses.csv');
  const lines = csv.bytes.toString('utf8').split('\r\n');
  assert.equal(lines.length, 13, 'header, eleven rows and the empty rest after the last CR LF');
  assert.match(lines[0], /^"id","id_account","id_currency","id_category","name",/);
  for (const label of ['id_account_label', 'id_currency_label', 'id_category_label'])
    assert.ok(lines[0].includes(`"${label}"`), label);
  assert.ok(
    lines.some(
      (line) =>
        line.includes('"Concert tickets"') && line.includes('"Household account"') && line.includes('"Leisure"'),
    ),
    lines.join('\n'),
  );
  await expectText(page.locator('.export-download-status'), 'Downloaded as zentally-expenses.csv.');

  for (const format of ['xlsx', 'ods']) {
    await chooseFormat(page, format);
    await expectCount(previewRows(page), 10, `${format} preview rows`);
    const workbook = await download(page);
    assert.equal(workbook.name, `zentally-expenses.${format}`);
    assert.equal(workbook.bytes.subarray(0, 4).toString('binary'), 'PK\u0003\u0004', `${format} is a zip file`);
    if (format === 'ods') assert.equal(workbook.bytes.subarray(30, 38).toString('binary'), 'mimetype');
    else assert.ok(workbook.bytes.includes('[Content_Types].xml'), 'xlsx parts');
  }

  // A bank statement: the columns go, the rule is explained before anything is refused.
  await chooseFormat(page, 'ofx');
  await expectVisible(page.locator('.export-column-box'), false, 'the column chooser');
  await expectVisible(page.locator('.export-statement-note'), true, 'the one-account rule');
  await expectText(page.locator('.export-statement-note'), /one current account in one currency/);
  // Two accounts match: the refusal reads as a sentence and the download waits.
  await expectText(
    page.locator('.export-error'),
    'These rows belong to more than one account or currency, but a bank statement holds one account in one currency. Choose the account, and the currency if needed.',
  );
  await expectCount(previewRows(page), 0, 'preview rows of a refused statement');
  assert.equal(await page.locator('.export-download').isDisabled(), true);

  await selectMatching(page.locator('select[name="id_account"]'), /^Household account/);
  await expectCount(previewRows(page), 10, 'statement preview rows');
  await expectText(page.locator('.export-total'), '10 rows match. The preview shows them all.');
  await expectVisible(page.locator('.export-error'), false, 'the refusal after choosing the account');
  await eventually(
    () => page.locator('.export-preview-table td').allTextContents(),
    (cells) => assert.ok(cells.includes('-€980.00'), `money out is negative: ${cells.slice(0, 10)}`),
  );

  for (const format of ['ofx', 'qfx', 'qif']) {
    await chooseFormat(page, format);
    await expectCount(previewRows(page), 10, `${format} preview rows`);
    const statement = await download(page);
    assert.equal(statement.name, `zentally-expenses.${format}`);
    const text = statement.bytes.toString('utf8');
    if (format === 'qif') {
      assert.ok(text.startsWith('!Type:Bank\r\n'), text.slice(0, 40));
      assert.match(text, /\r\nT-980\r\nPRent\r\n/);
      assert.equal(text.split('^\r\n').length - 1, 10, 'ten entries');
    } else {
      assert.ok(
        text.startsWith('<?xml version="1.0" encoding="UTF-8"?>\r\n<?OFX OFXHEADER="200" VERSION="220"'),
        text.slice(0, 80),
      );
      assert.match(
        text,
        /<TRNTYPE>DEBIT<\/TRNTYPE><DTPOSTED>\d{14}<\/DTPOSTED><TRNAMT>-980<\/TRNAMT><FITID>zentally-expenses-\d+<\/FITID><NAME>Rent<\/NAME>/,
      );
      assert.equal(text.split('<STMTTRN>').length - 1, 10, 'ten transactions');
    }
  }

  // Bank statements are offered for income and expenses only.
  await page.locator('select[name="dataset"]').selectOption('banks');
  await eventually(
    () => page.locator('select[name="format"]').inputValue(),
    (value) => assert.equal(value, 'csv'),
  );
  assert.equal(await page.locator('select[name="format"] option[value="ofx"]').isDisabled(), true);
  await expectVisible(page.locator('.export-format-hint'), true, 'why bank statements are unavailable');
  await expectVisible(page.locator('.export-column-box'), true, 'the column chooser for banks');
  assertNoProblems(guard);
  await context.close();
});

test('columns are chosen and ordered with the keyboard, and the file follows', async () => {
  const base = fixture.server.url;
  const {context, page, guard} = await fixture.signedIn();
  await page.goto(`${base}/data/export?dataset=income&format=csv&audience=programs`);
  await expectText(page.locator('.export-total'), '2 rows match. The preview shows them all.');
  const columns = page.locator('.export-column');
  // Income takes its currency from the account: the last two columns say which.
  await eventually(
    () => columns.evaluateAll((items) => items.map((item) => item.dataset.column)),
    (names) => assert.deepEqual(names.slice(-2), ['id_currency', 'id_currency_label']),
  );

  await page.getByRole('button', {name: 'Untick all'}).click();
  await expectText(page.locator('.export-choice-error'), 'Tick at least one column.');
  for (const name of ['name', 'amount', 'id_currency_label'])
    await page.locator(`.export-column[data-column="${name}"] input`).check();
  // A column is titled as the file for people titles it, its name beside it: the label of the
  // currency is "Currency", its id "Currency (ID)". Enter on "Move Currency up", again and
  // again, carries it above "Name": the focus stays on its button.
  const order = await columns.evaluateAll((items) => items.map((item) => item.dataset.column));
  await expectText(page.locator('.export-column[data-column="id_currency"] label'), 'Currency (ID) id_currency');
  await page.getByRole('button', {name: 'Move Currency up', exact: true}).focus();
  for (let step = order.indexOf('id_currency_label') - order.indexOf('name'); step > 0; step -= 1)
    await page.keyboard.press('Enter');
  await eventually(
    () => page.evaluate(() => document.activeElement.getAttribute('aria-label')),
    (label) => assert.equal(label, 'Move Currency up'),
  );
  await eventually(
    () => page.locator('.export-preview-table thead th').allTextContents(),
    (heads) => assert.deepEqual(heads, ['Currency', 'Name', 'Amount']),
  );
  const csv = await download(page);
  assert.equal(csv.name, 'zentally-income.csv');
  const lines = csv.bytes.toString('utf8').split('\r\n');
  assert.equal(lines[0], '"id_currency_label","name","amount"');
  assert.ok(
    lines.some((line) => /^"[^"]*\(EUR\)","Salary",3150(\.0)?$/.test(line)),
    lines.join('\n'),
  );
  assertNoProblems(guard);
  await context.close();
});

test('the page reads in German and fits a phone', async () => {
  const base = fixture.server.url;
  const {context, page, guard} = await fixture.signedIn({viewport: {width: 375, height: 740}, locale: 'de-DE'});
  guard.allow(/status of 422 .*\/api\/v1\/export\/preview/);
  await call(page, 'PATCH', '/api/v1/settings', {lang: 'de_DE'});
  try {
    await page.goto(`${base}/data/export?audience=programs`);
    await page.locator('h1', {hasText: 'Daten exportieren'}).waitFor();
    await expectText(page.locator('.export-total'), '11 Zeilen passen. Die Vorschau zeigt die ersten 10.');
    await expectCount(previewRows(page), 10, 'preview rows');
    await eventually(
      () => page.locator('.export-preview-table td').allTextContents(),
      (cells) =>
        assert.ok(
          cells.some((cell) => cell.replace(/\s/g, ' ') === '980,00 €'),
          cells.slice(0, 12).join(' | '),
        ),
    );
    assert.equal(await page.locator('.export-download').textContent(), 'Herunterladen');
    await expectText(page.locator('label[for]', {hasText: /^Daten$/}), 'Daten');
    await page.getByRole('button', {name: 'Betrag nach oben'}).waitFor();
    // Each column is titled in German as the file for people titles it, its name beside it,
    // in the chooser and in the preview alike.
    await expectText(page.locator('.export-column[data-column="id_account"] label'), 'Konto (ID) id_account');
    await expectText(page.locator('.export-column[data-column="id_account_label"] label'), 'Konto id_account_label');
    await eventually(
      () => page.locator('.export-preview-table thead th').allTextContents(),
      (heads) => assert.deepEqual(heads.slice(0, 3), ['ID', 'Konto (ID)', 'Währung (ID)']),
    );
    const fits = () =>
      page.evaluate(() => ({
        page: document.documentElement.scrollWidth,
        body: document.body.scrollWidth,
        view: window.innerWidth,
      }));
    await eventually(fits, (width) =>
      assert.ok(width.page <= width.view && width.body <= width.view, JSON.stringify(width)),
    );

    await chooseFormat(page, 'qif');
    await expectText(
      page.locator('.export-statement-note'),
      /Ein Kontoauszug enthält die Buchungen eines Girokontos in einer Währung/,
    );
    await expectText(page.locator('.export-error'), /^Diese Zeilen gehören zu mehr als einem Konto oder einer Währung/);
    await eventually(fits, (width) =>
      assert.ok(width.page <= width.view && width.body <= width.view, JSON.stringify(width)),
    );
    // A backwards period is caught on the page, in German.
    await chooseFormat(page, 'csv');
    await page.locator('input[name="from"]').fill('2026-05-10');
    await page.locator('input[name="to"]').fill('2026-05-01');
    await expectText(page.locator('.export-choice-error'), '„Von“ liegt nach „Bis“: Kein Tag kann passen.');
    assert.equal(await page.locator('input[name="to"]').getAttribute('aria-invalid'), 'true');
    await expectCount(previewRows(page), 0, 'preview rows of a backwards period');
    assert.deepEqual(await accessibilityProblems(page), []);
  } finally {
    await call(page, 'PATCH', '/api/v1/settings', {lang: 'en_US'});
  }
  assertNoProblems(guard);
  await context.close();
});

test('a read-only user exports his own rows, with his own account names only', async () => {
  const base = fixture.server.url;
  const {context, page, guard} = await fixture.signedIn();
  const me = await call(page, 'GET', '/api/v1/auth/me');
  const reader = {username: 'reader', password: 'reads but never writes'};
  const user = await call(page, 'POST', '/api/v1/users', {...reader, displayname: 'Reader', id_role: 3});
  const own = await call(page, 'POST', '/api/v1/accounts/current', {
    id_user: user.id,
    name: 'Pocket money',
    id_currency: me.default_currency,
    amount: 50,
  });
  await call(page, 'POST', '/api/v1/expenses', {
    id_account: own.id,
    id_currency: me.default_currency,
    name: 'Comic book',
    amount: 6.5,
    date: dayFromToday(-2),
  });
  await context.close();

  const opened = await guardedPage(fixture.browser);
  await signIn(opened.page, base, reader);
  await opened.page.goto(`${base}/data/export`);
  await expectText(opened.page.locator('.export-total'), '1 row matches. The preview shows it.');
  await expectText(opened.page.locator('.export-preview-table tbody'), /Comic book/);
  const csv = await download(opened.page);
  const lines = csv.bytes.toString('utf8').split('\r\n');
  assert.equal(lines.length, 3, lines.join('\n'));
  assert.ok(lines[1].includes('"Comic book"') && lines[1].includes('"Pocket money"'), lines[1]);
  // Only his own account is offered as a filter.
  await eventually(
    () => opened.page.locator('select[name="id_account"] option').allTextContents(),
    (names) =>
      assert.deepEqual(
        names.map((name) => name.replace(/ \(.*$/, '')),
        ['All', 'Pocket money'],
      ),
  );
  assertNoProblems(guard);
  assertNoProblems(opened.guard);
  await opened.context.close();
});

test('more than 5000 matching rows are announced and not offered for download', async () => {
  const base = fixture.server.url;
  const {context, page, guard} = await fixture.signedIn();
  const me = await call(page, 'GET', '/api/v1/auth/me');
  const bulk = await call(page, 'POST', '/api/v1/accounts/current', {
    id_user: me.id,
    name: 'Bulk account',
    id_currency: me.default_currency,
    amount: 1e7,
  });
  const category = (await call(page, 'POST', '/api/v1/expense-categories', {name: 'Bulk'})).id;
  // The import takes as many rows a time as the catalogue says, each batch in one transaction.
  const {limits} = await call(page, 'GET', '/api/v1/catalogue');
  for (let batch = 0; batch * limits.import_rows <= 5000; batch += 1) {
    const rows = Array.from({length: limits.import_rows}, (unused, index) => ({
      name: `Bulk ${batch}-${index}`,
      amount: 1 + index / 100,
      date: dayFromToday(-1 - batch),
    }));
    const preview = await call(page, 'POST', '/api/v1/import/preview', {
      dataset: 'expenses',
      id_account: bulk.id,
      id_category: category,
      id_currency: me.default_currency,
      rows,
    });
    await call(page, 'POST', '/api/v1/import/commit', {
      confirm: true,
      token: preview.token,
      rows: rows.map((row, index) => index),
    });
  }
  const {total} = await call(page, 'POST', '/api/v1/export/preview', {dataset: 'expenses'});
  assert.ok(total > 5000, `${total} expenses`);
  await page.goto(`${base}/data/export`);
  await expectText(
    page.locator('.export-limit-note'),
    `${total.toLocaleString('en-US')} rows match, but a file holds at most 5,000. Narrow the filters, for example to a shorter period, to download.`,
  );
  await expectCount(previewRows(page), 10, 'preview rows');
  assert.equal(await page.locator('.export-download').isDisabled(), true);
  // One account's month stays under the limit and can be downloaded again.
  await selectMatching(page.locator('select[name="id_account"]'), /^Household account/);
  await page.locator('.export-limit-note').waitFor({state: 'hidden'});
  assert.equal(await page.locator('.export-download').isDisabled(), false);
  assertNoProblems(guard);
  await context.close();
});
