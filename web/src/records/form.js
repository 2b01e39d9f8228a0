// The create and edit form of a record, built from the field metadata: amount and day inputs
// read in the interface's notation (amounts with the currency's decimals), searchable selects
// for references, a status select, a password field for users, required marks from NOT NULL
// and from what a posting needs. Errors of the server are shown at the field they concern.
import {api} from '../core/api.js';
import {limits} from '../core/catalogue.js';
import {h, uniqueId} from '../core/dom.js';
import {formError as formAlert, field as formField, isInvalid, showFormError} from '../core/field.js';
import {formatAmount, fractionDigits, moneyLimit, separators} from '../core/amount.js';
import {confirmAction} from '../core/confirm.js';
import {byteLength, dateInputValue, localDayText, todayInputValue} from '../core/format.js';
import {errorText, t} from '../core/i18n.js';
import {announce, sayChanges, showMessage} from '../core/messages.js';
import {shownRow} from '../core/names.js';
import {pageLocale} from '../core/page.js';
import {readAll} from '../core/read-all.js';
import {
  choices,
  defaultInputValue,
  fieldKind,
  fieldLabelKey,
  formFields,
  inputValue,
  isRequired,
  readInput,
  recordLabel,
  rowCurrency,
} from './fields.js';
import {recordType} from './catalogue.js';
import {intervalText} from './interval.js';
import {lookup} from './lookups.js';
import {constraintFields, writeRefusal} from './refusal.js';

// The field a server error code is about, when the form has it.
const fieldForCode = {
  password_length: ['password'],
  invalid_reference: ['id_account', 'id_current_account', 'default_currency'],
  opening_balance_required: ['id_account', 'amount'],
  posting_currency_mismatch: ['id_currency', 'id_account'],
  account_has_postings: ['id_currency'],
  posting_amount_required: ['amount'],
  invalid_balance: ['amount'],
  self_admin: ['id_role'],
  display_name_blank: ['displayname'],
  display_name_invisible: ['displayname'],
  display_name_direction: ['displayname'],
  display_name_taken: ['displayname'],
};

const searchThreshold = 8;

// Expenses and income, actual and planned, are entered in runs (a week of receipts): their
// forms start with amount and date, preselect the account and offer "Save and new".
const quickEntryTypes = new Set(['expenses', 'income', 'planned-expenses', 'planned-income']);
const firstFields = ['amount', 'date'];
// What "Save and new" empties for the next entry; account, currency, category and day stay.
const clearedForNext = new Set(['name', 'amount', 'description']);
// Actual entries, whose day is questioned before saving when its year looks mistyped.
const actualTypes = new Set(['expenses', 'income']);

// The account a user last booked an expense or income on in this browser.
function lastAccountKey(me) {
  return `zentally.last-account.${me.id}`;
}

function lastAccount(me) {
  try {
    return localStorage.getItem(lastAccountKey(me));
  } catch {
    // Private modes may refuse storage; the form then preselects nothing.
    return null;
  }
}

function rememberAccount(me, id) {
  try {
    localStorage.setItem(lastAccountKey(me), String(id));
  } catch {
    // Private modes may refuse storage; the next form then preselects nothing.
  }
}

// A day that is more than a year ahead or before 1970: "far" or "early", else null.
function doubtfulYear(seconds, today = todayInputValue()) {
  if (seconds < 0) return 'early';
  const [year, month, day] = today.split('-').map(Number);
  const date = new Date(0);
  date.setUTCFullYear(year + 1, month - 1, day);
  return seconds > date.getTime() / 1000 ? 'far' : null;
}

function currencyName(code, locale) {
  try {
    return new Intl.DisplayNames([locale], {type: 'currency'}).of(code);
  } catch {
    // A browser without the names of currencies shows the code.
    return code;
  }
}

function statusSelect(id, required) {
  const select = h('select', {id, required});
  if (!required) select.appendChild(h('option', {value: ''}, t('none_selected')));
  for (let status = 0; status <= 3; status += 1) {
    select.appendChild(h('option', {value: String(status)}, t(`status.${status}`)));
  }
  return select;
}

function choiceSelect(field, id, required) {
  const select = h('select', {id, required});
  if (!required) select.appendChild(h('option', {value: ''}, t('none_selected')));
  for (const value of choices[field.name]) select.appendChild(h('option', {value}, t(`${field.name}.${value}`)));
  return select;
}

// A select of referenced records, with a search box in front of it when the list is long.
async function referenceControl(field, label, id, required, role) {
  const entries = await lookup(field.resource, role);
  const select = h('select', {id, required});
  select.appendChild(h('option', {value: ''}, required ? t('choose') : t('none_selected')));
  for (const entry of entries) select.appendChild(h('option', {value: String(entry.id)}, entry.label));
  if (entries.length === 0) {
    // Nothing to choose from yet (an expense before the first account): say where to add one.
    const type = recordType(field.resource);
    const hint = type
      ? h(
          'p',
          {class: 'field-hint'},
          t('no_choices'),
          ' ',
          h('a', {href: `/${type.path}#new`}, t(`new.${type.labelKey}`)),
        )
      : null;
    return {control: select, extra: null, after: hint};
  }
  if (entries.length <= searchThreshold) return {control: select, extra: null, after: null};
  const search = h('input', {
    type: 'search',
    class: 'reference-search',
    id: `${id}-search`,
    placeholder: t('search'),
    'aria-label': `${t('search')}: ${label}`,
    autocomplete: 'off',
  });
  search.addEventListener('input', () => {
    const needle = search.value.trim().toLocaleLowerCase();
    let firstMatch = null;
    for (const option of select.options) {
      if (option.value === '') continue;
      const match = needle === '' || option.textContent.toLocaleLowerCase().includes(needle);
      option.hidden = !match;
      if (match && !firstMatch) firstMatch = option;
    }
    if (needle !== '' && firstMatch && select.selectedOptions[0] && select.selectedOptions[0].hidden) {
      select.value = firstMatch.value;
      select.dispatchEvent(new Event('change'));
    }
  });
  return {control: select, extra: search, after: null};
}

// `longest`: the bytes the server stores of a text. A character takes at least one, so as a
// length in characters it never stops a text the server takes; what counts is checked before
// sending (textTooLong).
// What to say of a text longer than the `longest` bytes the server stores (as UTF-8, where
// "ä" takes two and "€" three); null when it fits or there is no bound.
export function textTooLong(text, longest) {
  if (longest === undefined) return null;
  const bytes = byteLength(text);
  return bytes > longest ? t('text_too_long', {over: bytes - longest, limit: longest}) : null;
}

function plainControl(field, id, required, longest) {
  const kind = fieldKind(field);
  const maxlength = longest === undefined ? null : String(longest);
  switch (kind) {
    case 'date':
      // A text input: a date input writes the day in the browser's language, not the page's.
      return h('input', {id, type: 'text', required, autocomplete: 'off', placeholder: t('date_placeholder')});
    case 'money':
    case 'real':
      // A text input: a number input reads "12,50" by the browser's language, not the page's.
      return h('input', {id, type: 'text', inputmode: 'decimal', autocomplete: 'off', spellcheck: 'false', required});
    case 'integer':
      return h('input', {id, type: 'number', step: '1', inputmode: 'numeric', required});
    case 'password':
      return h('input', {id, type: 'password', autocomplete: 'new-password', required});
    case 'longtext':
      return h('textarea', {id, rows: '3', maxlength, required});
    default:
      return h('input', {
        id,
        type: 'text',
        maxlength,
        required,
        autocomplete: field.name === 'username' ? 'off' : null,
      });
  }
}

// Hints that follow what is typed: how often a recurring entry falls due, in words ("Every 2
// weeks"), and the name a country or currency is shown by in this language when it is not
// the stored one the form edits.
function liveHints(inputs, type, formId, locale) {
  const byName = (name) => inputs.find((input) => input.field.name === name);
  const follow = (target, sources, text) => {
    const hint = sayChanges(h('p', {class: 'field-hint', id: `${formId}-${target.field.name}-live`}));
    const update = () => {
      hint.textContent = text();
      hint.hidden = hint.textContent === '';
    };
    target.wrapper.insertBefore(hint, target.error);
    const described = target.control.getAttribute('aria-describedby');
    target.control.setAttribute('aria-describedby', `${hint.id} ${described}`);
    for (const source of sources) {
      source.control.addEventListener('input', update);
      source.control.addEventListener('change', update);
    }
    update();
  };
  const count = byName('interval_count');
  const unit = byName('interval_unit');
  if (count && unit) follow(unit, [count, unit], () => intervalText(count.control.value, unit.control.value, locale));
  const name = byName('name');
  const iso = byName('iso');
  if (name && iso) {
    follow(name, [name, iso], () => {
      const row = {iso: iso.control.value.trim(), name: name.control.value};
      const shown = shownRow(type.path, row, locale).name;
      return shown && shown !== row.name ? t('shown_as', {name: shown}) : '';
    });
  }
}

// Builds the form. options: type (record type), fields, role, me, record (null to create),
// onSaved(record), onCancel(); for a new record also prefill (stored values by column, put
// into the fields instead of the defaults, such as a planned expense recorded as paid) and
// submitLabel (the text of the button); onFailed(error) hears of a refused save after the
// form has shown it. A new expense or income also offers "Save and new" when
// onSavedAndNew(record) is given: the form stays for the next entry and that hears of the save.
export async function recordForm(options) {
  const {type, fields, role, me, record, onSaved, onCancel, prefill, submitLabel, onFailed, onSavedAndNew} = options;
  const creating = !record;
  const quickEntry = quickEntryTypes.has(type.path);
  const locale = pageLocale();
  const formId = uniqueId('record-form');
  const formError = formAlert({tag: 'div'});
  // Said through the page's status region too (core/messages.js).
  const savedNote = h('p', {class: 'form-saved'});
  const inputs = [];
  const shown = formFields(fields, role);
  if (quickEntry) {
    const first = firstFields.map((name) => shown.find((field) => field.name === name)).filter(Boolean);
    shown.splice(0, shown.length, ...first, ...shown.filter((field) => !first.includes(field)));
  }
  // The lookups load side by side; the loop below then finds them ready.
  await Promise.all(shown.filter((field) => field.resource).map((field) => lookup(field.resource, role)));

  for (const field of shown) {
    const id = `${formId}-${field.name}`;
    const required = isRequired(field, creating, type);
    const kind = fieldKind(field);
    let control;
    let extra = null;
    let after = null;
    if (kind === 'reference') {
      ({control, extra, after} = await referenceControl(field, t(fieldLabelKey(field, type)), id, required, role));
    } else if (kind === 'status') {
      control = statusSelect(id, required);
    } else if (kind === 'choice') {
      control = choiceSelect(field, id, required);
    } else {
      control = plainControl(field, id, required, type.longest?.[field.name]);
    }
    control.name = field.name;
    const parts = formField({
      label: t(fieldLabelKey(field, type)),
      control,
      hint: kind === 'password' ? (creating ? t('password_rule') : t('password_keep')) : null,
      required,
      before: extra,
      after,
      className: `field field-${kind}`,
      dataset: {field: field.name},
    });
    const initial = record
      ? inputValue(field, record[field.name], {locale, digits: fractionDigits(rowCurrency(record), locale)})
      : '';
    control.value = record ? initial : defaultInputValue(field);
    inputs.push({...parts, field, initial, required});
  }

  await markUnbookableAccounts(inputs, role);
  if (creating) applyDefaults(inputs, me, locale);
  if (creating && prefill) {
    const digits = fractionDigits(rowCurrency(prefill), locale);
    for (const input of inputs) {
      const value = prefill[input.field.name];
      if (value !== undefined && value !== null) input.control.value = inputValue(input.field, value, {locale, digits});
    }
  }
  liveHints(inputs, type, formId, locale);
  const accountCurrencies = await linkAccountCurrency(type, inputs, creating && quickEntry && !prefill ? me : null);
  const currencyCodes = new Map((await lookup('currencies', role)).map((entry) => [String(entry.id), entry.iso]));

  // The currency the amounts of the form are in: the chosen currency, else the chosen
  // account's, else the record's.
  function currencyNow() {
    const currency = inputs.find((input) => input.field.name === 'id_currency');
    if (currency && currencyCodes.get(currency.control.value)) return currencyCodes.get(currency.control.value);
    const account = inputs.find(
      (input) => input.field.name === 'id_account' && input.field.resource === 'accounts/current',
    );
    if (account && accountCurrencies.get(account.control.value)) return accountCurrencies.get(account.control.value);
    return record ? rowCurrency(record) : '';
  }
  const notation = () => ({locale, digits: fractionDigits(currencyNow(), locale), currency: currencyNow() || null});

  function amountError(code, read = {}) {
    const {decimal, group} = separators(locale);
    const {digits} = notation();
    const example = formatAmount(1234.5, {locale, digits});
    switch (code) {
      case 'amount_separators':
        return t('amount_separators', {decimal, group, example});
      case 'amount_decimals':
        return digits === 0 ? t('amount_no_decimals') : t('amount_decimals', {digits});
      case 'amount_too_large':
        return t('amount_too_large', {limit: formatAmount(moneyLimit(), {locale, digits: 0})});
      case 'amount_unreadable':
        return t('amount_unreadable', {example});
      case 'amount_currency':
        return t('amount_other_currency', {currency: currencyName(currencyNow(), locale), sign: read.sign});
      case 'invalid_date':
        return t('invalid_date');
      default:
        return t('invalid_number');
    }
  }

  // An amount or a day is read when the field is left: refused at once with the reason, or
  // shown back as the interface writes it.
  const numberInputs = inputs.filter((input) => ['money', 'real', 'date'].includes(fieldKind(input.field)));
  function checkNumber(input) {
    const read = readInput(input.field, input.control.value, notation());
    if (read.error) {
      input.setError(amountError(read.error, read));
      return;
    }
    input.clearError();
    if (read.value !== null) input.control.value = inputValue(input.field, read.value, notation());
  }
  for (const input of numberInputs) input.control.addEventListener('blur', () => checkNumber(input));
  // An error goes as soon as the field is corrected, while typing: were it to go when the
  // field is left, the buttons below would move under the pointer that is about to press them.
  for (const input of inputs) {
    const corrected = () => {
      if (isInvalid(input.control)) input.clearError();
    };
    input.control.addEventListener('input', corrected);
    input.control.addEventListener('change', corrected);
  }
  for (const input of inputs.filter((candidate) => ['id_currency', 'id_account'].includes(candidate.field.name))) {
    input.control.addEventListener('change', () => {
      for (const amount of numberInputs) {
        if (fieldKind(amount.field) !== 'date' && amount.control.value.trim() !== '') checkNumber(amount);
      }
    });
  }

  const submit = h(
    'button',
    {type: 'submit', class: 'button button-primary'},
    submitLabel || (creating ? t('create') : t('save')),
  );
  const saveAndNew =
    creating && quickEntry && onSavedAndNew ? h('button', {type: 'submit', class: 'button'}, t('save_and_new')) : null;
  const cancel = onCancel ? h('button', {type: 'button', class: 'button'}, t('cancel')) : null;
  if (cancel) cancel.addEventListener('click', () => onCancel());
  // A new entry whose account has no choice the user may book on (he has none of his own and
  // the accounts shared with him are shared to view) says so at once and cannot be sent,
  // rather than being filled in for nothing.
  const stuck =
    creating &&
    inputs.some(
      (input) =>
        input.required &&
        input.field.resource?.startsWith('accounts/') &&
        ![...input.control.options].some((option) => option.value !== '' && !option.disabled),
    );
  const stuckNote = stuck ? h('p', {class: 'notice form-stuck', role: 'status'}, t('no_bookable_account')) : null;
  if (stuck) {
    submit.disabled = true;
    if (saveAndNew) saveAndNew.disabled = true;
  }
  const form = h(
    'form',
    {class: 'record-form', id: formId, novalidate: true},
    stuckNote,
    formError,
    h('p', {class: 'form-note'}, h('span', {'aria-hidden': 'true'}, '* '), t('required_note')),
    h(
      'div',
      {class: 'field-grid'},
      inputs.map((input) => input.wrapper),
    ),
    h('div', {class: 'actions'}, submit, saveAndNew, cancel),
    savedNote,
  );

  function clearErrors() {
    showFormError(formError);
    for (const input of inputs) input.clearError();
  }

  function collect() {
    const body = {};
    let firstInvalid = null;
    for (const input of inputs) {
      const text = input.control.value;
      const changed = text !== input.initial;
      if (!creating && !changed) continue;
      if (input.field.name === 'password' && text === '') continue;
      if (input.required && text.trim() === '') {
        input.setError(t('field_required'));
        firstInvalid = firstInvalid || input;
        continue;
      }
      const tooLong = textTooLong(text, type.longest?.[input.field.name]);
      if (tooLong) {
        input.setError(tooLong);
        firstInvalid = firstInvalid || input;
        continue;
      }
      if (input.field.name === 'password' && byteLength(text) < limits().shortest_password) {
        input.setError(t('errors.password_length'));
        firstInvalid = firstInvalid || input;
        continue;
      }
      const read = readInput(input.field, text, notation());
      if (read.error) {
        input.setError(amountError(read.error, read));
        firstInvalid = firstInvalid || input;
        continue;
      }
      if (creating && read.value === null) continue;
      body[input.field.name] = read.value;
    }
    return {body, firstInvalid};
  }

  function showServerError(error) {
    const names =
      error.code === 'constraint' && constraintFields[type.path]
        ? [constraintFields[type.path].field]
        : fieldForCode[error.code] || [];
    // The first of those fields in the table's order, whatever order the form shows them in.
    const input = fields
      .filter((candidate) => names.includes(candidate.name))
      .map((candidate) => inputs.find((shownInput) => shownInput.field.name === candidate.name))
      .find(Boolean);
    if (input) {
      input.setError(writeRefusal(error, type));
      input.control.focus();
    } else {
      showFormError(formError, writeRefusal(error, type));
      formError.setAttribute('tabindex', '-1');
      formError.focus();
    }
  }

  // A day far ahead or before 1970 on an actual entry is asked about once: the same day
  // confirmed before (the next entry of a run) is not asked again.
  let confirmedDay = null;
  async function yearConfirmed(body) {
    const seconds = body.date;
    if (!actualTypes.has(type.path) || typeof seconds !== 'number' || seconds === confirmedDay) return true;
    const doubt = doubtfulYear(seconds);
    if (!doubt) return true;
    const sure = await confirmAction({
      title: t('year_check_title'),
      text: t(`year_check_${doubt}`, {day: localDayText(dateInputValue(seconds), locale)}),
      confirmLabel: t('save_anyway'),
      cancelLabel: t('change'),
      danger: false,
    });
    if (sure) {
      confirmedDay = seconds;
      return true;
    }
    const day = inputs.find((input) => input.field.name === 'date');
    if (day) {
      day.control.focus();
      day.control.select();
    }
    return false;
  }

  // Empties what differs from one entry of a run to the next and says what was saved.
  function readyForNext(saved) {
    for (const input of inputs) {
      if (!clearedForNext.has(input.field.name)) continue;
      input.control.value = '';
      input.clearError();
    }
    savedNote.textContent = t('saved_for_next', {name: recordLabel(saved)});
    announce(savedNote.textContent);
    const amount = inputs.find((input) => input.field.name === 'amount');
    if (amount) amount.control.focus();
  }

  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    const andNew = saveAndNew !== null && event.submitter === saveAndNew;
    clearErrors();
    savedNote.textContent = '';
    const {body, firstInvalid} = collect();
    if (firstInvalid) {
      firstInvalid.control.focus();
      return;
    }
    if (Object.keys(body).length === 0) {
      showFormError(formError, creating ? t('field_required') : t('nothing_changed'));
      return;
    }
    if (!(await yearConfirmed(body))) return;
    submit.disabled = true;
    if (saveAndNew) saveAndNew.disabled = true;
    form.setAttribute('aria-busy', 'true');
    try {
      const saved = await api(creating ? `/api/v1/${type.path}` : `/api/v1/${type.path}/${record.id}`, {
        method: creating ? 'POST' : 'PATCH',
        body,
      });
      const savedNotation = {locale, digits: fractionDigits(rowCurrency(saved), locale)};
      for (const input of inputs) {
        input.initial = inputValue(input.field, saved[input.field.name], savedNotation);
        if (!creating) input.control.value = input.initial;
      }
      if (quickEntry && me && saved.id_account !== undefined && saved.id_account !== null)
        rememberAccount(me, saved.id_account);
      if (andNew) {
        await onSavedAndNew(saved);
        readyForNext(saved);
      } else {
        await onSaved(saved);
      }
    } catch (error) {
      showServerError(error);
      if (onFailed) onFailed(error);
    } finally {
      submit.disabled = false;
      if (saveAndNew) saveAndNew.disabled = false;
      form.removeAttribute('aria-busy');
    }
  });

  return {
    element: form,
    focusFirst() {
      const first = inputs[0];
      if (first) first.control.focus();
    },
  };
}

function applyDefaults(inputs, me, locale) {
  for (const input of inputs) {
    const {field, control} = input;
    const kind = fieldKind(field);
    if (kind === 'date' && input.required) control.value = localDayText(todayInputValue(), locale);
    if (field.name === 'id_currency' && me && me.default_currency) control.value = String(me.default_currency);
    if (field.name === 'id_user' && me) control.value = String(me.id);
    const choosable =
      kind === 'reference' ? [...control.options].filter((option) => option.value !== '' && !option.disabled) : [];
    if (kind === 'reference' && input.required && control.value === '' && choosable.length === 1) {
      control.value = choosable[0].value;
    }
  }
}

// The account a new expense or income starts on, when none is chosen: the only one the user
// may book on, else the one he used last in this browser, if he still may book on it.
function preselectAccount(account, me) {
  if (account.control.value !== '') return;
  const bookable = [...account.control.options]
    .filter((option) => option.value !== '' && !option.disabled)
    .map((option) => option.value);
  const last = lastAccount(me);
  if (bookable.length === 1) account.control.value = bookable[0];
  else if (last !== null && bookable.includes(last)) account.control.value = last;
}

// An account the user may not book on (the server's lookup says so of every account: one
// shared with him only to view) takes no bookings of his, at any end of an entry or a
// transfer: it stays in the list, so that the choice is not a riddle, but cannot be chosen,
// and says why. The record's own account stays choosable, so that an existing entry still
// shows where it is.
async function markUnbookableAccounts(inputs, role) {
  for (const input of inputs) {
    if (!input.field.resource || !input.field.resource.startsWith('accounts/')) continue;
    const entries = await lookup(input.field.resource, role);
    const unbookable = new Set(entries.filter((entry) => entry.bookable === false).map((entry) => String(entry.id)));
    for (const option of input.control.options) {
      if (option.value === '' || !unbookable.has(option.value) || option.value === input.initial) continue;
      option.disabled = true;
      option.textContent = `${option.textContent} (${t('shared_read_only')})`;
    }
  }
}

// An entry of a type whose rows carry their own currency (an expense) keeps it in its
// account's: choosing an account picks that account's currency (still changeable where the
// record allows another). With `me`, an account is preselected first (preselectAccount).
// Resolves to a map account id → currency code, for the decimals of the form's amounts.
async function linkAccountCurrency(type, inputs, me) {
  const account = inputs.find(
    (input) => input.field.name === 'id_account' && input.field.resource === 'accounts/current',
  );
  const currency = type.ownCurrency ? inputs.find((input) => input.field.name === 'id_currency') : null;
  if (!account) return new Map();
  let accounts;
  try {
    accounts = await readAll('/api/v1/accounts/current');
  } catch (error) {
    // The form still takes an entry, without an account chosen for it; the user learns why.
    showMessage(errorText(error), 'error');
    return new Map();
  }
  if (me) preselectAccount(account, me);
  if (currency) {
    const currencyOf = new Map(accounts.map((row) => [String(row.id), row.id_currency]));
    const follow = () => {
      const id = currencyOf.get(account.control.value);
      if (id !== undefined && id !== null) currency.control.value = String(id);
    };
    account.control.addEventListener('change', follow);
    if (account.control.value !== '' && account.initial === '') follow();
  }
  return new Map(accounts.map((row) => [String(row.id), row.currency || '']));
}
