// "Access tokens" on "My account": the user's tokens for scripts, each with its name, what it
// may do and when it was made, last used and ends, and a "Revoke" that ends it at once. A new
// token is shown whole once, right after it is made, with a way to copy it; the server keeps
// only its digest and never tells it again. The lifetimes offered are the server's, the
// accounts a token may be limited to those the server lets the user look up.
import {field} from '../core/field.js';
import {api} from '../core/api.js';
import {h, replace} from '../core/dom.js';
import {errorText, t} from '../core/i18n.js';
import {formatMoment} from '../core/format.js';
import {pageLocale} from '../core/page.js';
import {readAll} from '../core/read-all.js';
import {clearMessages, failureNote, showMessage} from '../core/messages.js';
import {clearFieldError, setFieldError, setFormError} from '../forms/field-errors.js';

function labelled(label, control) {
  return field({label, control, error: false}).wrapper;
}

// The account kinds a token's limit names, with the lookup of each.
const accountKinds = [
  ['current', 'accounts/current'],
  ['savings', 'accounts/savings'],
  ['credit', 'accounts/credit'],
];

// Every account the user sees, as {kind, id, label}.
async function visibleAccounts() {
  const lists = await Promise.all(
    accountKinds.map(([kind, path]) =>
      readAll(`/api/v1/lookups/${path}`).then((rows) => rows.map((row) => ({kind, id: row.id, label: row.label}))),
    ),
  );
  return lists.flat();
}

function reach(token) {
  if (token.accounts === null) return t('access_tokens.every');
  return t('access_tokens.limited_to', {accounts: token.accounts.map((account) => account.name).join(', ')});
}

function tokenList(tokens, onRevoke) {
  if (!tokens.length) return h('p', {class: 'form-note', id: 'token-none'}, t('access_tokens.none'));
  const locale = pageLocale();
  const now = Date.now() / 1000;
  return h(
    'div',
    {class: 'table-wrap'},
    h(
      'table',
      {class: 'records token-table', id: 'token-list'},
      h(
        'thead',
        null,
        h(
          'tr',
          null,
          h('th', {scope: 'col'}, t('access_tokens.name')),
          h('th', {scope: 'col'}, t('access_tokens.access')),
          h('th', {scope: 'col'}, t('access_tokens.accounts')),
          h('th', {scope: 'col'}, t('access_tokens.created')),
          h('th', {scope: 'col'}, t('access_tokens.last_used')),
          h('th', {scope: 'col'}, t('access_tokens.expires')),
          h('th', {scope: 'col'}, h('span', {class: 'visually-hidden'}, t('access_tokens.actions'))),
        ),
      ),
      h(
        'tbody',
        null,
        ...tokens.map((token) =>
          h(
            'tr',
            {'data-token': String(token.id)},
            h('td', null, token.name),
            h('td', null, t(token.may_write ? 'access_tokens.read_write' : 'access_tokens.read_only')),
            h('td', null, reach(token)),
            h('td', null, formatMoment(token.created, locale)),
            h('td', null, token.last_used === null ? t('access_tokens.never') : formatMoment(token.last_used, locale)),
            h(
              'td',
              null,
              token.expires <= now ? t('access_tokens.expired') : formatMoment(token.expires, locale, {time: false}),
            ),
            h(
              'td',
              null,
              h(
                'button',
                {
                  type: 'button',
                  class: 'button',
                  'aria-label': t('access_tokens.revoke_named', {name: token.name}),
                  onClick: () => onRevoke(token),
                },
                t('access_tokens.revoke'),
              ),
            ),
          ),
        ),
      ),
    ),
  );
}

// The token just made, told once.
function shownOnce(made) {
  const value = h('input', {
    type: 'text',
    id: 'token-secret',
    readonly: true,
    value: made.token,
    spellcheck: 'false',
    autocomplete: 'off',
  });
  const copy = h('button', {type: 'button', class: 'button'}, t('access_tokens.copy'));
  copy.addEventListener('click', async () => {
    value.select();
    try {
      await navigator.clipboard.writeText(made.token);
      showMessage(t('access_tokens.copied'), 'success');
    } catch {
      // Without the clipboard the text stays selected for the keyboard.
    }
  });
  return h(
    'div',
    {class: 'token-once', id: 'token-once', role: 'status'},
    h('p', null, h('strong', null, t('access_tokens.shown_once', {name: made.name}))),
    labelled(t('access_tokens.token'), value),
    h('div', {class: 'actions'}, copy),
  );
}

// The choice of the accounts a token reaches: every one the user sees, or those ticked.
function accountChoice(accounts) {
  const every = h('input', {
    type: 'radio',
    name: 'token-reach',
    id: 'token-reach-every',
    value: 'every',
    checked: true,
  });
  const chosen = h('input', {type: 'radio', name: 'token-reach', id: 'token-reach-chosen', value: 'chosen'});
  const boxes = accounts.map((account, at) => ({
    account,
    box: h('input', {type: 'checkbox', id: `token-account-${at}`, name: 'token-account'}),
  }));
  const list = h(
    'div',
    {class: 'token-accounts', hidden: true},
    ...boxes.map(({account, box}) => h('div', {class: 'check-field'}, box, h('label', {for: box.id}, account.label))),
  );
  const show = () => {
    list.hidden = !chosen.checked;
  };
  every.addEventListener('change', show);
  chosen.addEventListener('change', show);
  const element = h(
    'fieldset',
    {class: 'field'},
    h('legend', null, t('access_tokens.accounts')),
    h('div', {class: 'check-field'}, every, h('label', {for: every.id}, t('access_tokens.every_account'))),
    accounts.length
      ? h('div', {class: 'check-field'}, chosen, h('label', {for: chosen.id}, t('access_tokens.chosen_accounts')))
      : null,
    list,
  );
  // null for every account, else the ticked ones as the server names them.
  const value = () =>
    chosen.checked
      ? boxes.filter(({box}) => box.checked).map(({account}) => ({kind: account.kind, id: account.id}))
      : null;
  const reset = () => {
    every.checked = true;
    for (const {box} of boxes) box.checked = false;
    show();
  };
  return {element, value, reset};
}

function tokenForm(lifetimes, longestName, accounts, onMade) {
  const reach = accountChoice(accounts);
  const name = h('input', {
    type: 'text',
    id: 'token-name',
    name: 'name',
    maxlength: String(longestName),
    required: true,
  });
  const access = h(
    'select',
    {id: 'token-access', name: 'may_write'},
    h('option', {value: 'false'}, t('access_tokens.read_only')),
    h('option', {value: 'true'}, t('access_tokens.read_write')),
  );
  const days = h(
    'select',
    {id: 'token-days', name: 'days'},
    ...lifetimes.map((count, at) =>
      h(
        'option',
        {value: String(count), selected: at === 1 || lifetimes.length === 1},
        t('access_tokens.days', {count}),
      ),
    ),
  );
  const form = h(
    'form',
    {class: 'own-account-form', id: 'token-form', novalidate: true},
    labelled(t('access_tokens.name'), name),
    labelled(t('access_tokens.access'), access),
    labelled(t('access_tokens.lifetime'), days),
    reach.element,
    h(
      'div',
      {class: 'actions'},
      h('button', {type: 'submit', class: 'button button-primary'}, t('access_tokens.make')),
    ),
  );
  name.addEventListener('input', () => {
    if (name.getAttribute('aria-invalid') && name.value.trim() !== '') clearFieldError(name);
  });
  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    clearMessages();
    setFormError(form, '');
    clearFieldError(name);
    if (name.value.trim() === '') {
      setFieldError(name, t('field_required'));
      name.focus();
      return;
    }
    const limit = reach.value();
    if (limit !== null && !limit.length) {
      setFormError(form, t('access_tokens.choose_account'));
      return;
    }
    const submit = form.querySelector('button[type="submit"]');
    submit.disabled = true;
    try {
      const made = await api('/api/v1/auth/tokens', {
        method: 'POST',
        body: {name: name.value, may_write: access.value === 'true', days: Number(days.value), accounts: limit},
      });
      name.value = '';
      reach.reset();
      await onMade(made);
    } catch (error) {
      setFormError(form, errorText(error));
    } finally {
      submit.disabled = false;
    }
  });
  return form;
}

// Draws the section into `container`, and again after every change.
export async function renderAccessTokens(container) {
  let listing;
  let accounts;
  try {
    [listing, accounts] = await Promise.all([api('/api/v1/auth/tokens'), visibleAccounts()]);
  } catch (error) {
    replace(container, failureNote(error));
    return;
  }
  const place = h('div', {id: 'token-place'});
  const draw = async (made) => {
    try {
      listing = await api('/api/v1/auth/tokens');
    } catch (error) {
      replace(place, failureNote(error));
      return;
    }
    replace(place, made ? shownOnce(made) : null, tokenList(listing.tokens, revoke));
    if (made) document.getElementById('token-secret')?.focus();
  };
  async function revoke(token) {
    clearMessages();
    try {
      await api(`/api/v1/auth/tokens/${token.id}`, {method: 'DELETE'});
    } catch (error) {
      showMessage(errorText(error), 'error');
      return;
    }
    await draw(null);
    showMessage(t('access_tokens.revoked', {name: token.name}), 'success');
  }
  replace(
    container,
    h('p', {class: 'form-note'}, t('access_tokens.note')),
    tokenForm(listing.lifetimes, listing.longest_name, accounts, draw),
    place,
  );
  replace(place, tokenList(listing.tokens, revoke));
}
