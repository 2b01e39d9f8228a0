// The pages read naturally in every interface language: the first-run setup opens in the
// browser's language, roles, countries and currencies are named in the page's language,
// recurring intervals read "Monatlich", "Tous les mois", "Cada mes", "Every 2 weeks", and
// the French and Spanish pages keep their typography and their terms.
import assert from 'node:assert/strict';
import {test} from 'node:test';
import {guardedPage} from '../support/browser.js';
import {eventually, expectText, expectValue} from '../support/expect.js';
import {assertNoProblems} from '../support/ledger.js';
import {serverAndBrowser} from '../support/fixture.js';
import {call} from '../support/report-ledger.js';

const day = (text) => Date.parse(`${text}T00:00:00Z`) / 1000;
// Ids of the schema's reference data.
const germany = 57;
const france = 75;

async function seed(page) {
  const me = await call(page, 'GET', '/api/v1/auth/me');
  const lookups = [
    ...(await call(page, 'GET', '/api/v1/lookups/currencies')),
    ...(await call(page, 'GET', '/api/v1/lookups/currencies?page=2')),
  ];
  const usd = lookups.find((entry) => /\(USD\)$/.test(entry.label)).id;
  const giro = await call(page, 'POST', '/api/v1/accounts/current', {
    id_user: me.id,
    name: 'Giro',
    id_currency: me.default_currency,
    amount: 1000,
  });
  await call(page, 'POST', '/api/v1/accounts/current', {id_user: me.id, name: 'Travel', id_currency: usd, amount: 500});
  await call(page, 'POST', '/api/v1/banks', {name: 'Hausbank', id_country: germany});
  await call(page, 'POST', '/api/v1/banks', {name: 'Banque Lyon', id_country: france});
  for (const [username, role] of [
    ['maria', 2],
    ['opa', 3],
  ])
    await call(page, 'POST', '/api/v1/users', {username, password: 'correct horse battery', id_role: role});
  await call(page, 'POST', '/api/v1/recurring-expenses', {
    id_account: giro.id,
    name: 'Rent',
    amount: 900,
    interval_count: 1,
    interval_unit: 'month',
    date: day('2026-01-01'),
  });
  const paper = await call(page, 'POST', '/api/v1/recurring-expenses', {
    id_account: giro.id,
    name: 'Paper',
    amount: 12,
    interval_count: 2,
    interval_unit: 'week',
    date: day('2026-01-05'),
  });
  await call(page, 'POST', '/api/v1/recurring-income', {
    id_account: giro.id,
    name: 'Bonus',
    amount: 800,
    interval_count: 1,
    interval_unit: 'year',
    date: day('2026-03-01'),
  });
  return {paper};
}

const fixture = serverAndBrowser({seed});

test("the first-run setup opens in the browser's language when the ledger has it", async () => {
  // Before the ledger is set up: the first test of the file.
  const base = fixture.server.url;
  const cases = [
    ['fr-FR', 'Configurer Zentally', 'fr_FR'],
    ['de-AT', 'Zentally einrichten', 'de_DE'],
    ['es-MX', 'Configurar Zentally', 'es_ES'],
    ['it-IT', 'Set up Zentally', 'en_US'],
  ];
  for (const [locale, heading, chosen] of cases) {
    const {context, page, guard} = await guardedPage(fixture.browser, {locale});
    await page.goto(`${base}/`);
    await page.waitForURL(`${base}/setup`);
    await expectText(page.locator('main h1'), heading, `the setup heading for ${locale}`);
    await expectValue(page.locator('#setup-lang'), chosen, `the language chosen for ${locale}`);
    // What the person setting up chooses on the page holds over the browser's language.
    if (chosen !== 'en_US') {
      await page.locator('#setup-lang').selectOption('en_US');
      await page.waitForURL(`${base}/setup?lang=en_US`);
      await expectText(page.locator('main h1'), 'Set up Zentally');
    }
    assertNoProblems(guard);
    await context.close();
  }
});

// What each language calls the seeded ledger's reference data and intervals.
const expected = {
  de_DE: {
    currencies: ['Euro', 'US-Dollar'],
    roles: ['Administrator', 'Benutzer', 'Benutzer mit Leserecht'],
    countries: {Hausbank: 'Deutschland (DE)', 'Banque Lyon': 'Frankreich (FR)'},
    germany: 'Deutschland',
    intervals: {Rent: 'Monatlich', Paper: 'Alle 2 Wochen', Bonus: 'Jährlich'},
    threeWeeks: 'Alle 3 Wochen',
  },
  fr_FR: {
    currencies: ['euro', 'dollar des États-Unis'],
    roles: ['Administrateur', 'Utilisateur', 'Utilisateur en lecture seule'],
    countries: {Hausbank: 'Allemagne (DE)', 'Banque Lyon': 'France (FR)'},
    germany: 'Allemagne',
    intervals: {Rent: 'Tous les mois', Paper: 'Toutes les 2 semaines', Bonus: 'Tous les ans'},
    threeWeeks: 'Toutes les 3 semaines',
  },
  es_ES: {
    currencies: ['euro', 'dólar estadounidense'],
    roles: ['Administrador', 'Usuario', 'Usuario de solo lectura'],
    countries: {Hausbank: 'Alemania (DE)', 'Banque Lyon': 'Francia (FR)'},
    germany: 'Alemania',
    intervals: {Rent: 'Cada mes', Paper: 'Cada 2 semanas', Bonus: 'Cada año'},
    threeWeeks: 'Cada 3 semanas',
  },
  en_US: {
    currencies: ['Euro', 'US Dollar'],
    roles: ['Administrator', 'User', 'Read-only user'],
    countries: {Hausbank: 'Germany (DE)', 'Banque Lyon': 'France (FR)'},
    germany: 'Germany',
    intervals: {Rent: 'Monthly', Paper: 'Every 2 weeks', Bonus: 'Yearly'},
    threeWeeks: 'Every 3 weeks',
  },
};

// The texts of a list's cells in the column of `field`, by the names of their rows.
async function column(page, path, field) {
  await page.goto(`${fixture.server.url}${path}`);
  const table = page.locator('table.records');
  await table.locator('tbody th a').first().waitFor();
  return eventually(
    () =>
      table.evaluate((element, name) => {
        const at = [...element.tHead.rows[0].cells].findIndex((cell) => cell.dataset.field === name);
        return Object.fromEntries(
          [...element.tBodies[0].rows].map((row) => [
            row.cells[0].textContent,
            at < 0 ? null : row.cells[at].textContent,
          ]),
        );
      }, field),
    (cells) =>
      assert.ok(
        Object.values(cells).every((text) => text && !text.startsWith('#')),
        JSON.stringify(cells),
      ),
  );
}

test("roles, countries, currencies and intervals are named in the page's language", async () => {
  const base = fixture.server.url;
  const {context, page, guard} = await fixture.signedIn();
  for (const [language, names] of Object.entries(expected)) {
    await call(page, 'PATCH', '/api/v1/settings', {lang: language});
    const what = (thing) => `${thing} in ${language}`;

    // The dashboard's balances, per currency.
    await page.goto(`${base}/`);
    const currencies = page.locator('.card-grid .card').first().locator('.totals-currency');
    await eventually(
      () => currencies.allTextContents(),
      (texts) => assert.deepEqual(texts, names.currencies, what('the currencies of the current accounts')),
    );

    // A user's role in the list and in the form; the roles themselves.
    const roles = await column(page, '/users', 'id_role');
    assert.deepEqual([roles.admin, roles.maria, roles.opa], names.roles, what('the roles of the users'));
    await page.locator('.toolbar button[aria-expanded]').click();
    const choices = page.locator('.create-panel select[name="id_role"] option:not([value=""])');
    await eventually(
      () => choices.allTextContents(),
      (texts) => assert.deepEqual(texts, names.roles, what('the role choices')),
    );
    assert.deepEqual(Object.keys(await column(page, '/roles', 'name')), names.roles, what('the roles list'));

    // A bank's country; a country's own page, whose form keeps the stored name it edits.
    const countries = await column(page, '/banks', 'id_country');
    assert.deepEqual(
      {Hausbank: countries.Hausbank, 'Banque Lyon': countries['Banque Lyon']},
      names.countries,
      what('the countries of the banks'),
    );
    await page.goto(`${base}/countries/${germany}`);
    await expectText(page.locator('h2.record-title'), names.germany, what('the heading of Germany'));
    await expectValue(page.locator('form.record-form input[name="name"]'), 'Germany');
    // The countries list finds a country by the name it shows.
    const found = await column(page, `/countries?q=${encodeURIComponent(names.germany)}`, 'iso');
    assert.deepEqual(Object.keys(found), [names.germany], what('the countries found by their shown name'));

    // Intervals in the lists, and as the form's fields are changed.
    const intervals = {
      ...(await column(page, '/recurring-expenses', 'interval')),
      ...(await column(page, '/recurring-income', 'interval')),
    };
    assert.deepEqual(
      {Rent: intervals.Rent, Paper: intervals.Paper, Bonus: intervals.Bonus},
      names.intervals,
      what('the intervals'),
    );
    await page.goto(`${base}/recurring-expenses/${fixture.ledger.paper.id}`);
    const count = page.locator('form.record-form input[name="interval_count"]');
    const hint = page.locator('form.record-form [data-field="interval_unit"] .field-hint');
    await expectText(hint, names.intervals.Paper, what('the interval hint'));
    await count.fill('3');
    await expectText(hint, names.threeWeeks, what('the interval hint after a change'));
  }
  await call(page, 'PATCH', '/api/v1/settings', {lang: 'en_US'});
  assertNoProblems(guard);
  await context.close();
});

// Locale keys shown instead of their texts.
const rawKey =
  /\b(fields|interval|interval_unit|role_name|role_description|status|planning|import|report|export|errors|new|sharing|register|own_account)\.[a-z_0-9]+\b/;

// What reads as translated rather than written in the language: for French, an ordinary space
// before a colon, semicolon, question or exclamation mark or inside guillemets (French sets a
// non-breaking one), a typewriter apostrophe, and the terms given up for the ledger's own
// ("revenus", "livre de comptes"); for Spanish, "fichero" beside "archivo".
const untypeset = {
  fr_FR: [/ [:;?!»]/, /« /, /'/, /\brecettes?\b/i, /\bregistre\b/i],
  es_ES: [/\bficheros?\b/i],
};

test('French and Spanish pages are typeset and worded as the languages write', async () => {
  const base = fixture.server.url;
  const {context, page, guard} = await fixture.signedIn();
  guard.allow(/status of 404/);
  const pages = [
    '/',
    '/accounts/current',
    '/expenses#new',
    '/planned-expenses',
    '/recurring-expenses',
    `/recurring-expenses/${fixture.ledger.paper.id}`,
    '/transfers#new',
    '/users',
    '/data/import',
    '/data/export',
    '/reports/estimates',
    '/settings',
    '/my-account',
    '/no-such-page',
  ];
  const problems = [];
  for (const language of ['fr_FR', 'es_ES']) {
    await call(page, 'PATCH', '/api/v1/settings', {lang: language});
    for (const path of pages) {
      await page.goto(`${base}${path}`);
      await page.waitForFunction(
        () =>
          document.querySelector('#workspace > *, main h1 + *') &&
          !document.querySelector('[aria-busy="true"], p.loading:not([hidden])'),
      );
      // biome-ignore lint/performance/useDomNodeTextContent: the words the page shows, one line each, not its hidden ones
      const text = await page.evaluate(() => document.body.innerText);
      for (const pattern of [rawKey, ...untypeset[language]]) {
        const found = text.split('\n').find((line) => pattern.test(line));
        if (found) problems.push(`${path} ${language}: ${pattern} in “${found.trim()}”`);
      }
    }
  }
  await call(page, 'PATCH', '/api/v1/settings', {lang: 'en_US'});
  assert.deepEqual(problems, []);
  assertNoProblems(guard);
  await context.close();
});
