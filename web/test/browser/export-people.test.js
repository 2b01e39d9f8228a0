// A file for people on the export page: a German user (his own language, not the ledger's)
// gets titles, days and amounts as the page previews them, in a CSV with semicolons and a
// byte order mark, and ticks the ID columns in; the page fits 1280 px and 360 px in German
// and English and is used with the keyboard.
import assert from 'node:assert/strict';
import {readFileSync} from 'node:fs';
import {test} from 'node:test';
import {accessibilityProblems} from '../support/browser.js';
import {assertNoProblems} from '../support/ledger.js';
import {serverAndBrowser} from '../support/fixture.js';
import {assertFits, eventually, expectCount, expectText, expectVisible} from '../support/expect.js';
import {call, seedReportLedger} from '../support/report-ledger.js';

const fixture = serverAndBrowser({seed: seedReportLedger});

async function download(page) {
  const [saved] = await Promise.all([page.waitForEvent('download'), page.locator('.export-download').click()]);
  return {name: saved.suggestedFilename(), bytes: readFileSync(await saved.path())};
}

const heads = (page) => page.locator('.export-preview-table thead th').allTextContents();
const firstRow = (page) => page.locator('.export-preview-table tbody tr').first().locator('td').allTextContents();

test('a German user downloads a file for people as the preview shows it', async () => {
  const base = fixture.server.url;
  const {context, page, guard} = await fixture.signedIn({locale: 'de-DE'});
  await call(page, 'POST', '/api/v1/auth/preferences', {lang: 'de_DE'});
  try {
    await page.goto(`${base}/data/export`);
    await page.locator('h1', {hasText: 'Daten exportieren'}).waitFor();
    // A file for people is what the page offers first.
    assert.equal(await page.getByRole('radio', {name: 'Eine Datei für Menschen'}).isChecked(), true);
    await expectCount(page.locator('.export-preview-table tbody tr'), 10, 'preview rows');
    const titles = ['Konto', 'Währung', 'Kategorie', 'Name', 'Beschreibung', 'Betrag', 'Datum'];
    await eventually(
      () => heads(page),
      (names) => assert.deepEqual(names, titles),
    );
    // The chooser names the columns as the file does, without the names programs read.
    await expectCount(page.locator('.export-column-name'), 0, 'column names for programs');
    await page.getByRole('button', {name: 'Betrag nach oben'}).waitFor();
    const previewed = await firstRow(page);
    assert.match(previewed[6], /^\d{2}\.\d{2}\.\d{4}$/, previewed.join(' | '));
    assert.match(previewed[5], /^\d+,\d{2}$/, previewed.join(' | '));
    assert.deepEqual(await accessibilityProblems(page), []);

    const csv = await download(page);
    assert.equal(csv.name, 'zentally-expenses.csv');
    assert.deepEqual([...csv.bytes.subarray(0, 3)], [0xef, 0xbb, 0xbf], 'a UTF-8 byte order mark');
    const lines = csv.bytes.subarray(3).toString('utf8').split('\r\n');
    assert.equal(lines.length, 13, 'titles, eleven rows and the empty rest after the last CR LF');
    assert.equal(lines[0], titles.map((title) => `"${title}"`).join(';'));
    // The first row reads as the preview showed it.
    const [account, currency, category, name, description, amount, day] = previewed;
    assert.equal(
      lines[1],
      [
        `"${account}"`,
        `"${currency}"`,
        `"${category}"`,
        `"${name}"`,
        description && `"${description}"`,
        amount,
        day,
      ].join(';'),
    );
    assert.ok(
      lines.some((line) =>
        /^"Household account";"Euro \(EUR\)";"Housing";"Rent";;980,00;\d{2}\.\d{2}\.\d{4}$/.test(line),
      ),
      lines.join('\n'),
    );

    // The ID columns, ticked with the keyboard, come back into the chooser and the file.
    await page.locator('input[name="ids"]').focus();
    await page.keyboard.press('Space');
    await eventually(
      () => heads(page),
      (names) => assert.deepEqual(names.slice(0, 3), ['ID', 'Konto (ID)', 'Konto']),
    );
    const withIds = await download(page);
    assert.match(
      withIds.bytes.subarray(3).toString('utf8'),
      /^"ID";"Konto \(ID\)";"Konto";"Währung \(ID\)";"Währung";/,
    );

    // The workbooks too; a bank statement takes no such choice.
    await page.locator('select[name="format"]').selectOption('xlsx');
    await expectCount(page.locator('.export-preview-table tbody tr'), 10, 'xlsx preview rows');
    const workbook = await download(page);
    assert.equal(workbook.name, 'zentally-expenses.xlsx');
    assert.ok(workbook.bytes.includes('xl/styles.xml'), 'a workbook for people has its styles');
    await page.locator('select[name="format"]').selectOption('qif');
    await expectVisible(page.locator('.export-audience'), false, 'the choice for a bank statement');

    // Data for programs, chosen with the arrow keys, is the file it always was.
    await page.locator('select[name="format"]').selectOption('csv');
    await page.getByRole('radio', {name: 'Eine Datei für Menschen'}).focus();
    await page.keyboard.press('ArrowDown');
    assert.equal(await page.getByRole('radio', {name: 'Daten für Programme'}).isChecked(), true);
    await expectVisible(page.locator('.export-ids'), false, 'the ID choice for programs');
    // Its columns keep the titles the file for people gives them, each id as an id.
    await eventually(
      () => heads(page),
      (names) => assert.deepEqual(names.slice(0, 2), ['ID', 'Konto (ID)']),
    );
    const programs = await download(page);
    assert.match(programs.bytes.toString('utf8'), /^"id","id_account","id_currency",/);
    assert.match(page.url(), /audience=programs/);
  } finally {
    await call(page, 'POST', '/api/v1/auth/preferences', {lang: ''});
  }
  assertNoProblems(guard);
  await context.close();
});

test('the choice fits a wide and a narrow screen in German and English', async () => {
  const base = fixture.server.url;
  for (const lang of ['de_DE', 'en_US']) {
    for (const width of [1280, 360]) {
      const {context, page, guard} = await fixture.signedIn({viewport: {width, height: 800}});
      await call(page, 'POST', '/api/v1/auth/preferences', {lang});
      try {
        await page.goto(`${base}/data/export`);
        await expectText(
          page.locator('.export-audience legend'),
          lang === 'de_DE' ? 'Wer liest die Datei?' : 'Who reads the file?',
        );
        await expectCount(page.locator('.export-preview-table tbody tr'), 10, 'preview rows');
        await page.locator('input[name="ids"]').check();
        await eventually(
          () => heads(page),
          (names) => assert.equal(names[0], 'ID'),
        );
        await assertFits(page, `the export page in ${lang} at ${width} px`);
        const box = await page.locator('.export-audience').boundingBox();
        assert.ok(box.x >= 0 && box.x + box.width <= width, `${lang} ${width}: ${JSON.stringify(box)}`);
      } finally {
        await call(page, 'POST', '/api/v1/auth/preferences', {lang: ''});
      }
      assertNoProblems(guard);
      await context.close();
    }
  }
});
