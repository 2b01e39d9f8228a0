// The create and edit form of a record, built from the field metadata: number inputs for
// REAL columns, date inputs for dates, searchable selects for references, a status select,
// a password field for users, required marks from NOT NULL. Errors of the server are shown
// at the field they concern.
import {api} from '../core/api.js';
import {h, uniqueId} from '../core/dom.js';
import {byteLength, todayInputValue} from '../core/format.js';
import {shortestPassword} from '../core/limits.js';
import {errorText, t} from '../core/i18n.js';
import {choices, defaultInputValue, fieldKind, fieldLabelKey, formFields, inputValue, isRequired, readInput} from './fields.js';
import {recordType} from './catalogue.js';
import {lookup} from './lookups.js';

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
};

const searchThreshold = 8;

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
    const hint = type ? h('p', {class: 'field-hint'}, t('no_choices'), ' ', h('a', {href: `/${type.path}#new`}, t(`new.${type.labelKey}`))) : null;
    return {control: select, extra: null, after: hint};
  }
  if (entries.length <= searchThreshold) return {control: select, extra: null, after: null};
  const search = h('input', {type: 'search', class: 'reference-search', id: `${id}-search`,
    placeholder: t('search'), 'aria-label': `${t('search')}: ${label}`, autocomplete: 'off'});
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

function plainControl(field, id, required) {
  const kind = fieldKind(field);
  switch (kind) {
    case 'date':
      return h('input', {id, type: 'date', required, min: '0001-01-01', max: '9999-12-31'});
    case 'money':
    case 'real':
      return h('input', {id, type: 'number', step: 'any', inputmode: 'decimal', required});
    case 'integer':
      return h('input', {id, type: 'number', step: '1', inputmode: 'numeric', required});
    case 'password':
      return h('input', {id, type: 'password', autocomplete: 'new-password', required});
    case 'longtext':
      return h('textarea', {id, rows: '3', maxlength: '4096', required});
    default:
      return h('input', {id, type: 'text', maxlength: field.name === 'username' ? '120' : '4096', required,
        autocomplete: field.name === 'username' ? 'off' : null});
  }
}

// Builds the form. options: type (record type), fields, role, me, record (null to create),
// onSaved(record), onCancel().
export async function recordForm(options) {
  const {type, fields, role, me, record, onSaved, onCancel} = options;
  const creating = !record;
  const formId = uniqueId('record-form');
  const formError = h('div', {class: 'form-error', role: 'alert', hidden: true});
  const inputs = [];
  const shown = formFields(fields, role);
  // The lookups load side by side; the loop below then finds them ready.
  await Promise.all(shown.filter((field) => field.resource).map((field) => lookup(field.resource, role)));

  for (const field of shown) {
    const id = `${formId}-${field.name}`;
    const required = isRequired(field, creating);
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
      control = plainControl(field, id, required);
    }
    control.name = field.name;
    const errorId = `${id}-error`;
    const hintId = `${id}-hint`;
    let hint = null;
    if (kind === 'password') hint = h('p', {class: 'field-hint', id: hintId}, creating ? t('password_rule') : t('password_keep'));
    const error = h('p', {class: 'field-error', id: errorId, hidden: true});
    control.setAttribute('aria-describedby', [hint ? hintId : null, errorId].filter(Boolean).join(' '));
    const label = h('label', {for: id},
        t(fieldLabelKey(field, type)), required ? h('span', {class: 'required-mark', 'aria-hidden': 'true'}, ' *') : null);
    const wrapper = h('div', {class: `field field-${kind}`, dataset: {field: field.name}}, label, extra, control, after, hint, error);
    const initial = record ? inputValue(field, record[field.name]) : '';
    control.value = record ? initial : defaultInputValue(field);
    inputs.push({field, control, error, wrapper, initial, required});
  }

  if (creating) applyDefaults(inputs, me);
  await linkAccountCurrency(inputs);

  const submit = h('button', {type: 'submit', class: 'button button-primary'}, creating ? t('create') : t('save'));
  const cancel = onCancel ? h('button', {type: 'button', class: 'button'}, t('cancel')) : null;
  if (cancel) cancel.addEventListener('click', () => onCancel());
  const form = h('form', {class: 'record-form', id: formId, novalidate: true},
      formError,
      h('p', {class: 'form-note'}, h('span', {'aria-hidden': 'true'}, '* '), t('required_note')),
      h('div', {class: 'field-grid'}, inputs.map((input) => input.wrapper)),
      h('div', {class: 'actions'}, submit, cancel));

  function clearErrors() {
    formError.hidden = true;
    formError.replaceChildren();
    for (const input of inputs) {
      input.error.hidden = true;
      input.error.textContent = '';
      input.control.removeAttribute('aria-invalid');
    }
  }

  function fieldError(input, text) {
    input.error.textContent = text;
    input.error.hidden = false;
    input.control.setAttribute('aria-invalid', 'true');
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
        fieldError(input, t('field_required'));
        firstInvalid = firstInvalid || input;
        continue;
      }
      if (input.field.name === 'password' && byteLength(text) < shortestPassword) {
        fieldError(input, t('errors.password_length'));
        firstInvalid = firstInvalid || input;
        continue;
      }
      const read = readInput(input.field, text);
      if (read.error) {
        fieldError(input, read.error === 'invalid_date' ? t('invalid_date') : t('invalid_number'));
        firstInvalid = firstInvalid || input;
        continue;
      }
      if (creating && read.value === null) continue;
      body[input.field.name] = read.value;
    }
    return {body, firstInvalid};
  }

  function showServerError(error) {
    const names = fieldForCode[error.code] || [];
    const input = inputs.find((candidate) => names.includes(candidate.field.name));
    if (input) {
      fieldError(input, errorText(error));
      input.control.focus();
    } else {
      formError.textContent = errorText(error);
      formError.hidden = false;
      formError.setAttribute('tabindex', '-1');
      formError.focus();
    }
  }

  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    clearErrors();
    const {body, firstInvalid} = collect();
    if (firstInvalid) {
      firstInvalid.control.focus();
      return;
    }
    if (Object.keys(body).length === 0) {
      formError.textContent = creating ? t('field_required') : t('nothing_changed');
      formError.hidden = false;
      return;
    }
    submit.disabled = true;
    form.setAttribute('aria-busy', 'true');
    try {
      const saved = await api(creating ? `/api/v1/${type.path}` : `/api/v1/${type.path}/${record.id}`,
          {method: creating ? 'POST' : 'PATCH', body});
      for (const input of inputs) input.initial = inputValue(input.field, saved[input.field.name]);
      await onSaved(saved);
    } catch (error) {
      showServerError(error);
    } finally {
      submit.disabled = false;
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

function applyDefaults(inputs, me) {
  for (const input of inputs) {
    const {field, control} = input;
    const kind = fieldKind(field);
    if (kind === 'date' && input.required) control.value = todayInputValue();
    if (field.name === 'id_currency' && me && me.default_currency) control.value = String(me.default_currency);
    if (field.name === 'id_user' && me) control.value = String(me.id);
    if (kind === 'reference' && input.required && control.value === '' && control.options.length === 2) {
      control.value = control.options[1].value;
    }
  }
}

// An expense carries its own currency, which must be its account's: choosing an account
// picks that account's currency.
async function linkAccountCurrency(inputs) {
  const account = inputs.find((input) => input.field.name === 'id_account' && input.field.resource === 'accounts/current');
  const currency = inputs.find((input) => input.field.name === 'id_currency');
  if (!account || !currency) return;
  let accounts = [];
  try {
    accounts = (await api('/api/v1/accounts/current?page_size=100')).items;
  } catch {
    return;
  }
  const currencyOf = new Map(accounts.map((row) => [String(row.id), row.id_currency]));
  const follow = () => {
    const id = currencyOf.get(account.control.value);
    if (id !== undefined && id !== null) currency.control.value = String(id);
  };
  account.control.addEventListener('change', follow);
  if (account.control.value !== '' && account.initial === '') follow();
}
