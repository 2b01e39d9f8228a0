// The filters above a record list: a search of names and descriptions, the date range, the
// account, the category, the currency, the status and an amount range, each offered only where the type's
// columns take it. What a person types is read in the interface's language (days in its
// order, amounts with its separators) and checked as it is typed; the list keeps the values
// in its address as the server reads them ("from=2026-12-01", "amount_from=12.5").
import {h, replace, uniqueId} from '../core/dom.js';
import {field, isInvalid} from '../core/field.js';
import {byteLength, isoDayFromText, localDayText} from '../core/format.js';
import {parseAmount} from '../core/amount.js';
import {t} from '../core/i18n.js';
import {limits} from '../core/catalogue.js';
import {pageLocale} from '../core/page.js';
import {lookup} from './lookups.js';

// The list's state members the filters own.
export const filterKeys = [
  'q',
  'from',
  'to',
  'id_account',
  'id_category',
  'id_currency',
  'status',
  'amount_from',
  'amount_to',
];

// Most decimals an amount bound may have: a filter covers every currency of the list, and no
// currency has more than four.
const amountDigits = 4;

// An amount of the address ("1234.5") as the interface writes it in a field ("1.234,5").
function amountText(value, locale) {
  if (value === undefined || value === null || value === '') return '';
  const number = Number(value);
  if (!Number.isFinite(number)) return '';
  return new Intl.NumberFormat(locale, {maximumFractionDigits: amountDigits}).format(number);
}

// Whether a type's columns hold money: an amount, and a currency of its own or its account's.
export function holdsMoney(fields) {
  const names = new Set(fields.map((field) => field.name));
  return names.has('amount') && (names.has('id_currency') || names.has('id_account'));
}

function textInput(name, label, value, attributes = {}) {
  const input = h('input', {
    type: 'text',
    id: uniqueId(`filter-${name}`),
    name,
    autocomplete: 'off',
    value,
    ...attributes,
  });
  // What is typed can be wrong, so a text field has its error line.
  return field({label, control: input});
}

async function referenceSelect(name, label, resource, role, value) {
  const select = h('select', {id: uniqueId(`filter-${name}`), name}, h('option', {value: ''}, t('all')));
  for (const entry of await lookup(resource, role))
    select.appendChild(h('option', {value: String(entry.id)}, entry.label));
  select.value = value || '';
  return field({label, control: select, error: false});
}

// Fills `form` with the filters that `fields` take, showing `state`. `apply(values)` gets the
// members of filterKeys as the address keeps them ('' for none) once they are all readable;
// `reset()` is called by the reset button. Resolves to {clear()}, which empties the
// controls, or to null when the type takes no filter (the form is hidden).
export async function renderFilters(form, {fields, state, role, apply, reset}) {
  const locale = pageLocale();
  const names = new Set(fields.map((entry) => entry.name));
  const controls = [];
  if (names.has('name') || names.has('description'))
    controls.push(
      field({
        label: t('search'),
        control: h('input', {
          type: 'search',
          id: uniqueId('filter-q'),
          name: 'q',
          autocomplete: 'off',
          value: state.q || '',
        }),
      }),
    );
  if (names.has('date')) {
    const placeholder = t('date_placeholder');
    controls.push(textInput('from', t('filter_from'), localDayText(state.from, locale), {placeholder}));
    controls.push(textInput('to', t('filter_to'), localDayText(state.to, locale), {placeholder}));
  }
  const accountField = fields.find((entry) => entry.name === 'id_account');
  if (accountField)
    controls.push(
      await referenceSelect('id_account', t('fields.id_account'), accountField.resource, role, state.id_account),
    );
  const categoryField = fields.find((entry) => entry.name === 'id_category');
  if (categoryField)
    controls.push(
      await referenceSelect('id_category', t('fields.id_category'), categoryField.resource, role, state.id_category),
    );
  const currencyField = fields.find((entry) => entry.name === 'id_currency');
  if (currencyField)
    controls.push(
      await referenceSelect('id_currency', t('fields.id_currency'), currencyField.resource, role, state.id_currency),
    );
  if (names.has('status')) {
    const select = h('select', {id: uniqueId('filter-status'), name: 'status'}, h('option', {value: ''}, t('all')));
    for (let status = 0; status <= 3; status += 1)
      select.appendChild(h('option', {value: String(status)}, t(`status.${status}`)));
    select.value = state.status || '';
    controls.push(field({label: t('fields.status'), control: select, error: false}));
  }
  if (holdsMoney(fields)) {
    const attributes = {inputmode: 'decimal'};
    controls.push(textInput('amount_from', t('filter_amount_from'), amountText(state.amount_from, locale), attributes));
    controls.push(textInput('amount_to', t('filter_amount_to'), amountText(state.amount_to, locale), attributes));
  }
  if (!controls.length) {
    form.hidden = true;
    return null;
  }
  const resetButton = h('button', {type: 'button', class: 'button'}, t('reset'));
  replace(
    form,
    controls.map((control) => control.wrapper),
    h('div', {class: 'actions'}, h('button', {type: 'submit', class: 'button'}, t('apply')), resetButton),
  );
  const {q: search, from: fromInput, to: toInput, amount_from: amountFrom, amount_to: amountTo} = form.elements;

  // A text that cannot be used is flagged under its field as soon as it is typed, and not
  // applied.
  const problems = new Map(controls.filter((control) => control.error).map((control) => [control.control, control]));
  const flag = (input, text) => {
    if (input) problems.get(input).setError(text);
  };
  // The day typed into a filter as an ISO day; undefined for a text that is no day.
  const typedDay = (input) => {
    if (!input || input.value.trim() === '') return '';
    const day = isoDayFromText(input.value, locale);
    return day === null ? undefined : day;
  };
  // The amount typed into a filter as a number; undefined for one that cannot be read.
  const typedAmount = (input) => {
    if (!input) return '';
    const read = parseAmount(input.value, {locale, digits: amountDigits});
    if (read.error) return undefined;
    return read.value === null ? '' : read.value;
  };
  // Checks every field; returns the first one in error, or null.
  const firstWrong = () => {
    if (search)
      flag(
        search,
        byteLength(search.value.trim()) > limits().longest_search
          ? t('search_too_long', {limit: limits().longest_search})
          : '',
      );
    const [from, to] = [typedDay(fromInput), typedDay(toInput)];
    flag(fromInput, from === undefined ? t('invalid_date') : '');
    flag(toInput, to === undefined ? t('invalid_date') : from && to && from > to ? t('filter_range') : '');
    const [low, high] = [typedAmount(amountFrom), typedAmount(amountTo)];
    flag(amountFrom, low === undefined ? t('filter_amount_invalid') : '');
    flag(
      amountTo,
      high === undefined
        ? t('filter_amount_invalid')
        : low !== '' && high !== '' && low > high
          ? t('filter_amount_range')
          : '',
    );
    return [...problems.keys()].find(isInvalid) || null;
  };
  for (const input of problems.keys()) input.addEventListener('change', firstWrong);
  // Clearing the search box (its × or Escape) shows everything again at once.
  if (search)
    search.addEventListener('search', () => {
      if (search.value === '' && state.q) form.requestSubmit();
    });
  form.addEventListener('submit', (event) => {
    event.preventDefault();
    const wrong = firstWrong();
    if (wrong) {
      wrong.focus();
      return;
    }
    const data = new FormData(form);
    const text = (value) => (value === undefined || value === '' ? '' : String(value));
    apply({
      q: search ? search.value.trim() : '',
      from: typedDay(fromInput) || '',
      to: typedDay(toInput) || '',
      id_account: data.get('id_account') || '',
      id_category: data.get('id_category') || '',
      id_currency: data.get('id_currency') || '',
      status: data.get('status') || '',
      amount_from: text(typedAmount(amountFrom)),
      amount_to: text(typedAmount(amountTo)),
    });
  });
  resetButton.addEventListener('click', reset);
  return {
    clear() {
      for (const element of form.elements) if (element.name) element.value = '';
      for (const input of problems.keys()) flag(input, '');
    },
  };
}
