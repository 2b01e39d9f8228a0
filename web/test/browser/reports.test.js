// The report pages draw their totals, charts and tables from a real server in both themes,
// without accessibility findings, console errors or CSP violations; an empty period shows
// where to enter data, a backwards period is refused before asking the server, a figure
// leads to the entries behind it and back, a period is compared with the one before, the
// net worth is told month by month, a member sees only what is his or shared with him, and
// the pages fit a phone's width in German with their filters folded away.
import assert from 'node:assert/strict';
import {test} from 'node:test';
import {accessibilityProblems, guardedPage} from '../support/browser.js';
import {assertNoProblems, signIn} from '../support/ledger.js';
import {serverAndBrowser} from '../support/fixture.js';
import {eventually, expectAttribute, expectCount, expectText, expectValue} from '../support/expect.js';
import {call, dayFromToday, seedReportLedger} from '../support/report-ledger.js';

const sam = {username: 'sam', password: 'sam keeps his own francs'};

// The report ledger, and besides it: groceries bought six weeks ago (the period before the
// one the tests look at), a credit card, an open car loan, and Sam, a member with an account
// in francs who reads the household account.
const fixture = serverAndBrowser({
  seed: async (page) => {
    const ledger = await seedReportLedger(page);
    const groceries = (await call(page, 'GET', '/api/v1/lookups/expense-categories')).find(
      (entry) => entry.label === 'Groceries',
    ).id;
    const housing = (await call(page, 'GET', '/api/v1/lookups/expense-categories')).find(
      (entry) => entry.label === 'Housing',
    ).id;
    await call(page, 'POST', '/api/v1/expenses', {
      id_account: ledger.giro.id,
      id_currency: ledger.eur,
      id_category: groceries,
      name: 'Big shop',
      amount: 78.2,
      date: dayFromToday(-45),
    });
    await call(page, 'POST', '/api/v1/accounts/credit', {
      id_user: ledger.giro.id_user,
      name: 'Credit card',
      id_currency: ledger.eur,
      amount: -350,
      id_current_account: ledger.giro.id,
    });
    await call(page, 'POST', '/api/v1/debts', {
      id_account: ledger.giro.id,
      name: 'Car loan',
      amount: 1200,
      date: dayFromToday(-60),
      status: 0,
    });
    const member = await call(page, 'POST', '/api/v1/users', {...sam, displayname: 'Sam', id_role: 2});
    let chf = null;
    for (let lookupPage = 1; !chf; lookupPage += 1) {
      const entries = await call(page, 'GET', `/api/v1/lookups/currencies?page=${lookupPage}`);
      assert.ok(entries.length, 'the francs among the currencies');
      chf = entries.find((entry) => /\(CHF\)/.test(entry.label));
    }
    await call(page, 'POST', '/api/v1/accounts/current', {
      id_user: member.id,
      name: 'Sam francs',
      id_currency: chf.id,
      amount: 500,
    });
    await call(page, 'PUT', `/api/v1/accounts/current/${ledger.giro.id}/shares`, {
      shares: [{id_user: member.id, may_write: false}],
    });
    return {...ledger, groceries, housing};
  },
});

// The seeded entries lie from three weeks before today to three weeks after it, which a
// preset such as "this month" covers only in the middle of a month; the period reports are
// opened on a period around today, so the test holds on every day of the year.
function isoDay(seconds) {
  return new Date(seconds * 1000).toISOString().slice(0, 10);
}
const aroundToday = `?period=custom&from=${isoDay(dayFromToday(-30))}&to=${isoDay(dayFromToday(30))}`;

// Sam's francs are in every report over the accounts; only the household has entries.
const reports = [
  {
    path: '/reports/expense-categories',
    query: aroundToday,
    heading: 'Expense breakdown',
    currencies: ['EUR', 'USD'],
    row: 'Housing',
  },
  {
    path: '/reports/comparison',
    query: aroundToday,
    heading: 'Comparison',
    currencies: ['EUR', 'USD'],
    row: 'Groceries',
  },
  {path: '/reports/spending', query: aroundToday, heading: 'Spending timeline', currencies: ['EUR', 'USD'], row: ''},
  {path: '/reports/estimates', query: aroundToday, heading: 'Estimates', currencies: ['EUR', 'USD'], row: 'Planned'},
  {path: '/reports/balances', heading: 'Balance timeline', currencies: ['CHF', 'EUR', 'USD'], row: 'Household account'},
  {path: '/reports/net-worth', heading: 'Net worth', currencies: ['CHF', 'EUR', 'USD'], row: ''},
  {path: '/reports/balance-projection', heading: 'Balance projection', currencies: ['CHF', 'EUR', 'USD'], row: 'Total'},
  {
    path: '/reports/fund-distribution',
    heading: 'Fund distribution',
    currencies: ['CHF', 'EUR', 'USD'],
    row: 'Rainy-day fund',
  },
];

// The currency headings of the report cards, once every card's chart has been drawn.
async function drawnCurrencies(page) {
  return page.evaluate(() => {
    const cards = [...document.querySelectorAll('.report-card')];
    const drawn = cards.every((card) => {
      const canvas = card.querySelector('canvas');
      return canvas && canvas.width > 0 && canvas.height > 0 && card.querySelector('tbody tr');
    });
    return drawn ? cards.map((card) => card.querySelector('h2').textContent) : [];
  });
}

test('every report draws its charts and tables in both themes', async () => {
  const base = fixture.server.url;
  const {context, page, guard} = await fixture.signedIn();
  for (const theme of ['default', 'dark']) {
    await call(page, 'PATCH', '/api/v1/settings', {theme});
    for (const report of reports) {
      await page.goto(`${base}${report.path}${report.query || ''}`);
      await page.locator('h1', {hasText: report.heading}).waitFor();
      await eventually(
        () => drawnCurrencies(page),
        (seen) => assert.deepEqual(seen, report.currencies, `${report.path} (${theme}) cards`),
      );
      if (report.row) {
        await eventually(
          () => page.locator('.report-card tbody tr', {hasText: report.row}).count(),
          (count) => assert.ok(count > 0, `${report.path} row ${report.row}`),
        );
      }
      // Every card states its total beside the chart and at the foot of its table.
      const cards = page.locator('.report-card');
      assert.equal(await cards.locator('.report-total').count(), report.currencies.length, `${report.path} totals`);
      assert.equal((await cards.locator('tfoot tr').count()) >= report.currencies.length, true, `${report.path} feet`);
      // Money is written with its currency, as the user's language writes it.
      await eventually(
        () => page.locator('.report-card td.numeric').allTextContents(),
        (cells) =>
          assert.ok(
            cells.some((cell) => /€/.test(cell)),
            `${report.path}: euro amounts in ${cells.slice(0, 4)}`,
          ),
      );
      assert.deepEqual(await accessibilityProblems(page), [], `${report.path} in the ${theme} theme`);
    }
  }
  // The filters reach the server: one currency leaves one card.
  await page.goto(`${base}/reports/spending${aroundToday}`);
  await eventually(
    () => drawnCurrencies(page),
    (seen) => assert.equal(seen.length, 2, 'spending before filtering'),
  );
  await page.locator('select[name="id_currency"] option', {hasText: /^USD \u00b7/}).waitFor({state: 'attached'});
  const usd = await page.locator('select[name="id_currency"] option', {hasText: /^USD \u00b7/}).getAttribute('value');
  await page.locator('select[name="id_currency"]').selectOption(usd);
  await page.getByRole('button', {name: 'Show'}).click();
  await eventually(
    () => drawnCurrencies(page),
    (seen) => assert.deepEqual(seen, ['USD'], 'spending in dollars'),
  );
  assert.match(page.url(), new RegExp(`id_currency=${usd}`));
  await call(page, 'PATCH', '/api/v1/settings', {theme: 'default'});
  assertNoProblems(guard);
  await context.close();
});

test('an empty period links to data entry and a backwards one is refused', async () => {
  const base = fixture.server.url;
  const {context, page, guard} = await fixture.signedIn();
  await page.goto(`${base}/reports/expense-categories`);
  await page.locator('select[name="period"]').selectOption('custom');
  await page.locator('input[name="from"]').fill('2001-03-01');
  await page.locator('input[name="to"]').fill('2001-03-31');
  await page.getByRole('button', {name: 'Show'}).click();
  const empty = page.locator('.report-empty');
  await empty.waitFor();
  await expectAttribute(empty.locator('a'), 'href', '/expenses', 'the link to data entry');
  await expectCount(page.locator('.report-card'), 0, 'report cards');

  await page.locator('input[name="to"]').fill('2001-02-01');
  await page.getByRole('button', {name: 'Show'}).click();
  await eventually(
    () => page.locator('.report-filter-box [role="alert"]').textContent(),
    (text) => assert.match(text, /before the start/, 'the backwards period message'),
  );
  await expectAttribute(page.locator('input[name="to"]'), 'aria-invalid', 'true', 'the end date');
  // A reload keeps the chosen period.
  await page.locator('input[name="to"]').fill('2001-03-31');
  await page.getByRole('button', {name: 'Show'}).click();
  await empty.waitFor();
  await page.reload();
  await page.locator('.report-empty').waitFor();
  await expectValue(page.locator('input[name="from"]'), '03/01/2001', 'the start date after a reload');
  assert.match(page.url(), /from=2001-03-01&to=2001-03-31/);
  assertNoProblems(guard);
  await context.close();
});

test('reports fit a phone in German', async () => {
  const base = fixture.server.url;
  const {context, page, guard} = await fixture.signedIn({viewport: {width: 360, height: 740}, locale: 'de-DE'});
  await call(page, 'PATCH', '/api/v1/settings', {lang: 'de_DE'});
  for (const report of reports) {
    await page.goto(`${base}${report.path}${report.query || ''}`);
    await eventually(
      () => drawnCurrencies(page),
      (seen) => assert.equal(seen.length, report.currencies.length, `${report.path} in German`),
    );
    await eventually(
      () => page.evaluate(() => [document.documentElement.clientWidth, document.documentElement.scrollWidth]),
      ([width, scrollWidth]) =>
        assert.ok(scrollWidth <= width, `${report.path} is ${scrollWidth} px wide for ${width} px`),
    );
  }
  // The filters fold behind a line that says what is shown; the days are typed in German.
  await page.goto(`${base}/reports/spending${aroundToday}`);
  const fold = page.locator('details.report-filter-fold');
  await expectAttribute(fold, 'open', null, 'the folded filters');
  assert.equal(await page.locator('.report-filters label', {hasText: 'Zeitraum'}).isVisible(), false);
  await expectText(fold.locator('summary'), /^Filter \d{1,2}\. \S+ \d{4} – \d{1,2}\. \S+ \d{4} · Alle Konten$/);
  await eventually(
    () => page.locator('.report-card td.numeric').allTextContents(),
    (amounts) =>
      assert.ok(
        amounts.some((text) => /\d,\d\d\s€/.test(text)),
        `German money in ${amounts.slice(0, 3)}`,
      ),
  );
  await fold.locator('summary').focus();
  await page.keyboard.press('Enter');
  await expectAttribute(fold, 'open', '', 'the unfolded filters');
  await page.locator('select[name="period"]').selectOption('custom');
  await page.locator('input[name="from"]').fill('1.3.2001');
  await page.locator('input[name="to"]').fill('31.3.2001');
  await page.getByRole('button', {name: 'Anzeigen'}).click();
  await page.locator('.report-empty').waitFor();
  await expectAttribute(fold, 'open', null, 'the filters once shown');
  await expectText(fold.locator('summary'), 'Filter 1. März 2001 – 31. März 2001 · Alle Konten');
  assert.match(page.url(), /from=2001-03-01&to=2001-03-31/);
  await page.reload();
  await expectValue(page.locator('input[name="from"]'), '01.03.2001', 'the start day in German order');
  // A wide screen shows them open.
  await page.setViewportSize({width: 1280, height: 800});
  await expectAttribute(fold, 'open', '', 'the filters on a wide screen');
  await call(page, 'PATCH', '/api/v1/settings', {lang: 'en_US'});
  assertNoProblems(guard);
  await context.close();
});

// The fields each report page offers are those of the filters the server's catalogue names for
// it, labelled in the user's language, and a currency chosen there narrows the report, in
// English and in German alike.
test("each report page offers the catalogue's filters, in English and in German", async () => {
  const base = fixture.server.url;
  const {context, page, guard} = await fixture.signedIn();
  // The fields of the form for the filters of the API, as a page shows them.
  const fieldsFor = (filters, path) =>
    [
      filters.includes('from') ? ['period', 'from', 'to'] : [],
      path === '/reports/comparison' ? ['compare'] : [],
      filters.includes('to') && !filters.includes('from') ? ['horizon', 'until'] : [],
      filters.includes('account_type') ? ['account_type'] : [],
      filters.includes('id_account') ? ['id_account'] : [],
      filters.includes('id_currency') ? ['id_currency'] : [],
    ].flat();
  const {reports: pages} = await call(page, 'GET', '/api/v1/catalogue');
  assert.deepEqual(
    pages.map((entry) => entry.path),
    reports.map((report) => report.path),
  );
  const words = {
    en_US: {currency: 'Currency', account: 'Account', show: 'Show'},
    de_DE: {currency: 'Währung', account: 'Konto', show: 'Anzeigen'},
  };
  try {
    for (const lang of ['en_US', 'de_DE']) {
      await call(page, 'POST', '/api/v1/auth/preferences', {lang});
      for (const entry of pages) {
        await page.goto(`${base}${entry.path}`);
        const form = page.locator('form.report-filters');
        await eventually(
          () => form.locator('select, input').evaluateAll((controls) => controls.map((control) => control.name)),
          (names) => assert.deepEqual(names, fieldsFor(entry.filters, entry.path), `${entry.path} in ${lang}`),
        );
        await expectText(
          form.locator('.field', {has: page.locator('select[name="id_currency"]')}).locator('label'),
          words[lang].currency,
        );
        if (entry.filters.includes('id_account'))
          await expectText(
            form.locator('.field', {has: page.locator('select[name="id_account"]')}).locator('label'),
            words[lang].account,
          );
      }
      // A currency chosen narrows the report to its card.
      await page.goto(`${base}/reports/fund-distribution`);
      const usd = page.locator('select[name="id_currency"] option', {hasText: /^USD \u00b7/});
      await usd.waitFor({state: 'attached'});
      await page.locator('select[name="id_currency"]').selectOption(await usd.getAttribute('value'));
      await page.getByRole('button', {name: words[lang].show}).click();
      await eventually(
        () => drawnCurrencies(page),
        (seen) => assert.deepEqual(seen, ['USD'], `fund distribution in dollars in ${lang}`),
      );
    }
  } finally {
    await call(page, 'POST', '/api/v1/auth/preferences', {lang: ''});
  }
  assertNoProblems(guard);
  await context.close();
});

// The cells of the table rows (body and foot) of the card for `currency`.
async function tableRows(page, currency, part = 'tbody') {
  const card = page.locator('.report-card', {has: page.locator('h2', {hasText: currency})});
  return card
    .locator(`${part} tr`)
    .evaluateAll((rows) => rows.map((row) => [...row.children].map((cell) => cell.textContent.trim())));
}

function cardTotal(page, currency) {
  return page.locator('.report-card', {has: page.locator('h2', {hasText: currency})}).locator('.report-total');
}

test('totals add up and the estimates run from the balance the period starts with', async () => {
  const base = fixture.server.url;
  const {context, page, guard} = await fixture.signedIn();
  await page.goto(`${base}/reports/expense-categories${aroundToday}`);
  await expectText(cardTotal(page, 'EUR'), 'Total: €1,411.05');
  await eventually(
    () => tableRows(page, 'EUR', 'tfoot'),
    (rows) => assert.deepEqual(rows, [['Total', '€1,411.05', '100%']]),
  );
  await page.goto(`${base}/reports/spending${aroundToday}`);
  await expectText(cardTotal(page, 'EUR'), 'Total: €1,411.05');
  await expectText(cardTotal(page, 'USD'), 'Total: $38.00');

  // Six weeks ago the household account held 2,400 less the big shop; the salary, the
  // refund and the plans of the period lead to what it will hold at the end.
  await page.goto(`${base}/reports/estimates${aroundToday}`);
  await expectText(cardTotal(page, 'EUR'), 'Income €6,342.50 · Expenses €3,241.05 · Net +€3,101.45');
  await eventually(
    () => tableRows(page, 'EUR'),
    (rows) => assert.deepEqual(rows[0], [isoDate(dayFromToday(-30)), 'Opening balance', '', '', '', '€2,321.80']),
  );
  await eventually(
    () => tableRows(page, 'EUR', 'tfoot'),
    (rows) =>
      assert.deepEqual(rows, [
        ['Total actual', '', '€3,192.50', '€1,411.05', '€1,781.45', ''],
        ['Total planned', '', '€3,150.00', '€1,830.00', '€1,320.00', ''],
        ['Total', '', '€6,342.50', '€3,241.05', '€3,101.45', '€5,423.25'],
      ]),
  );
  await eventually(
    () => tableRows(page, 'USD', 'tfoot'),
    (rows) => assert.deepEqual(rows[2], ['Total', '', '$0.00', '$93.00', '-$93.00', '$807.00']),
  );
  assertNoProblems(guard);
  await context.close();
});

// A day as the reports write it in English.
function isoDate(seconds) {
  return new Intl.DateTimeFormat('en-US', {timeZone: 'UTC', year: 'numeric', month: 'short', day: 'numeric'}).format(
    new Date(seconds * 1000),
  );
}

test('a row or a slice opens the entries behind it, and back returns to the report', async () => {
  const base = fixture.server.url;
  const {context, page, guard} = await fixture.signedIn();
  const {housing, groceries, eur} = fixture.ledger;
  const report = `${base}/reports/expense-categories${aroundToday}`;
  await page.goto(report);
  const link = page.locator('.report-card', {hasText: 'EUR'}).getByRole('link', {name: 'Housing'});
  await link.focus();
  await page.keyboard.press('Enter');
  await page.waitForURL(/\/expenses\?/);
  const address = new URL(page.url());
  // The slice of one currency lists that currency's entries.
  assert.deepEqual(Object.fromEntries(address.searchParams), {
    id_category: String(housing),
    id_currency: String(eur),
    from: isoDay(dayFromToday(-30)),
    to: isoDay(dayFromToday(30)),
  });
  await eventually(
    () => page.locator('table.records tbody tr').allTextContents(),
    (rows) => {
      assert.equal(rows.length, 2, `the housing expenses in ${rows}`);
      assert.ok(rows.some((row) => row.includes('Rent')) && rows.some((row) => row.includes('Electricity')));
    },
  );
  await expectValue(page.locator('select[name="id_category"]'), String(housing), 'the category filter');
  await expectValue(page.locator('select[name="id_currency"]'), String(eur), 'the currency filter');

  await page.goBack();
  await page.waitForURL(report);
  await eventually(
    () => drawnCurrencies(page),
    (seen) => assert.deepEqual(seen, ['EUR', 'USD'], 'the report as it was'),
  );
  await expectValue(page.locator('input[name="from"]'), localDay(dayFromToday(-30)), 'the period as it was');

  // The largest slice, housing, runs clockwise from the top past the right-hand side.
  const canvas = page.locator('.report-card', {hasText: 'EUR'}).locator('canvas');
  const box = await canvas.boundingBox();
  const radius = Math.min(box.width, box.height) / 2;
  await canvas.click({position: {x: box.width / 2 + radius * 0.75, y: box.height / 2}});
  await page.waitForURL(/\/expenses\?/);
  assert.equal(new URL(page.url()).searchParams.get('id_category'), String(housing));
  await page.goBack();
  await page.waitForURL(report);

  // A comparison leads to either period's entries.
  await page.goto(`${base}/reports/comparison${aroundToday}`);
  await page
    .locator('.report-card', {hasText: 'EUR'})
    .getByRole('link', {name: /\(Groceries, /})
    .click();
  await page.waitForURL(/\/expenses\?/);
  assert.deepEqual(Object.fromEntries(new URL(page.url()).searchParams), {
    id_category: String(groceries),
    id_currency: String(eur),
    from: isoDay(dayFromToday(-91)),
    to: isoDay(dayFromToday(-31)),
  });
  await expectCount(page.locator('table.records tbody tr', {hasText: 'Big shop'}), 1, 'the earlier groceries');
  assertNoProblems(guard);
  await context.close();
});

// A day in the interface's order (en-US).
function localDay(seconds) {
  const [year, month, day] = isoDay(seconds).split('-');
  return `${month}/${day}/${year}`;
}

test('a period is compared with the one before it and with a year earlier', async () => {
  const base = fixture.server.url;
  const {context, page, guard} = await fixture.signedIn();
  await page.goto(`${base}/reports/comparison${aroundToday}`);
  await expectText(
    cardTotal(page, 'EUR'),
    'This period €1,411.05 · compared period €78.20 · change +€1,332.85 (+1,704.4%)',
  );
  await eventually(
    () => tableRows(page, 'EUR'),
    (rows) => {
      assert.deepEqual(rows[0], ['Housing', '€0.00', '€1,052.50', '+€1,052.50', 'new']);
      assert.deepEqual(
        rows.find((row) => row[0] === 'Groceries'),
        ['Groceries', '€78.20', '€221.55', '+€143.35', '+183.3%'],
      );
    },
  );
  await eventually(
    () => tableRows(page, 'EUR', 'tfoot'),
    (rows) => assert.deepEqual(rows, [['Total', '€78.20', '€1,411.05', '+€1,332.85', '+1,704.4%']]),
  );
  await page.locator('select[name="compare"]').selectOption('year');
  await page.getByRole('button', {name: 'Show'}).click();
  await expectText(cardTotal(page, 'EUR'), 'This period €1,411.05 · compared period €0.00 · change +€1,411.05 (new)');
  assert.match(page.url(), /compare=year/);
  assertNoProblems(guard);
  await context.close();
});

test('the net worth is told month by month, for the household and for a member', async () => {
  const base = fixture.server.url;
  const {context, page, guard} = await fixture.signedIn();
  await page.goto(`${base}/reports/net-worth`);
  // Today: the household account after the period's entries, the savings, the card and the
  // car loan; a year ago the account still held its 2,400 and nothing was owed.
  await expectText(
    cardTotal(page, 'EUR'),
    new RegExp(`^Net worth on ${isoDate(dayFromToday(0))}: €10,753\\.25 \\(\\+€503\\.25 since .+\\)$`),
  );
  // The last twelve months hold twelve month ends before today, but only eleven on the last
  // day of a month, when today is the twelfth.
  const today = new Date(dayFromToday(0) * 1000);
  const monthEndToday =
    new Date(Date.UTC(today.getUTCFullYear(), today.getUTCMonth() + 1, 0)).getUTCDate() === today.getUTCDate();
  const points = monthEndToday ? 12 : 13;
  await eventually(
    () => tableRows(page, 'EUR'),
    (rows) => {
      assert.equal(rows.length, points, 'the month ends and today');
      assert.deepEqual(rows[0].slice(1), ['€2,400.00', '€8,200.00', '-€350.00', '€0.00', '€10,250.00']);
      assert.deepEqual(rows[points - 1], [
        isoDate(dayFromToday(0)),
        '€4,103.25',
        '€8,200.00',
        '-€350.00',
        '€1,200.00',
        '€10,753.25',
      ]);
    },
  );
  assertNoProblems(guard);
  await context.close();

  // Sam sees his francs and the household account he reads, with its loan; not the
  // household's savings, card or dollars. His currency filter offers just those two.
  const opened = await guardedPage(fixture.browser);
  await signIn(opened.page, base, sam);
  await opened.page.goto(`${base}/reports/net-worth`);
  await eventually(
    () => drawnCurrencies(opened.page),
    (seen) => assert.deepEqual(seen, ['CHF', 'EUR'], 'the member sees'),
  );
  await eventually(
    () => tableRows(opened.page, 'EUR'),
    (rows) =>
      assert.deepEqual(rows[rows.length - 1].slice(1), ['€4,103.25', '€0.00', '€0.00', '€1,200.00', '€2,903.25']),
  );
  await eventually(
    () => opened.page.locator('select[name="id_currency"] option').allTextContents(),
    (options) => assert.deepEqual(options, ['All', 'CHF · Swiss Franc', 'EUR · Euro']),
  );
  await opened.page.goto(`${base}/reports/expense-categories${aroundToday}`);
  await eventually(
    () => drawnCurrencies(opened.page),
    (seen) => assert.deepEqual(seen, ['EUR'], "the member's breakdown"),
  );
  await opened.page.getByRole('link', {name: 'Housing'}).click();
  await expectCount(opened.page.locator('table.records tbody tr'), 2, 'the housing expenses the member reads');
  assertNoProblems(opened.guard);
  await opened.context.close();
});
