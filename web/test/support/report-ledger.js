// A ledger for the report pages, dated around today so that every report has something to
// show: two currencies, current and savings accounts, expenses over the last weeks in four
// categories, income, and planned income and expenses in the weeks ahead.

// Sends one API request from the signed-in page, as the scripts do.
export function call(page, method, url, body) {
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

const daySeconds = 86400;

// Start of the UTC day `offset` days from today.
export function dayFromToday(offset) {
  return (Math.floor(Date.now() / 1000 / daySeconds) + offset) * daySeconds;
}

export async function seedReportLedger(page) {
  const me = await call(page, 'GET', '/api/v1/auth/me');
  const eur = me.default_currency;
  const usd = (await call(page, 'GET', '/api/v1/lookups/currencies?page=2'))
    .concat(await call(page, 'GET', '/api/v1/lookups/currencies'))
    .find((entry) => /\(USD\)/.test(entry.label)).id;
  const giro = await call(page, 'POST', '/api/v1/accounts/current', {
    id_user: me.id,
    name: 'Household account',
    id_currency: eur,
    amount: 2400,
  });
  const travel = await call(page, 'POST', '/api/v1/accounts/current', {
    id_user: me.id,
    name: 'Travel dollars',
    id_currency: usd,
    amount: 900,
  });
  await call(page, 'POST', '/api/v1/accounts/savings', {
    id_user: me.id,
    name: 'Rainy-day fund',
    id_currency: eur,
    amount: 8200,
  });
  const categories = {};
  for (const name of ['Groceries', 'Housing', 'Transport', 'Leisure']) {
    categories[name] = (await call(page, 'POST', '/api/v1/expense-categories', {name})).id;
  }
  await call(page, 'POST', '/api/v1/income', {
    id_account: giro.id,
    name: 'Salary',
    amount: 3150,
    date: dayFromToday(-20),
  });
  await call(page, 'POST', '/api/v1/income', {
    id_account: giro.id,
    name: 'Refund',
    amount: 42.5,
    date: dayFromToday(0),
  });
  const expenses = [
    ['Rent', 'Housing', 980, -19],
    ['Weekly shop', 'Groceries', 86.35, -17],
    ['Train pass', 'Transport', 49, -16],
    ['Bakery', 'Groceries', 7.8, -14],
    ['Concert tickets', 'Leisure', 64, -12],
    ['Electricity', 'Housing', 72.5, -11],
    ['Farmers market', 'Groceries', 23.4, -9],
    ['Cinema', 'Leisure', 24, -5],
    ['Weekly shop', 'Groceries', 91.1, -3],
    ['Lunch', 'Groceries', 12.9, 0],
  ];
  for (const [name, category, amount, offset] of expenses) {
    await call(page, 'POST', '/api/v1/expenses', {
      id_account: giro.id,
      id_currency: eur,
      id_category: categories[category],
      name,
      amount,
      date: dayFromToday(offset),
    });
  }
  await call(page, 'POST', '/api/v1/expenses', {
    id_account: travel.id,
    id_currency: usd,
    id_category: categories.Transport,
    name: 'Taxi',
    amount: 38,
    date: dayFromToday(-6),
  });
  await call(page, 'POST', '/api/v1/planned-income', {
    id_account: giro.id,
    name: 'Salary',
    amount: 3150,
    date: dayFromToday(10),
    status: 0,
  });
  for (const [name, amount, offset] of [
    ['Rent', 980, 11],
    ['Insurance', 210, 15],
    ['Holiday flat', 640, 24],
  ]) {
    await call(page, 'POST', '/api/v1/planned-expenses', {
      id_account: giro.id,
      id_currency: eur,
      name,
      amount,
      date: dayFromToday(offset),
      status: 0,
    });
  }
  await call(page, 'POST', '/api/v1/planned-expenses', {
    id_account: travel.id,
    id_currency: usd,
    name: 'Museum pass',
    amount: 55,
    date: dayFromToday(5),
    status: 0,
  });
  return {eur, usd, giro, travel};
}
