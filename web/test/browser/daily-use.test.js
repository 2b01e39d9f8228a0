// A household member's everyday use of a long expense list and of his own account, in
// English and German, on a desktop and on a phone: the search finds entries whatever their
// case, the totals under the list add up every page in the interface's notation, a reload
// and the way back keep the search; a refused category delete leads to that category's
// expenses; "My account" changes the display name and the password, with the refusals shown
// at their fields. Nothing scrolls sideways at 360 px.
import assert from 'node:assert/strict';
import {test} from 'node:test';
import {accessibilityProblems, guardedPage} from '../support/browser.js';
import {assertFits, expectCount, expectText, expectValue} from '../support/expect.js';
import {assertNoProblems, request, signIn, signOut} from '../support/ledger.js';
import {serverAndBrowser} from '../support/fixture.js';

const eur = 42;
const usd = 140;
const firstDay = 1767225600; // 2026-01-01
const day = 86400;

const runs = [
  {locale: 'en-US', lang: 'en_US', width: 1280, username: 'anna'},
  {locale: 'en-US', lang: 'en_US', width: 360, username: 'bert'},
  {locale: 'de-DE', lang: 'de_DE', width: 1280, username: 'carla'},
  {locale: 'de-DE', lang: 'de_DE', width: 360, username: 'dora'},
];
const password = 'household password 2026';
const newPassword = 'a brand new household phrase';

const words = {
  en_US: {
    apply: 'Apply',
    all: /^€2,890\.00 in 52 entries$/,
    dollars: /^\$7\.75 in 2 entries$/,
    rent: /^€2,400\.00 in 3 entries$/,
    myAccount: 'My account',
    displayName: 'Display name',
    saveName: 'Save name',
    nameSaved: /Zentally now greets you as/,
    current: 'Current password',
    newPassword: 'New password',
    repeat: 'Repeat the password',
    change: 'Change password',
    wrong: 'The current password is wrong.',
    short: 'The password must have at least 12 characters.',
    changed: /^Your password was changed\./,
  },
  de_DE: {
    apply: 'Anwenden',
    all: /^2\.890,00\s€ in 52 Einträgen$/,
    dollars: /^7,75\s\$ in 2 Einträgen$/,
    rent: /^2\.400,00\s€ in 3 Einträgen$/,
    myAccount: 'Mein Konto',
    displayName: 'Anzeigename',
    saveName: 'Name speichern',
    nameSaved: /Zentally begrüßt Sie jetzt als/,
    current: 'Aktuelles Passwort',
    newPassword: 'Neues Passwort',
    repeat: 'Passwort wiederholen',
    change: 'Passwort ändern',
    wrong: 'Das aktuelle Passwort ist falsch.',
    short: 'Das Passwort muss mindestens 12 Zeichen lang sein.',
    changed: /^Ihr Passwort wurde geändert\./,
  },
};

async function create(page, path, body) {
  const answer = await request(page, 'POST', path, body);
  assert.equal(answer.status, 201, `${path}: ${JSON.stringify(answer.body)}`);
  return answer.body.id;
}

// Every run's person keeps his own ledger: 49 purchases and three rents in euros, two coffees
// in dollars, so the euro list is longer than one page.
async function seed(page) {
  const categories = {
    home: await create(page, '/api/v1/expense-categories', {name: 'Wohnen'}),
    food: await create(page, '/api/v1/expense-categories', {name: 'Essen'}),
  };
  const people = {};
  for (const {username} of runs) {
    const id = await create(page, '/api/v1/users', {username, password, id_role: 2, displayname: ''});
    const giro = await create(page, '/api/v1/accounts/current', {
      name: 'Giro',
      id_user: id,
      id_currency: eur,
      amount: 10000,
    });
    const dollars = await create(page, '/api/v1/accounts/current', {
      name: 'Dollars',
      id_user: id,
      id_currency: usd,
      amount: 100,
    });
    const expense = (name, description, account, currency, category, amount, index) =>
      create(page, '/api/v1/expenses', {
        name,
        description,
        id_account: account,
        id_currency: currency,
        id_category: category,
        amount,
        date: firstDay + index * day,
      });
    for (let index = 0; index < 49; index += 1)
      await expense(`Einkauf ${index + 1}`, null, giro, eur, categories.food, 10, index);
    await expense('Miete Januar', 'Wohnung', giro, eur, categories.home, 800, 50);
    await expense('MIETE Februar', null, giro, eur, categories.home, 800, 51);
    await expense('Überweisung', 'miete März', giro, eur, categories.home, 800, 52);
    await expense('Café am Markt', null, dollars, usd, categories.food, 4.5, 53);
    await expense('Coffee', 'CAFÉ to go', dollars, usd, categories.food, 3.25, 54);
    people[username] = id;
  }
  return {categories, people};
}

const fixture = serverAndBrowser({seed});

async function assertAccessible(page, what) {
  assert.deepEqual(await accessibilityProblems(page), [], `accessibility of ${what}`);
}

// The ledger speaks the run's language.
async function useLanguage(lang) {
  const {context, page} = await fixture.signedIn();
  assert.equal((await request(page, 'PATCH', '/api/v1/settings', {lang})).status, 200);
  await context.close();
}

async function searchFor(page, text, apply) {
  await page.locator('form.filters input[name="q"]').fill(text);
  await page.locator('form.filters').getByRole('button', {name: apply}).click();
}

for (const run of runs) {
  test(`the list and the own account in ${run.lang} at ${run.width} px`, async () => {
    const base = fixture.server.url;
    await useLanguage(run.lang);
    const said = words[run.lang];
    const {context, page, guard} = await guardedPage(fixture.browser, {
      viewport: {width: run.width, height: 900},
      locale: run.locale,
    });
    const person = {username: run.username, password};
    await signIn(page, base, person);

    // The totals add up both pages, once per currency.
    await page.goto(`${base}/expenses`);
    const rows = page.locator('table.records tbody tr');
    await expectCount(rows, 50);
    const totals = page.locator('.list-totals li');
    await expectText(totals.nth(0), said.all);
    await expectText(totals.nth(1), said.dollars);
    await assertFits(page, 'the expense list');

    // The search ignores case, in names and descriptions alike; its total is its own.
    await searchFor(page, 'MIETE', said.apply);
    await page.waitForURL(/[?&]q=MIETE/);
    await expectCount(rows, 3);
    await expectCount(totals, 1);
    await expectText(totals.first(), said.rent);
    await assertFits(page, 'the searched list');
    await assertAccessible(page, 'the searched list');

    // A reload and the way back from a record keep the search.
    await page.reload();
    await expectValue(page.locator('form.filters input[name="q"]'), 'MIETE');
    await expectCount(rows, 3);
    await expectText(totals.first(), said.rent);
    await rows.first().locator('th a').click();
    await page.waitForURL(/\/expenses\/\d+$/);
    await page.locator('form.record-form').waitFor();
    await page.goBack();
    await page.waitForURL(/[?&]q=MIETE/);
    await expectValue(page.locator('form.filters input[name="q"]'), 'MIETE');
    await expectCount(rows, 3);

    // Accents count as letters, their case does not.
    await searchFor(page, run.lang === 'de_DE' ? 'café' : 'CAFÉ', said.apply);
    await expectCount(rows, 2);
    await expectText(totals.first(), run.lang === 'de_DE' ? /^7,75\s\$ in 2 Einträgen$/ : /^\$7\.75 in 2 entries$/);

    if (run.width === 1280 && run.lang === 'en_US') {
      // A category still in use cannot go; its message leads to that category's expenses.
      guard.allow(/status of 409/);
      await page.goto(`${base}/expense-categories`);
      const home = page.locator('table.records tbody tr', {hasText: 'Wohnen'});
      await home.getByRole('button', {name: 'Delete: Wohnen'}).click();
      await page.locator('dialog.confirm').getByRole('button', {name: 'Delete'}).click();
      await page.getByRole('link', {name: 'Show this category’s expenses'}).click();
      await page.waitForURL(`${base}/expenses?id_category=${fixture.ledger.categories.home}`);
      await expectCount(rows, 3);
      await expectText(totals.first(), said.rent);
      guard.allowed.length = 0;
    }
    if (run.lang === 'de_DE') {
      // Amounts in the filter are read as the interface writes them.
      await page.goto(`${base}/expenses`);
      await page.locator('form.filters input[name="amount_from"]').fill('799,99');
      await page.locator('form.filters').getByRole('button', {name: said.apply}).click();
      await page.waitForURL(/amount_from=799\.99/);
      await expectCount(rows, 3);
      await page.reload();
      await expectValue(page.locator('form.filters input[name="amount_from"]'), '799,99');
      await expectCount(rows, 3);
    }

    // My account, from the user menu: the name the pages greet with.
    await page.locator('#own-account', {hasText: said.myAccount}).click();
    await page.waitForURL(`${base}/my-account`);
    const name = page.getByLabel(said.displayName, {exact: true});
    await name.fill(`${run.username} Muster`);
    await page.getByRole('button', {name: said.saveName}).click();
    await page.locator('.message-success', {hasText: said.nameSaved}).waitFor();
    await expectText(page.locator('#user .user-name-text'), `${run.username} Muster`);
    await assertFits(page, 'the account page');
    await assertAccessible(page, 'the account page');

    // The password: a wrong current one and a short new one are refused at their fields.
    const current = page.getByLabel(said.current, {exact: true});
    const fresh = page.getByLabel(said.newPassword, {exact: true});
    const repeat = page.getByLabel(said.repeat, {exact: true});
    const change = page.getByRole('button', {name: said.change});
    await current.fill(password);
    await fresh.fill('too short');
    await repeat.fill('too short');
    await change.click();
    await page.locator('#own-password-error', {hasText: said.short}).waitFor();
    guard.allow(/status of 422/);
    await current.fill('not my password at all');
    await fresh.fill(newPassword);
    await repeat.fill(newPassword);
    await change.click();
    await page.locator('#own-current-error', {hasText: said.wrong}).waitFor();
    await expectValue(current, '');
    guard.allowed.length = 0;
    await current.fill(password);
    await change.click();
    await page.locator('.message-success', {hasText: said.changed}).waitFor();
    await expectValue(fresh, '');
    await assertFits(page, 'the account page after the change');

    // This browser goes on; the new password signs in from now on.
    await page.goto(`${base}/expenses`);
    await expectCount(rows, 50);
    await signOut(page, base);
    await signIn(page, base, {username: run.username, password: newPassword});
    assertNoProblems(guard);
    await context.close();
  });
}

// Two partners, two languages: one chooses German and the dark theme for himself on a phone,
// and the ledger, and everybody else, stay as they were.
test('a member reads the ledger in a language and theme of his own', async () => {
  const base = fixture.server.url;
  await useLanguage('en_US');
  const admin = await fixture.signedIn();
  await create(admin.page, '/api/v1/users', {username: 'erik', password, id_role: 3, displayname: ''});
  const {context, page, guard} = await guardedPage(fixture.browser, {viewport: {width: 360, height: 800}});
  await signIn(page, base, {username: 'erik', password});
  await page.goto(`${base}/my-account`);
  const language = page.getByLabel('Language', {exact: true});
  await expectValue(language, '');
  assert.match(await language.locator('option:checked').textContent(), /^As the ledger \(English/);
  await language.selectOption('de_DE');
  await page.getByLabel('Theme', {exact: true}).selectOption('dark');
  const background = () => page.evaluate(() => getComputedStyle(document.body).backgroundColor);
  const lightBackground = await background();
  await page.getByRole('button', {name: 'Save language and theme'}).click();
  await page.locator('h1', {hasText: 'Mein Konto'}).waitFor();
  assert.equal(await page.evaluate(() => document.documentElement.lang), 'de-DE');
  assert.notEqual(await background(), lightBackground, 'the dark theme');
  await expectValue(page.getByLabel('Sprache', {exact: true}), 'de_DE');
  await assertFits(page, 'the account page in German');
  await assertAccessible(page, 'the account page in German');
  await page.goto(`${base}/expenses`);
  await page.locator('h1', {hasText: 'Ausgaben'}).waitFor();

  // The administrator still reads English in the light theme.
  await admin.page.goto(`${base}/my-account`);
  await admin.page.locator('h1', {hasText: 'My account'}).waitFor();
  assert.equal(await admin.page.evaluate(() => getComputedStyle(document.body).backgroundColor), lightBackground);

  // Back to the ledger's language.
  await page.goto(`${base}/my-account`);
  await page.getByLabel('Sprache', {exact: true}).selectOption('');
  await page.getByRole('button', {name: 'Sprache und Erscheinungsbild speichern'}).click();
  await page.locator('h1', {hasText: 'My account'}).waitFor();
  assertNoProblems(guard);
  await context.close();
  await admin.context.close();
});
