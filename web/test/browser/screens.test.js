// Every page fits the screen in every interface language: at 1280 px no list scrolls
// sideways (the day, the amount and the row's actions stay in view), and at 360 px nothing
// is wider than the phone, on the workspace pages, the sign-in, setup and error pages alike.
// The ledger is a German household's, with the long compound words German names have.
// Several actions of a row open from one button, which the keyboard works too.
import assert from 'node:assert/strict';
import path from 'node:path';
import {fileURLToPath} from 'node:url';
import {test} from 'node:test';
import {guardedPage} from '../support/browser.js';
import {expectAttribute, expectVisible} from '../support/expect.js';
import {assertNoProblems} from '../support/ledger.js';
import {serverAndBrowser} from '../support/fixture.js';
import {call} from '../support/report-ledger.js';

const bankFile = path.resolve(
  path.dirname(fileURLToPath(import.meta.url)),
  '../unit/import-samples/de-bank-cp1252.csv',
);
const languages = ['de_DE', 'fr_FR', 'es_ES', 'en_US'];
const day = (text) => Date.parse(`${text}T00:00:00Z`) / 1000;

async function seed(page) {
  const me = await call(page, 'GET', '/api/v1/auth/me');
  const eur = me.default_currency;
  await call(page, 'PATCH', '/api/v1/settings', {instance_name: 'Familie Müller-Lüdenscheidt'});
  const giro = await call(page, 'POST', '/api/v1/accounts/current', {
    id_user: me.id,
    name: 'Gemeinschaftskonto Haushalt',
    number: 'DE89 3704 0044 0532 0130 00',
    id_currency: eur,
    amount: 12480.5,
  });
  const reserve = await call(page, 'POST', '/api/v1/accounts/current', {
    id_user: me.id,
    name: 'Haushaltsgemeinschaftskontoverwaltungsreserve',
    id_currency: eur,
    amount: 350,
  });
  const savings = await call(page, 'POST', '/api/v1/accounts/savings', {
    id_user: me.id,
    name: 'Notgroschen Tagesgeld',
    number: 'DE02 1203 0000 0000 2020 51',
    id_currency: eur,
    amount: 18200,
    interest_rate: 2.25,
  });
  await call(page, 'POST', '/api/v1/accounts/credit', {
    id_user: me.id,
    name: 'Kreditkarte Familie',
    number: '4111 1111 1111 1111',
    id_currency: eur,
    id_current_account: giro.id,
    credit_limit: 10000,
    interest_rate: 14.9,
    billing_date: day('2026-12-15'),
    amount: -1234.56,
  });
  const category = await call(page, 'POST', '/api/v1/expense-categories', {name: 'Lebensmittel und Haushaltswaren'});
  await call(page, 'POST', '/api/v1/banks', {name: 'Sparkasse KölnBonn', bic: 'COLSDE33XXX'});
  await call(page, 'POST', '/api/v1/income', {
    id_account: giro.id,
    name: 'Gehaltszahlung Dezember Arbeitgeber',
    amount: 3150,
    date: day('2026-12-01'),
  });
  await call(page, 'POST', '/api/v1/planned-income', {
    id_account: giro.id,
    name: 'Einkommensteuerrückerstattung',
    amount: 420,
    date: day('2027-01-15'),
    status: 0,
  });
  await call(page, 'POST', '/api/v1/recurring-income', {
    id_account: giro.id,
    name: 'Kindergeld',
    amount: 255,
    interval_count: 1,
    interval_unit: 'month',
    date: day('2026-01-01'),
  });
  const expense = await call(page, 'POST', '/api/v1/expenses', {
    id_account: giro.id,
    id_currency: eur,
    id_category: category.id,
    name: 'Jahresbeitragsrückerstattungsverrechnungsgutschrift',
    amount: 1186.35,
    date: day('2026-12-12'),
  });
  await call(page, 'POST', '/api/v1/planned-expenses', {
    id_account: giro.id,
    id_currency: eur,
    id_category: category.id,
    name: 'Kraftfahrzeugversicherung',
    amount: 480,
    date: day('2027-01-02'),
    status: 0,
  });
  const rent = await call(page, 'POST', '/api/v1/recurring-expenses', {
    id_account: giro.id,
    id_category: category.id,
    name: 'Miete Wohnung Lindenstraße',
    amount: 1280,
    interval_count: 1,
    interval_unit: 'month',
    date: day('2026-01-01'),
  });
  await call(page, 'POST', '/api/v1/transfers', {
    id_account: giro.id,
    id_to_savings: savings.id,
    direction: 'out',
    name: 'Monatliche Sparrate Tagesgeld',
    amount: 200,
    date: day('2026-12-02'),
  });
  await call(page, 'POST', '/api/v1/debts', {
    id_account: giro.id,
    name: 'Autokredit Hausbank',
    creditor: 'Sparkasse KölnBonn',
    amount: 4300,
    date: day('2026-06-01'),
    billing_date: day('2027-06-01'),
    status: 0,
  });
  await call(page, 'POST', '/api/v1/taxes', {
    id_account: giro.id,
    name: 'Grundsteuer Einfamilienhaus',
    period: '2026',
    amount: 310,
    date: day('2026-05-15'),
    billing_date: day('2026-05-15'),
    status: 0,
  });
  await call(page, 'POST', '/api/v1/users', {
    username: 'maria',
    password: 'correct horse battery',
    displayname: 'Maria-Magdalena Müller-Lüdenscheidt',
    id_role: 2,
  });
  const plugins = await call(page, 'GET', '/api/v1/plugins');
  for (const plugin of plugins) await call(page, 'POST', `/api/v1/plugins/${plugin.id}/enable`, {});
  return {giro, reserve, expense, rent, plugin: plugins[0]};
}

const fixture = serverAndBrowser({seed});

// The record lists, each with what shows once its rows are there.
const lists = [
  'accounts/current',
  'accounts/savings',
  'accounts/credit',
  'transfers',
  'income',
  'planned-income',
  'recurring-income',
  'expenses',
  'planned-expenses',
  'recurring-expenses',
  'expense-categories',
  'debts',
  'taxes',
  'banks',
  'countries',
  'currencies',
  'users',
  'roles',
].map((type) => ({path: `/${type}`, ready: 'table.records tbody tr a'}));

function workspacePages(ledger) {
  const account = `/accounts/current/${ledger.reserve.id}`;
  return [
    {path: '/', ready: '.card-grid'},
    ...lists,
    {path: `/expenses/${ledger.expense.id}`, ready: 'form.record-form'},
    {path: `/recurring-expenses/${ledger.rent.id}`, ready: 'form.plan-form'},
    {path: account, ready: 'form.record-form'},
    {path: `${account}/history`, ready: '.history-summary'},
    {path: `/accounts/current/${ledger.giro.id}/register`, ready: 'table.records tbody tr a'},
    {path: '/roles/3', ready: 'dl.record-values'},
    // On a phone the filters are folded behind their summary line.
    ...[
      'expense-categories',
      'comparison',
      'spending',
      'estimates',
      'balances',
      'net-worth',
      'balance-projection',
      'fund-distribution',
    ].map((report) => ({path: `/reports/${report}`, ready: '.report-filter-fold summary'})),
    {path: '/data/import', ready: 'input[type="file"]'},
    {path: '/data/export', ready: '.export-preview'},
    {path: '/settings', ready: '#settings-form'},
    {path: '/about', ready: 'dl.facts'},
    {path: '/plugins', ready: 'table.records'},
    {path: `/plugins/${ledger.plugin.path}`, ready: 'main h1'},
    {path: '/my-account', ready: '.own-account-panel'},
    {path: '/no-such-page', ready: 'main h1'},
  ];
}

// Waits until the page has drawn what `ready` names and nothing is loading any more.
async function settle(page, ready) {
  try {
    await page.locator(ready).first().waitFor();
    await page.waitForFunction(
      () =>
        !document.querySelector('[aria-busy="true"], p.loading:not([hidden])') && document.fonts.status === 'loaded',
    );
  } catch (error) {
    throw new Error(`${page.url()} did not show ${ready}: ${error.message}`);
  }
}

// What makes the page wider than the screen, or one of its lists scroll sideways: empty when
// it fits. A report's table and the export's preview keep their own scrolling box, for the
// columns a dataset has; every list fits.
function overflows(page) {
  return page.evaluate(() => {
    const width = document.documentElement.clientWidth;
    const found = [];
    if (document.documentElement.scrollWidth > width)
      found.push(`the page is ${document.documentElement.scrollWidth} px wide`);
    for (const wrap of document.querySelectorAll('.table-wrap')) {
      if (wrap.closest('.report-card, .export-preview')) continue;
      if (wrap.scrollWidth > wrap.clientWidth) found.push(`a list is ${wrap.scrollWidth} px in ${wrap.clientWidth} px`);
    }
    const signOut = document.getElementById('sign-out');
    if (signOut && signOut.getBoundingClientRect().right > width) found.push('"Sign out" is cut off');
    if (found.length) {
      const outside = [...document.body.querySelectorAll('*')]
        .filter((element) => element.getBoundingClientRect().right > width + 1)
        .map((element) => `${element.tagName.toLowerCase()}.${element.className}`)
        .slice(0, 4);
      if (outside.length) found.push(`outside: ${outside.join(', ')}`);
    }
    return found;
  });
}

async function checkPages(page, pages, language, width, problems) {
  for (const {path: address, ready} of pages) {
    await page.goto(`${fixture.server.url}${address}`);
    await settle(page, ready);
    for (const problem of await overflows(page)) problems.push(`${address} ${language} ${width}: ${problem}`);
  }
}

async function checkImportPreview(page, language, width, problems) {
  await page.goto(`${fixture.server.url}/data/import`);
  await page.locator('select[name="id_account"]').selectOption(String(fixture.ledger.giro.id));
  await page.locator('input[type="file"]').setInputFiles(bankFile);
  await settle(page, '.import-table tbody tr[data-kind]');
  for (const problem of await overflows(page)) problems.push(`import preview ${language} ${width}: ${problem}`);
}

test('the first-run setup fits a 360 px phone in every language', async () => {
  // Before the ledger is set up: the first test of the file.
  const {context, page, guard} = await guardedPage(fixture.browser, {viewport: {width: 360, height: 740}});
  const problems = [];
  const setup = languages.map((language) => ({path: `/setup?lang=${language}`, ready: '#setup-form'}));
  await checkPages(page, setup, 'setup', 360, problems);
  assert.deepEqual(problems, []);
  assertNoProblems(guard);
  await context.close();
});

test('no list scrolls sideways at 1280 px, in any language', async () => {
  const {context, page, guard} = await fixture.signedIn();
  const problems = [];
  for (const language of languages) {
    await call(page, 'PATCH', '/api/v1/settings', {lang: language});
    await checkPages(page, lists, language, 1280, problems);
    await checkImportPreview(page, language, 1280, problems);
  }
  await call(page, 'PATCH', '/api/v1/settings', {lang: 'en_US'});
  assert.deepEqual(problems, []);
  assertNoProblems(guard);
  await context.close();
});

test('nothing is wider than a 360 px phone, on any page, in any language', async () => {
  const phone = {viewport: {width: 360, height: 740}};
  const {context, page, guard} = await fixture.signedIn(phone);
  guard.allow(/status of 404/);
  const problems = [];
  for (const language of languages) {
    await call(page, 'PATCH', '/api/v1/settings', {lang: language});
    await checkPages(page, workspacePages(fixture.ledger), language, 360, problems);
    await checkImportPreview(page, language, 360, problems);
    // The public pages: sign-in, and the error page of a ledger that is set up already.
    const visitor = await guardedPage(fixture.browser, phone);
    visitor.guard.allow(/status of 404/);
    const publicPages = [
      {path: '/login', ready: '#login-form'},
      {path: '/setup', ready: 'main h1'},
    ];
    await checkPages(visitor.page, publicPages, language, 360, problems);
    assertNoProblems(visitor.guard);
    await visitor.context.close();
  }
  await call(page, 'PATCH', '/api/v1/settings', {lang: 'en_US'});
  assert.deepEqual(problems, []);
  assertNoProblems(guard);
  await context.close();
});

test('several actions of a row open from one button, by pointer and by keyboard', async () => {
  const base = fixture.server.url;
  const {context, page, guard} = await fixture.signedIn();
  await call(page, 'PATCH', '/api/v1/settings', {lang: 'en_US'});
  await page.goto(`${base}/recurring-expenses`);
  const row = page.locator('table.records tbody tr', {hasText: 'Miete Wohnung'});
  const toggle = row.getByRole('button', {name: 'Actions: Miete Wohnung Lindenstraße'});
  const plan = row.getByRole('button', {name: /^Plan the next/});
  const remove = row.getByRole('button', {name: 'Delete: Miete Wohnung Lindenstraße'});
  await expectVisible(plan, false);

  // Opened, the menu lies within the window beside its button, its first action focused.
  await toggle.click();
  await expectAttribute(toggle, 'aria-expanded', 'true');
  await expectVisible(remove, true);
  assert.ok(await plan.evaluate((element) => element === document.activeElement), 'the first action has the focus');
  const box = await row.locator('.row-menu-items').boundingBox();
  assert.ok(box.x >= 0 && box.x + box.width <= 1280 && box.y + box.height <= 900, JSON.stringify(box));
  await page.keyboard.press('ArrowDown');
  assert.ok(await remove.evaluate((element) => element === document.activeElement), 'ArrowDown moves to Delete');
  await page.keyboard.press('ArrowDown');
  assert.ok(await plan.evaluate((element) => element === document.activeElement), 'and round to the first');
  await page.keyboard.press('Escape');
  await expectAttribute(toggle, 'aria-expanded', 'false');
  await expectVisible(remove, false);
  assert.ok(await toggle.evaluate((element) => element === document.activeElement), 'Escape hands the focus back');

  // A click elsewhere closes it; an action closes it and does its work.
  await toggle.click();
  await page.locator('h1').click();
  await expectAttribute(toggle, 'aria-expanded', 'false');
  await toggle.press('Enter');
  await expectVisible(remove, true);
  await remove.press('Enter');
  const dialog = page.getByRole('dialog');
  await dialog.getByRole('button', {name: 'Cancel'}).click();
  await expectVisible(dialog, false);
  assert.ok(await toggle.evaluate((element) => element === document.activeElement), 'the cancelled delete returns');
  await toggle.click();
  await plan.click();
  await page.locator('.create-panel form.plan-form').waitFor();

  // On a phone the row is a card with room for the actions themselves.
  await page.setViewportSize({width: 360, height: 740});
  await expectVisible(toggle, false);
  await expectVisible(plan, true);
  await expectVisible(remove, true);
  // A single action needs no menu.
  await page.setViewportSize({width: 1280, height: 900});
  await page.goto(`${base}/expenses`);
  await page
    .locator('table.records tbody tr')
    .first()
    .getByRole('button', {name: /^Delete: /})
    .waitFor();
  assert.equal(await page.locator('table.records .row-menu').count(), 0);
  assertNoProblems(guard);
  await context.close();
});
