// A display name must say who it is: a member naming herself in German and the administrator
// adding a user in English are told at the field, each in the page's language, why a name
// that looks like another member's, or hides characters or turns the writing direction, is
// refused; a name apart from the others is kept.
import assert from 'node:assert/strict';
import {test} from 'node:test';
import {guardedPage} from '../support/browser.js';
import {expectAttribute, expectText} from '../support/expect.js';
import {assertNoProblems, field, request, signIn} from '../support/ledger.js';
import {serverAndBrowser} from '../support/fixture.js';

const fixture = serverAndBrowser();
const password = 'a long enough password';

// The error paragraph the control names in aria-describedby (the last one it names).
function errorOf(scope, control) {
  return control.getAttribute('aria-describedby').then((ids) => scope.locator(`#${ids.split(' ').pop()}`));
}

test("a name like another member's, or one that hides what it says, is refused at the field", async () => {
  const base = fixture.server.url;
  const admin = await fixture.signedIn(); // "Alex Admin", the ledger in English
  for (const user of [
    {username: 'carol', displayname: 'Carol'},
    {username: 'mallory', displayname: ''},
  ]) {
    const answer = await request(admin.page, 'POST', '/api/v1/users', {...user, password, id_role: 2});
    assert.equal(answer.status, 201, JSON.stringify(answer.body));
  }

  // Mallory reads the pages in German.
  const {context, page, guard} = await guardedPage(fixture.browser, {locale: 'de-DE'});
  await signIn(page, base, {username: 'mallory', password});
  assert.equal((await request(page, 'POST', '/api/v1/auth/preferences', {lang: 'de_DE'})).status, 200);
  await page.goto(`${base}/my-account`);
  const name = page.getByLabel('Anzeigename', {exact: true});
  const save = page.getByRole('button', {name: 'Name speichern'});
  // The page adds the error paragraph with the first error and names it from the field.
  const nameError = page.locator('#own-displayname-error');
  guard.allow(/status of 409|status of 422/);
  const taken =
    /^Ein anderes Mitglied hat bereits diesen Namen \(oder einen, der sich nur in Groß- und Kleinschreibung unterscheidet\)\./;
  for (const [typed, said] of [
    ['carol', taken],
    ['ALEX  ADMIN', taken],
    ['Ca\u200Brol', /^Ein Anzeigename darf keine unsichtbaren oder Steuerzeichen enthalten/],
    ['\u202Elorac', /^Ein Anzeigename darf keine Zeichen enthalten, die die Schreibrichtung ändern\.$/],
  ]) {
    await name.fill(typed);
    await save.click();
    await expectText(nameError, said, typed);
    await expectAttribute(name, 'aria-invalid', 'true', typed);
    assert.match(await name.getAttribute('aria-describedby'), /\bown-displayname-error\b/);
  }
  await name.fill('Mallory');
  await save.click();
  await page.locator('.message-success', {hasText: 'Zentally begrüßt Sie jetzt als Mallory.'}).waitFor();
  await expectAttribute(name, 'aria-invalid', null);
  guard.allowed.length = 0;
  assertNoProblems(guard);
  await context.close();

  // The administrator adds a user in English.
  admin.guard.allow(/status of 409|status of 422/);
  await admin.page.goto(`${base}/users`);
  await admin.page.getByRole('button', {name: 'New user'}).click();
  const panel = admin.page.locator('.create-panel');
  await field(panel, 'User name').fill('dave');
  await field(panel, 'Password').fill(password);
  await field(panel, 'Role').selectOption({label: 'User'});
  const display = field(panel, 'Display name');
  const displayError = await errorOf(panel, display);
  for (const [typed, said] of [
    ['MALLORY', /^Another member already has this name \(or one that differs only in upper and lower case\)\./],
    ['Dave\u2066', /^A display name cannot contain characters that change the writing direction\.$/],
    ['Da\u200Dve', /^A display name cannot contain invisible or control characters/],
  ]) {
    await display.fill(typed);
    await panel.getByRole('button', {name: 'Create'}).click();
    await expectText(displayError, said, typed);
    await expectAttribute(display, 'aria-invalid', 'true', typed);
  }
  await display.fill('Dave');
  await panel.getByRole('button', {name: 'Create'}).click();
  await admin.page.locator('table.records tbody tr', {hasText: 'dave'}).waitFor();
  const users = await request(admin.page, 'GET', '/api/v1/users');
  const shown = (users.body.items || users.body).map((user) => user.displayname);
  assert.deepEqual(shown.sort(), ['Alex Admin', 'Carol', 'Dave', 'Mallory']);
  admin.guard.allowed.length = 0;
  assertNoProblems(admin.guard);
  await admin.context.close();
});
