// A household books on its joint account from the pages, each member as far as his share
// reaches: the partner, who may book on it, books an expense, an income, a planned expense, a
// transfer and an import through the forms; the member who may only view it is offered it on
// no booking form and not for an import, though it is listed, marked; somebody without a share
// finds no trace of it. A transfer kept from change by its far end says so, also on the
// member's own account.
import assert from 'node:assert/strict';
import {test} from 'node:test';
import {guardedPage} from '../support/browser.js';
import {eventually, expectCount, expectText} from '../support/expect.js';
import {assertNoProblems, signIn} from '../support/ledger.js';
import {serverAndBrowser} from '../support/fixture.js';
import {call} from '../support/report-ledger.js';

const jonas = {username: 'jonas', password: 'jonas books on it'};
const lea = {username: 'lea', password: 'lea only looks at it'};
const stan = {username: 'stan', password: 'stan sees nothing here'};

const fixture = serverAndBrowser({
  seed: async (page) => {
    const me = await call(page, 'GET', '/api/v1/auth/me');
    const eur = me.default_currency;
    const people = {};
    for (const user of [jonas, lea, stan])
      people[user.username] = await call(page, 'POST', '/api/v1/users', {
        ...user,
        displayname: user.username,
        id_role: 2,
      });
    const account = (path, owner, name, amount) =>
      call(page, 'POST', `/api/v1/accounts/${path}`, {id_user: owner, name, id_currency: eur, amount});
    const joint = await account('current', me.id, 'Gemeinschaftskonto', 3000);
    const pot = await account('savings', me.id, 'Urlaubstopf', 500);
    const reserve = await account('savings', me.id, 'Eiserne Reserve', 5000);
    const leas = await account('current', people.lea.id, 'Leas Konto', 200);
    const jonasOwn = await account('current', people.jonas.id, 'Jonas Giro', 800);
    await call(page, 'POST', '/api/v1/expense-categories', {name: 'Haushalt'});
    const shares = [
      {id_user: people.jonas.id, may_write: true},
      {id_user: people.lea.id, may_write: false},
    ];
    await call(page, 'PUT', `/api/v1/accounts/current/${joint.id}/shares`, {shares});
    await call(page, 'PUT', `/api/v1/accounts/savings/${pot.id}/shares`, {shares});
    // Money from the partner's own account and from the joint one into a reserve that is
    // shared with nobody.
    const reserved = [];
    for (const [from, name] of [
      [jonasOwn, 'Von Jonas in die Reserve'],
      [joint, 'Vom Gemeinschaftskonto in die Reserve'],
    ])
      reserved.push(
        await call(page, 'POST', '/api/v1/transfers', {
          id_account: from.id,
          id_to_savings: reserve.id,
          direction: 'out',
          name,
          amount: 25,
          date: 1767225600,
        }),
      );
    // A monthly expense on the joint account and one on the member's own, from tomorrow.
    const tomorrow = (Math.floor(Date.now() / 86400000) + 1) * 86400;
    for (const [on, name] of [
      [joint, 'Gemeinsames Abo'],
      [leas, 'Leas Abo'],
    ])
      await call(page, 'POST', '/api/v1/recurring-expenses', {
        id_account: on.id,
        name,
        amount: 9.99,
        interval_count: 1,
        interval_unit: 'month',
        date: tomorrow,
      });
    return {joint, pot, leas, jonasOwn, eur, reserved};
  },
});

async function signedInAs(user, options) {
  const opened = await guardedPage(fixture.browser, options);
  await signIn(opened.page, fixture.server.url, user);
  return opened;
}

// The account choices of a select: [value, disabled, text] per option but the empty one.
function choices(select) {
  return select.evaluate((node) =>
    [...node.options].filter((option) => option.value !== '').map((o) => [o.value, o.disabled, o.textContent]),
  );
}

async function openForm(page, path) {
  await page.goto(`${fixture.server.url}/${path}#new`);
  const panel = page.locator('.create-panel');
  await panel.locator('form').waitFor();
  return panel;
}

// The day 40 days from now as the date fields of `language` take it.
function inForty(language) {
  const [year, month, day] = new Date(Date.now() + 40 * 86400000).toISOString().slice(0, 10).split('-');
  return language === 'de' ? `${day}.${month}.${year}` : `${month}/${day}/${year}`;
}

// Plans every recurring expense the page offers up to 40 days from now, with the texts of
// `language`; resolves to the names of the expenses planned, each of which planned cleanly.
async function planAll(page, language) {
  const texts = {
    en: {open: 'Plan recurring expenses …', until: 'Up to', plan: 'Plan all'},
    de: {open: 'Wiederkehrende Ausgaben planen …', until: 'Bis', plan: 'Alle planen'},
  }[language];
  await page.goto(`${fixture.server.url}/planned-expenses`);
  await page.getByRole('button', {name: texts.open}).click();
  const form = page.locator('.plan-form');
  await form.getByLabel(texts.until, {exact: true}).fill(inForty(language));
  await form.getByRole('button', {name: texts.plan}).click();
  await form.locator('.plan-summary').waitFor();
  await expectCount(form.locator('.form-error'), 0, 'refusals while planning');
  return form.locator('.plan-report h3').allTextContents();
}

async function balanceOf(page, path, id) {
  return (await call(page, 'GET', `/api/v1/accounts/${path}/${id}`)).amount;
}

test('the partner books on the joint account from every form and the import', async () => {
  await (await fixture.signedIn()).context.close();
  const {joint, pot} = fixture.ledger;
  const {context, page, guard} = await signedInAs(jonas, {viewport: {width: 1280, height: 900}});

  const bookings = [
    {path: 'expenses', name: 'Wocheneinkauf', amount: '50'},
    {path: 'income', name: 'Erstattung', amount: '100'},
    {path: 'planned-expenses', name: 'Stromabschlag', amount: '80'},
  ];
  for (const {path, name, amount} of bookings) {
    const panel = await openForm(page, path);
    const account = panel.locator('select[name="id_account"]');
    await eventually(
      () => choices(account),
      (options) => {
        const offered = options.find(([value]) => value === String(joint.id));
        assert.ok(offered, `${path}: the joint account is listed`);
        assert.equal(offered[1], false, `${path}: the joint account can be chosen`);
        assert.doesNotMatch(offered[2], /Shared with you to view/);
      },
    );
    await account.selectOption(String(joint.id));
    await panel.locator('[name="name"]').fill(name);
    await panel.locator('[name="amount"]').fill(amount);
    await panel.getByRole('button', {name: 'Create', exact: true}).click();
    await page.locator('table.records tbody tr', {hasText: name}).waitFor();
  }

  // Out of the joint account into the holiday pot, both shared with him to book on.
  const transfer = await openForm(page, 'transfers');
  await transfer.locator('select[name="id_account"]').selectOption(String(joint.id));
  const target = transfer.locator('select[name="id_to_savings"]');
  await eventually(
    () => choices(target),
    (options) => assert.deepEqual(options, [[String(pot.id), false, 'Urlaubstopf']]),
  );
  await target.selectOption(String(pot.id));
  await transfer.locator('select[name="direction"]').selectOption('out');
  await transfer.locator('[name="name"]').fill('In den Urlaubstopf');
  await transfer.locator('[name="amount"]').fill('200');
  await transfer.getByRole('button', {name: 'Create', exact: true}).click();
  const moved = page.locator('table.records tbody tr', {hasText: 'In den Urlaubstopf'});
  await moved.waitFor();
  await moved.getByRole('button', {name: 'Delete: In den Urlaubstopf'}).waitFor();

  // The import takes the joint account, and the server takes the preview and the rows.
  await page.goto(`${fixture.server.url}/data/import`);
  const account = page.locator('select[name="id_account"]');
  await account.waitFor();
  await eventually(
    () => choices(account),
    (options) =>
      assert.ok(
        options.some(([value, disabled]) => value === String(joint.id) && !disabled),
        `${options}`,
      ),
  );
  await account.selectOption(String(joint.id));
  await page.locator('select[name="id_category"]').selectOption({label: 'Haushalt'});
  const file = 'Date,Payee,Amount\r\n2026-01-05,Bakery,-4.20\r\n2026-01-06,Market,-12.00\r\n';
  await page
    .locator('input[type="file"]')
    .setInputFiles({name: 'joint.csv', mimeType: 'text/csv', buffer: Buffer.from(file)});
  await expectCount(page.locator('.import-table tbody tr[data-kind="new"]'), 2, 'rows to import');
  const commit = page.locator('.import-commit');
  await expectText(commit, 'Import ticked rows (2)', 'the import button');
  await commit.click();
  await page.locator('.import-result').waitFor();

  // 3000 − 25 (into the reserve) − 50 + 100 − 200 − 4.20 − 12.00; the planned expense moves
  // nothing yet.
  await eventually(
    () => balanceOf(page, 'current', joint.id),
    (amount) => assert.equal(Math.round(amount * 100), 280880),
  );
  assert.equal(await balanceOf(page, 'savings', pot.id), 700);

  // He plans the joint monthly expense; the member's own is not his to see.
  assert.deepEqual(await planAll(page, 'en'), ['Gemeinsames Abo']);

  // Transfers into the reserve he does not see: the one from his own account as well as the
  // one from the joint account say why they are not his to change.
  await page.goto(`${fixture.server.url}/transfers`);
  for (const name of ['Von Jonas in die Reserve', 'Vom Gemeinschaftskonto in die Reserve']) {
    const row = page.locator('table.records tbody tr', {hasText: name});
    await expectText(row.locator('.badge-shared'), 'Other account: view only', name);
    await expectCount(row.getByRole('button', {name: /^Delete/}), 0, `delete buttons on ${name}`);
  }
  // The transfer's own page says so too, and offers no form.
  for (const transfer of fixture.ledger.reserved) {
    await page.goto(`${fixture.server.url}/transfers/${transfer.id}`);
    await expectText(page.locator('.read-only-note'), 'Other account: view only', `the page of ${transfer.name}`);
    await expectCount(page.locator('#workspace form'), 0, `forms on the page of ${transfer.name}`);
  }
  assertNoProblems(guard);
  await context.close();
});

test('a member who may only view the joint account is offered it on no booking form, in German on a phone', async () => {
  await (await fixture.signedIn()).context.close();
  const {joint, pot, leas} = fixture.ledger;
  const {context, page, guard} = await signedInAs(lea, {viewport: {width: 360, height: 800}, locale: 'de-DE'});
  await call(page, 'POST', '/api/v1/auth/preferences', {lang: 'de_DE'});
  try {
    const marked = 'Mit Ihnen zum Ansehen geteilt';
    const forms = [
      ['expenses', {id_account: [joint, leas]}],
      ['income', {id_account: [joint, leas]}],
      ['planned-expenses', {id_account: [joint, leas]}],
      ['planned-income', {id_account: [joint, leas]}],
      ['recurring-expenses', {id_account: [joint, leas]}],
      ['transfers', {id_account: [joint, leas], id_to_current: [joint, leas], id_to_savings: [pot]}],
    ];
    for (const [path, selects] of forms) {
      const panel = await openForm(page, path);
      for (const [name, [shared, own]] of Object.entries(selects)) {
        const select = panel.locator(`select[name="${name}"]`);
        await eventually(
          () => choices(select),
          (options) => {
            const what = `${path} ${name}: ${JSON.stringify(options)}`;
            const offered = options.find(([value]) => value === String(shared.id));
            assert.ok(offered, what);
            assert.equal(offered[1], true, what);
            assert.match(offered[2], new RegExp(marked), what);
            // Whatever can be chosen is an account of her own.
            const choosable = options.filter(([, disabled]) => !disabled).map(([value]) => value);
            assert.deepEqual(choosable, own ? [String(own.id)] : [], what);
          },
        );
      }
    }
    // Nor does the import offer it.
    await page.goto(`${fixture.server.url}/data/import`);
    const account = page.locator('select[name="id_account"]');
    await account.waitFor();
    await eventually(
      () => choices(account),
      (options) => {
        const offered = options.find(([value]) => value === String(joint.id));
        assert.ok(offered && offered[1], `import: ${JSON.stringify(options)}`);
        assert.deepEqual(
          options.filter(([, disabled]) => !disabled).map(([value]) => value),
          [String(leas.id)],
        );
      },
    );
    await eventually(
      () => page.evaluate(() => [document.documentElement.clientWidth, document.documentElement.scrollWidth]),
      ([width, scrollWidth]) => assert.ok(scrollWidth <= width, `the page is ${scrollWidth} px wide for ${width} px`),
    );
    // Planning every recurring expense plans her own and leaves the joint one to its owner.
    assert.deepEqual(await planAll(page, 'de'), ['Leas Abo']);
  } finally {
    await call(page, 'POST', '/api/v1/auth/preferences', {lang: 'en_US'});
  }
  assertNoProblems(guard);
  await context.close();
});

test('somebody without a share finds the joint account nowhere', async () => {
  await (await fixture.signedIn()).context.close();
  const {joint} = fixture.ledger;
  const {context, page, guard} = await signedInAs(stan);
  for (const [path, names] of [
    ['expenses', ['id_account']],
    ['transfers', ['id_account', 'id_to_current', 'id_to_savings']],
  ]) {
    const panel = await openForm(page, path);
    for (const name of names) {
      const options = await choices(panel.locator(`select[name="${name}"]`));
      assert.deepEqual(options, [], `${path} ${name}: ${JSON.stringify(options)}`);
    }
    // With no account to book on, the form says so before anything is typed and cannot be
    // sent.
    await expectText(
      panel.locator('.form-stuck'),
      'There is no account you may book this on: create an account of your own first, or ask the owner of a shared account to share it with you to book on.',
    );
    assert.equal(await panel.getByRole('button', {name: 'Create', exact: true}).isDisabled(), true, `${path} Create`);
  }
  await page.goto(`${fixture.server.url}/data/import`);
  await page.locator('#workspace .notice').first().waitFor();
  await expectCount(page.locator(`select[name="id_account"] option[value="${joint.id}"]`), 0, 'import choices');
  for (const path of ['accounts/current', 'accounts/savings', 'transfers', 'expenses']) {
    await page.goto(`${fixture.server.url}/${path}`);
    await page.locator('table.records, .empty').first().waitFor();
    await expectCount(
      page.locator('table.records tbody tr', {hasText: /Gemeinschaftskonto|Urlaubstopf|Wocheneinkauf/}),
      0,
      `${path} rows for a stranger`,
    );
  }
  assertNoProblems(guard);
  await context.close();
});
