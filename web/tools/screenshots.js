// Takes the screenshots of docs/screenshots: the first-run dashboard of a new ledger, then the
// dashboard and the expense list of a small sample ledger in the light and the dark theme,
// and the expense list on a phone in German.
// Usage: ZENTALLY_BUILD=build node web/tools/screenshots.js docs/screenshots
import path from 'node:path';
import {guardedPage, launchBrowser} from '../test/support/browser.js';
import {completeSetup, signIn} from '../test/support/ledger.js';
import {startServer} from '../test/support/server.js';

const target = path.resolve(process.argv[2] || 'docs/screenshots');

// Sends one API request from the signed-in page, as the scripts do.
function call(page, method, url, body) {
  return page.evaluate(
    async ({method, url, body}) => {
      const token = document.querySelector('meta[name="csrf-token"]').content;
      const response = await fetch(url, {
        method,
        headers: {'Content-Type': 'application/json', 'X-CSRF-Token': token},
        body: body === undefined ? undefined : JSON.stringify(body),
      });
      if (!response.ok) throw new Error(`${method} ${url}: ${response.status} ${await response.text()}`);
      return response.status === 204 ? null : response.json();
    },
    {method, url, body},
  );
}

const day = (text) => Date.UTC(...text.split('-').map((part, index) => Number(part) - (index === 1 ? 1 : 0))) / 1000;

async function seed(page) {
  const me = await call(page, 'GET', '/api/v1/auth/me');
  const eur = me.default_currency;
  const giro = await call(page, 'POST', '/api/v1/accounts/current', {
    id_user: me.id,
    name: 'Household account',
    id_currency: eur,
    amount: 2400,
  });
  await call(page, 'POST', '/api/v1/accounts/current', {
    id_user: me.id,
    name: 'Travel card',
    id_currency: eur,
    amount: 350,
  });
  await call(page, 'POST', '/api/v1/accounts/savings', {
    id_user: me.id,
    name: 'Rainy-day fund',
    id_currency: eur,
    amount: 8200,
    interest_rate: 2.1,
  });
  await call(page, 'POST', '/api/v1/accounts/credit', {
    id_user: me.id,
    name: 'Credit card',
    id_currency: eur,
    amount: -182.4,
    credit_limit: 2000,
  });
  const categories = {};
  for (const name of ['Groceries', 'Housing', 'Transport', 'Leisure']) {
    categories[name] = (await call(page, 'POST', '/api/v1/expense-categories', {name})).id;
  }
  await call(page, 'POST', '/api/v1/income', {
    id_account: giro.id,
    name: 'Salary',
    amount: 3150,
    date: day('2026-12-01'),
  });
  const expenses = [
    ['Rent', 'Housing', 980, '2026-12-01'],
    ['Weekly shop', 'Groceries', 86.35, '2026-12-03'],
    ['Train pass', 'Transport', 49, '2026-12-04'],
    ['Bakery', 'Groceries', 7.8, '2026-12-06'],
    ['Concert tickets', 'Leisure', 64, '2026-12-08'],
    ['Electricity', 'Housing', 72.5, '2026-12-09'],
    ['Farmers market', 'Groceries', 23.4, '2026-12-11'],
    ['Cinema', 'Leisure', 24, '2026-12-12'],
    ['Weekly shop', 'Groceries', 91.1, '2026-12-13'],
  ];
  for (const [name, category, amount, date] of expenses) {
    await call(page, 'POST', '/api/v1/expenses', {
      id_account: giro.id,
      id_currency: eur,
      id_category: categories[category],
      name,
      amount,
      date: day(date),
    });
  }
  await call(page, 'POST', '/api/v1/debts', {
    id_account: giro.id,
    name: 'Car loan',
    creditor: 'Bank',
    amount: 4300,
    date: day('2026-06-01'),
  });
}

const server = await startServer();
const browser = await launchBrowser();
try {
  const {page, guard} = await guardedPage(browser, {viewport: {width: 1280, height: 820}});
  await completeSetup(page, server.url, {instanceName: 'Our household'});
  await signIn(page, server.url);
  await page.locator('.first-steps').waitFor();
  await page.screenshot({path: path.join(target, 'first-run-dashboard.png')});
  await seed(page);
  for (const theme of ['default', 'dark']) {
    await call(page, 'PATCH', '/api/v1/settings', {theme});
    const name = theme === 'default' ? 'light' : 'dark';
    await page.goto(`${server.url}/`);
    await page.locator('.card-grid').waitFor();
    await page.screenshot({path: path.join(target, `dashboard-${name}.png`)});
    await page.goto(`${server.url}/expenses?sort=-date`);
    await page.locator('table.records tbody tr').first().waitFor();
    await page.screenshot({path: path.join(target, `expenses-${name}.png`)});
  }
  await call(page, 'PATCH', '/api/v1/settings', {theme: 'default', lang: 'de_DE'});
  await page.setViewportSize({width: 360, height: 740});
  await page.goto(`${server.url}/expenses`);
  await page.locator('table.records tbody tr').first().waitFor();
  await page.screenshot({path: path.join(target, 'expenses-phone-de.png'), fullPage: true});
  if (guard.problems.length) throw new Error(guard.problems.join('\n'));
  console.log(`Screenshots written to ${target}`);
} finally {
  await browser.close();
  await server.stop();
}
