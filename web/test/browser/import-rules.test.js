// An import that learns: a rule saved from a row of one bank file gives the next file's
// matching row its category and says so; the rule is changed and deleted on the import page
// and the rows follow; a row's category chosen by hand is the one imported; a bank row on
// the day of an entry typed in by hand, with the same amount under another payee, is
// unticked and names that entry. Once in German at 1280 px and once in English at 360 px.
import assert from 'node:assert/strict';
import {test} from 'node:test';
import {accessibilityProblems} from '../support/browser.js';
import {assertNoProblems} from '../support/ledger.js';
import {assertFits, expectCount, expectText, expectValue} from '../support/expect.js';
import {serverAndBrowser} from '../support/fixture.js';
import {call} from '../support/report-ledger.js';

async function seed(page) {
  const me = await call(page, 'GET', '/api/v1/auth/me');
  const giro = await call(page, 'POST', '/api/v1/accounts/current', {
    id_user: me.id,
    name: 'Girokonto',
    id_currency: me.default_currency,
    amount: 5000,
  });
  const category = async (name) => (await call(page, 'POST', '/api/v1/expense-categories', {name})).id;
  return {me, giro, household: await category('Household'), food: await category('Food'), cash: await category('Cash')};
}

const fixture = serverAndBrowser({seed});

const languages = {
  de_DE: {
    width: 1280,
    saveRule: 'Regel speichern',
    byRule: (payee) => `Nach der Regel „${payee}“`,
    saved: 'Regel gespeichert: Empfänger mit „REWE“ bekommen Food. Die Zeilen wurden neu geprüft.',
    save: 'Speichern',
    delete: 'Löschen',
    none: /^Es gibt noch keine Regeln/,
    possible: (year) => `Vielleicht schon im Haushaltsbuch als „Miete Dezember“ vom 1. Dez. ${year}, 800,00 €.`,
    counts: /vielleicht schon vorhanden: 1$/,
  },
  en_US: {
    width: 360,
    saveRule: 'Save rule',
    byRule: (payee) => `By the rule “${payee}”`,
    saved: 'Rule saved: payees containing “REWE” get Food. The rows were checked again.',
    save: 'Save',
    delete: 'Delete',
    none: /^There are no rules yet/,
    possible: (year) => `Perhaps already in the ledger as “Miete Dezember” of Dec 1, ${year}, €800.00.`,
    counts: /perhaps already there: 1$/,
  },
};

function bankFile(name, lines) {
  const csv = `Buchungstag;Empfänger;Betrag\r\n${lines.map((line) => line.join(';')).join('\r\n')}\r\n`;
  return {name, mimeType: 'text/csv', buffer: Buffer.from(csv)};
}

// `text` as a pattern, any space matching the no-break spaces that Intl writes in money.
const escaped = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&').replace(/ /g, '\\s');

const rowOf = (page, text) => page.locator('.import-table tbody tr.import-row', {hasText: text});

async function openWithFile(page, file) {
  await page.goto(`${fixture.server.url}/data/import`);
  await expectValue(page.locator('select[name="id_account"]'), String(fixture.ledger.giro.id), 'the account');
  await page.locator('select[name="id_category"]').selectOption(String(fixture.ledger.household));
  await page.locator('input[type="file"]').setInputFiles(file);
  await page.locator('.import-commit').waitFor();
}

async function importTicked(page, count) {
  const button = page.locator('.import-commit');
  await expectText(button, new RegExp(`\\(${count}\\)$`), 'the import button');
  await button.click();
  await page.locator('.import-result').waitFor();
}

// The category of each expense of the account in `year`, by name.
async function categoriesOf(page, year) {
  const from = Date.UTC(year, 0, 1) / 1000;
  const answer = await call(
    page,
    'GET',
    `/api/v1/expenses?id_account=${fixture.ledger.giro.id}&from=${from}&to=${from + 366 * 86400}&page_size=100`,
  );
  return Object.fromEntries(answer.items.map((row) => [row.name, row.id_category]));
}

for (const [lang, words] of Object.entries(languages)) {
  test(`a rule learnt from one file categorises the next, in ${lang} at ${words.width} px`, async () => {
    const {context, page, guard} = await fixture.signedIn({viewport: {width: words.width, height: 900}});
    const {household, food, cash} = fixture.ledger;
    // Each language imports its own year, so that the other run's entries are no duplicates.
    const year = lang === 'de_DE' ? 2024 : 2025;
    await call(page, 'PATCH', '/api/v1/settings', {lang});
    try {
      // The first file: no rule yet, every row gets the import's category.
      await openWithFile(
        page,
        bankFile('november.csv', [
          [`03.11.${year}`, 'REWE Markt Berlin', '-12,34'],
          [`05.11.${year}`, 'Stadtwerke', '-60,00'],
        ]),
      );
      const rewe = rowOf(page, 'REWE Markt Berlin');
      await expectValue(rewe.locator('select.import-category'), String(household), 'the import category');
      await expectText(rewe.locator('.import-category-source'), '', 'no rule yet');
      await expectText(page.locator('.import-rules .notice'), words.none, 'no rules listed');

      // A rule from the row: its payee shortened to what every receipt of the shop holds.
      await rewe.locator('.import-rule-open').click();
      const form = page.locator('.import-rule-form');
      await expectValue(form.locator('input[type="text"]'), 'REWE Markt Berlin', 'the payee filled in');
      await form.locator('input[type="text"]').fill('REWE');
      await form.locator('select').selectOption(String(food));
      await form.getByRole('button', {name: words.saveRule}).click();
      await expectText(page.locator('.import-rules-status'), words.saved);
      await expectText(rewe.locator('.import-category-source'), words.byRule('REWE'), 'the rule named');
      await expectValue(rewe.locator('select.import-category'), String(food), 'the rule applied at once');
      await expectValue(rowOf(page, 'Stadtwerke').locator('select.import-category'), String(household));
      if (words.width < 400) await assertFits(page, 'the preview with a rule');
      await importTicked(page, 2);
      assert.deepEqual(await categoriesOf(page, year), {'REWE Markt Berlin': food, Stadtwerke: household});

      // The rent typed in by hand before the bank's file arrives.
      await call(page, 'POST', '/api/v1/expenses', {
        id_account: fixture.ledger.giro.id,
        id_currency: fixture.ledger.me.default_currency,
        id_category: household,
        name: 'Miete Dezember',
        amount: 800,
        date: Date.UTC(year, 11, 1) / 1000,
      });

      // The next file: the rule's category, and the rent as a possible duplicate.
      await openWithFile(
        page,
        bankFile('dezember.csv', [
          [`01.12.${year}`, 'Hausverwaltung Schmidt', '-800,00'],
          [`10.12.${year}`, 'REWE SAGT DANKE 4711', '-20,00'],
          [`11.12.${year}`, 'Kiosk am Markt', '-3,00'],
        ]),
      );
      const shop = rowOf(page, 'REWE SAGT DANKE');
      await expectValue(shop.locator('select.import-category'), String(food), 'the rule of the last file');
      await expectText(shop.locator('.import-category-source'), words.byRule('REWE'));
      const rent = rowOf(page, 'Hausverwaltung Schmidt');
      await expectCount(page.locator('.import-table tr[data-kind="possible"]'), 1, 'possible duplicates');
      await expectText(rent.locator('.cell-status'), new RegExp(`^${escaped(words.possible(year))}`));
      assert.equal(await rent.locator('input[type="checkbox"]').isChecked(), false, 'the rent unticked');
      assert.equal(await rent.locator('input[type="checkbox"]').isDisabled(), false, 'and can be ticked');
      await expectText(page.locator('.import-counts'), words.counts);
      if (words.width < 400) await assertFits(page, 'the preview with a possible duplicate');
      else assert.deepEqual(await accessibilityProblems(page), [], 'the preview with categories and rules');

      // The rule changed on the page: another text and category, and the rows follow.
      const rule = page.locator('.import-rules form.import-rule');
      await expectCount(rule, 1, 'rules listed');
      await expectValue(rule.locator('input[type="text"]'), 'REWE');
      await rule.locator('input[type="text"]').fill('rewe sagt');
      await rule.locator('select').selectOption(String(cash));
      await rule.getByRole('button', {name: words.save, exact: true}).click();
      await expectText(shop.locator('.import-category-source'), words.byRule('rewe sagt'));
      await expectValue(shop.locator('select.import-category'), String(cash), 'the changed rule');

      // Deleted: the row falls back to the import's category.
      await page.locator('.import-rules form.import-rule').getByRole('button', {name: words.delete}).click();
      await expectText(page.locator('.import-rules .notice'), words.none, 'the rule gone');
      await expectValue(shop.locator('select.import-category'), String(household), 'no rule any more');
      await expectText(shop.locator('.import-category-source'), '');
      assert.equal(await rent.locator('input[type="checkbox"]').isChecked(), false, 'still unticked');

      // A category chosen by hand for one row is the one imported.
      await rowOf(page, 'Kiosk am Markt').locator('select.import-category').selectOption(String(cash));
      if (words.width < 400) await assertFits(page, 'the preview after the rule went');
      await importTicked(page, 2);
      const booked = await categoriesOf(page, year);
      assert.equal(booked['REWE SAGT DANKE 4711'], household);
      assert.equal(booked['Kiosk am Markt'], cash);
      assert.equal(booked['Hausverwaltung Schmidt'], undefined, 'the rent not booked twice');
      assert.equal(booked['Miete Dezember'], household);
      assertNoProblems(guard);
    } finally {
      await call(page, 'PATCH', '/api/v1/settings', {lang: 'en_US'});
      await context.close();
    }
  });
}
