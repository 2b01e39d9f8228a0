// A couple in one ledger: the administrator shares the joint account with her partner to
// book on and with a read-only member to view. The partner sees and books on it from his own
// sign-in; the member sees it and is offered no action; nobody else sees it. The sharing
// panel reads in German and fits a phone.
import assert from 'node:assert/strict';
import {test} from 'node:test';
import {guardedPage} from '../support/browser.js';
import {eventually, expectCount} from '../support/expect.js';
import {assertNoProblems, request, signIn, signOut} from '../support/ledger.js';
import {serverAndBrowser} from '../support/fixture.js';
import {call} from '../support/report-ledger.js';

const jonas = {username: 'jonas', password: 'jonas long password'};
const mia = {username: 'mia', password: 'mia reads everything'};
const stan = {username: 'stan', password: 'stan sees nothing here'};

const fixture = serverAndBrowser({
  seed: async (page) => {
    const me = await call(page, 'GET', '/api/v1/auth/me');
    for (const [user, role] of [
      [jonas, 2],
      [mia, 3],
      [stan, 2],
    ]) {
      await call(page, 'POST', '/api/v1/users', {...user, displayname: user.username, id_role: role});
    }
    const giro = await call(page, 'POST', '/api/v1/accounts/current', {
      id_user: me.id,
      name: 'Gemeinschaftskonto',
      id_currency: me.default_currency,
      amount: 3000,
    });
    await call(page, 'POST', '/api/v1/expenses', {
      id_account: giro.id,
      id_currency: me.default_currency,
      name: 'Miete',
      amount: 950,
      date: 1767225600,
    });
    return {giro, eur: me.default_currency};
  },
});

async function signedInAs(user, options) {
  const opened = await guardedPage(fixture.browser, options);
  await signIn(opened.page, fixture.server.url, user);
  return opened;
}

test('the joint account is shared to book and to view, and to nobody else', async () => {
  const base = fixture.server.url;
  const {context, page, guard} = await fixture.signedIn();
  const {giro} = fixture.ledger;

  await page.goto(`${base}/accounts/current/${giro.id}`);
  const panel = page.locator('section.sharing');
  await panel.getByRole('heading', {name: 'Sharing'}).waitFor();
  await panel.getByLabel('Sharing: jonas').selectOption({label: 'Can view and book'});
  await panel.getByLabel('Sharing: mia').selectOption({label: 'Can view'});
  await panel.getByRole('button', {name: 'Save sharing'}).click();
  await page.locator('.message-success', {hasText: 'Sharing saved.'}).waitFor();
  // A reload shows what was stored.
  await page.reload();
  await eventually(
    () => page.locator('section.sharing select[aria-label="Sharing: jonas"]').inputValue(),
    (value) => assert.equal(value, 'write'),
  );
  assertNoProblems(guard);
  await context.close();

  // The partner: the dashboard is not empty, the entry is his to change, and he books.
  {
    const {context, page, guard} = await signedInAs(jonas);
    await page.locator('#workspace .card', {hasText: 'Miete'}).waitFor();
    await page.goto(`${base}/expenses`);
    const row = page.locator('table.records tbody tr', {hasText: 'Miete'});
    await row.getByRole('button', {name: 'Delete: Miete'}).waitFor();
    const booked = await call(page, 'POST', '/api/v1/expenses', {
      id_account: giro.id,
      id_currency: fixture.ledger.eur,
      name: 'Wocheneinkauf',
      amount: 84.2,
      date: 1767312000,
    });
    assert.equal(booked.name, 'Wocheneinkauf');
    // The account stays its owner's: no sharing panel, and its values only to be read.
    await page.goto(`${base}/accounts/current/${giro.id}`);
    await page.locator('.read-only-note', {hasText: 'only its owner changes it'}).waitFor();
    await expectCount(page.locator('section.sharing'), 0, 'sharing panels for the partner');
    assertNoProblems(guard);
    await context.close();
  }

  // The read-only member sees both entries and is offered no action.
  {
    const {context, page, guard} = await signedInAs(mia);
    await page.goto(`${base}/expenses`);
    await page.locator('table.records tbody tr', {hasText: 'Wocheneinkauf'}).waitFor();
    await expectCount(page.locator('table.records tbody tr'), 2, 'the member sees both entries');
    await expectCount(page.getByRole('button', {name: /^Delete/}), 0, 'delete buttons for the member');
    assertNoProblems(guard);
    await context.close();
  }

  // Somebody without a share sees none of it.
  {
    const {context, page, guard} = await signedInAs(stan);
    await page.goto(`${base}/expenses`);
    await page.locator('table.records, .empty').first().waitFor();
    await expectCount(page.locator('table.records tbody tr', {hasText: 'Miete'}), 0, 'rows for a stranger');
    guard.allow(/status of 404/);
    await page.goto(`${base}/accounts/current/${giro.id}`);
    await page.locator('h1').first().waitFor();
    assert.equal(await page.locator('section.sharing').count(), 0);
    await signOut(page, base);
    await context.close();
  }
});

test('the sharing panel reads in German and fits a phone', async () => {
  const base = fixture.server.url;
  const {context, page, guard} = await fixture.signedIn({viewport: {width: 360, height: 740}, locale: 'de-DE'});
  await call(page, 'PATCH', '/api/v1/settings', {lang: 'de_DE'});
  await page.goto(`${base}/accounts/current/${fixture.ledger.giro.id}`);
  const panel = page.locator('section.sharing');
  await panel.getByRole('heading', {name: 'Teilen'}).waitFor();
  await panel.getByRole('button', {name: 'Teilen speichern'}).waitFor();
  await eventually(
    () => page.evaluate(() => [document.documentElement.clientWidth, document.documentElement.scrollWidth]),
    ([width, scrollWidth]) => assert.ok(scrollWidth <= width, `the page is ${scrollWidth} px wide for ${width} px`),
  );
  await call(page, 'PATCH', '/api/v1/settings', {lang: 'en_US'});
  assertNoProblems(guard);
  await context.close();
});

// A member who may book, but sees the joint account only to view: the dashboard offers her
// no action on its plans, and the expense form lists it, marked and not choosable, and picks
// her own account, the only one she may book on.
test('an account shared to view cannot be chosen for a new expense', async () => {
  const base = fixture.server.url;
  const admin = await fixture.signedIn();
  const {giro, eur} = fixture.ledger;
  const lea = {username: 'lea', password: 'lea books on her own'};
  const created = await call(admin.page, 'POST', '/api/v1/users', {...lea, displayname: 'Lea', id_role: 2});
  const own = await call(admin.page, 'POST', '/api/v1/accounts/current', {
    id_user: created.id,
    name: 'Leas Konto',
    id_currency: eur,
    amount: 200,
  });
  const {body} = await request(admin.page, 'GET', `/api/v1/accounts/current/${giro.id}/shares`);
  const shares = [
    ...body.shares.filter((share) => share.id_user !== created.id),
    {id_user: created.id, may_write: false},
  ];
  await call(admin.page, 'PUT', `/api/v1/accounts/current/${giro.id}/shares`, {shares});
  const tomorrow = (Math.floor(Date.now() / 86400000) + 1) * 86400;
  const plan = {id_account: giro.id, id_currency: eur, name: 'Stromabschlag', amount: 80, date: tomorrow, status: 0};
  await call(admin.page, 'POST', '/api/v1/planned-expenses', plan);
  await call(admin.page, 'POST', '/api/v1/planned-expenses', {...plan, id_account: own.id, name: 'Handyvertrag'});
  await admin.context.close();

  const {context, page, guard} = await signedInAs(lea, {viewport: {width: 360, height: 800}});
  // The joint plan is shown, but only her own is hers to record.
  const upcoming = page.locator('section.upcoming');
  await upcoming.getByText('Stromabschlag').waitFor();
  await upcoming.getByRole('button', {name: 'Record as paid: Handyvertrag'}).waitFor();
  await expectCount(upcoming.getByRole('button', {name: /Stromabschlag/}), 0, 'actions on the joint plan');
  await page.goto(`${base}/expenses#new`);
  const panel = page.locator('.create-panel');
  await panel.locator('form').waitFor();
  const select = panel.locator('select[name="id_account"]');
  await eventually(
    () =>
      select.evaluate((node) => [...node.options].map((option) => [option.value, option.disabled, option.textContent])),
    (options) => {
      const joint = options.find(([value]) => value === String(giro.id));
      assert.ok(joint, 'the joint account is listed');
      assert.equal(joint[1], true, 'the joint account cannot be chosen');
      assert.match(joint[2], /Shared with you to view/);
      assert.equal(options.find(([value]) => value === String(own.id))[1], false);
    },
  );
  await eventually(
    () => select.inputValue(),
    (value) => assert.equal(value, String(own.id)),
  );
  assertNoProblems(guard);
  await context.close();
});

// The administrator pays into the joint account from savings of her own, which she shares
// with nobody. The partner, who books on the joint account, sees the transfer, but not the
// savings account by name or number, and may neither change nor delete it: it moves money of
// an account that is not his to book on.
test('a transfer from an account not shared names it as such and offers no action', async () => {
  const base = fixture.server.url;
  const admin = await fixture.signedIn();
  const {giro, eur} = fixture.ledger;
  const {body} = await request(admin.page, 'GET', `/api/v1/accounts/current/${giro.id}/shares`);
  const me = await call(admin.page, 'GET', '/api/v1/auth/me');
  const jonasId = (await call(admin.page, 'GET', '/api/v1/users')).items.find((user) => user.username === 'jonas').id;
  const shares = [...body.shares.filter((share) => share.id_user !== jonasId), {id_user: jonasId, may_write: true}];
  await call(admin.page, 'PUT', `/api/v1/accounts/current/${giro.id}/shares`, {shares});
  const savings = await call(admin.page, 'POST', '/api/v1/accounts/savings', {
    id_user: me.id,
    name: 'Eiserne Reserve',
    id_currency: eur,
    amount: 5000,
  });
  const transfer = await call(admin.page, 'POST', '/api/v1/transfers', {
    id_account: giro.id,
    id_to_savings: savings.id,
    direction: 'in',
    name: 'Aus der Reserve',
    amount: 400,
    date: 1767398400,
  });
  await admin.context.close();

  const {context, page, guard} = await signedInAs(jonas);
  await page.goto(`${base}/transfers`);
  const row = page.locator('table.records tbody tr', {hasText: 'Aus der Reserve'});
  await row.waitFor();
  const text = await row.textContent();
  assert.match(text, /Gemeinschaftskonto/);
  assert.match(text, /Account not shared with you/);
  assert.doesNotMatch(text, /Eiserne Reserve|#\d/, `the row reads ${text}`);
  await expectCount(row.getByRole('button', {name: /^Delete/}), 0, 'delete buttons on the transfer');
  // Nor does the server let him change or delete it.
  guard.allow(/status of 403/);
  for (const [method, change] of [
    ['PATCH', {amount: 9000}],
    ['DELETE', undefined],
  ]) {
    const answer = await request(page, method, `/api/v1/transfers/${transfer.id}`, change);
    assert.equal(answer.status, 403, `${method}: ${JSON.stringify(answer.body)}`);
    assert.equal(answer.body.error.code, 'forbidden');
  }

  // The export names it so too, in his language, in the preview and in the file, for people and
  // for programs; neither the savings account's name nor its number is in any of them.
  const exported = (path, body) =>
    page.evaluate(
      async ({path, body}) => {
        const token = document.querySelector('meta[name="csrf-token"]').content;
        const answer = await fetch(path, {
          method: 'POST',
          headers: {'Content-Type': 'application/json', 'X-CSRF-Token': token},
          body: JSON.stringify(body),
        });
        return {status: answer.status, text: await answer.text()};
      },
      {path, body},
    );
  await call(page, 'POST', '/api/v1/auth/preferences', {lang: 'de_DE'});
  try {
    for (const [audience, ids] of [
      ['people', false],
      ['people', true],
      ['programs', undefined],
    ]) {
      const request = {dataset: 'transfers', audience, ...(ids === undefined ? {} : {ids})};
      for (const step of ['preview', 'download']) {
        const {status, text} = await exported(`/api/v1/export/${step}`, request);
        const what = `${step} for ${audience}${ids ? ' with ids' : ''}: ${text}`;
        assert.equal(status, 200, what);
        assert.match(text, /Nicht mit Ihnen geteiltes Konto/, what);
        assert.doesNotMatch(text, /Eiserne Reserve/, what);
        if (step === 'preview') {
          for (const item of JSON.parse(text).items)
            if (item.name === 'Aus der Reserve' && 'id_to_savings' in item) assert.equal(item.id_to_savings, null);
        }
      }
    }
  } finally {
    await call(page, 'POST', '/api/v1/auth/preferences', {lang: 'en_US'});
  }
  assertNoProblems(guard);
  await context.close();
});
