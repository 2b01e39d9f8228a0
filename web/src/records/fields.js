// Turns the server's field metadata (one object per table column: name, type, notnull,
// resource) into what the screens need: which columns to list, which inputs to offer,
// and how to show and read each value.
import {formatAmount, parseAmount} from '../core/amount.js';
import {
  dateInputValue,
  formatDate,
  formatMoney,
  formatNumber,
  isoDayFromText,
  localDayText,
  secondsFromDateInput,
} from '../core/format.js';
import {isAdministrator} from '../core/roles.js';
import {intervalText, intervalUnits} from './interval.js';

// Columns never shown or edited: the key, the derived admin flag, the password hash.
const hiddenColumns = new Set(['id', 'is_admin', 'password']);

// Columns a list leaves to the record's page: long texts, and account numbers (an IBAN has no
// room in a row of a list, and cut short it tells nothing).
const recordOnlyColumns = new Set(['description', 'number']);

export function isDateField(field) {
  return field.type === 'INTEGER' && (field.name === 'date' || field.name.endsWith('_date'));
}

// Text columns whose values the schema restricts to a fixed set; the locale names each
// value under "<column>.<value>".
export const choices = {
  interval_unit: intervalUnits,
  direction: ['out', 'in'],
};

// REAL columns that are not amounts of money.
const plainNumbers = new Set(['interest_rate']);

// What kind of control and display a column gets.
export function fieldKind(field) {
  if (field.combined) return field.name;
  if (field.name === 'password') return 'password';
  if (field.resource) return 'reference';
  if (field.name === 'status') return 'status';
  if (choices[field.name]) return 'choice';
  if (isDateField(field)) return 'date';
  if (field.type === 'REAL') return plainNumbers.has(field.name) ? 'real' : 'money';
  if (field.type === 'INTEGER') return 'integer';
  if (field.name === 'description' || field.name === 'notes') return 'longtext';
  return 'text';
}

// The locale key of a column's label. An account's amount is its balance.
export function fieldLabelKey(field, type) {
  if (field.name === 'amount' && type && type.path.startsWith('accounts/')) return 'fields.balance';
  // A transfer's own account is the current account the money leaves or reaches.
  if (field.name === 'id_account' && type && type.path === 'transfers') return 'fields.transfer_account';
  return `fields.${field.name}`;
}

// Columns a list, and the values of a record that cannot be changed, show as one: the
// interval of a recurring entry in words ("Every 2 weeks"), and the one other account of a
// transfer, whichever of the three kinds it is. `parts` are
// the table's columns the value is made of; a combined column is not sorted by.
export const combinedColumns = [
  {name: 'interval', parts: ['interval_count', 'interval_unit']},
  {name: 'counterpart', parts: ['id_to_current', 'id_to_savings', 'id_to_credit']},
];

// The columns of a list: the record's name first (it links to the record), then the others
// in the table's order. An ordinary user owns every row he sees, so the owner is left out;
// an amount already shows its currency, so the currency is not a column of its own beside it.
export function listColumns(fields, role) {
  const withAmount = fields.some((field) => field.name === 'amount' && fieldKind(field) === 'money');
  const shown = fields.filter(
    (field) =>
      !hiddenColumns.has(field.name) &&
      !recordOnlyColumns.has(field.name) &&
      !(field.name === 'id_user' && !isAdministrator(role)) &&
      !(field.name === 'id_currency' && withAmount),
  );
  const columns = withCombinedColumns(shown);
  const nameIndex = columns.findIndex((field) => field.name === 'name' || field.name === 'username');
  if (nameIndex > 0) columns.unshift(...columns.splice(nameIndex, 1));
  return columns;
}

// `fields` with the columns that show as one (combinedColumns) put together where the first
// of them stood; a set whose columns are not all there stays apart.
export function withCombinedColumns(fields) {
  const shown = [...fields];
  for (const combined of combinedColumns) {
    const parts = combined.parts.map((name) => shown.find((field) => field.name === name));
    if (parts.some((part) => !part)) continue;
    const at = shown.indexOf(parts[0]);
    const rest = shown.filter((field) => !parts.includes(field));
    rest.splice(at, 0, {name: combined.name, combined: true, parts});
    shown.splice(0, shown.length, ...rest);
  }
  return shown;
}

// The inputs of a form. A non-administrator never picks an owner: the server makes him the
// owner. The password of a user is offered but only required when creating.
export function formFields(fields, role) {
  return fields.filter((field) => {
    if (field.name === 'id' || field.name === 'is_admin') return false;
    if (field.name === 'id_user' && !isAdministrator(role)) return false;
    return true;
  });
}

// Record types whose amount is posted to an account: the posting needs it, although the
// column may be empty in older records.
const postedTypes = new Set(['income', 'expenses']);

export function isRequired(field, creating, type) {
  if (field.name === 'password') return creating;
  if (field.name === 'username') return true;
  if (field.name === 'amount' && type && postedTypes.has(type.path)) return true;
  return Number(field.notnull) === 1;
}

// Most decimals of a plain number such as an interest rate.
const plainDigits = 6;

// The name a message gives a record: its name or user name, else its number.
export function recordLabel(record) {
  if (record && record.name) return String(record.name);
  if (record && record.username) return String(record.username);
  return record ? `#${record.id}` : '';
}

// The currency code an amount of `row` is kept in.
export function rowCurrency(row) {
  return row.currency || row.account_currency || '';
}

// The text a table cell shows for a value. `labels` maps reference ids to labels; for the
// other account of a transfer it is a map from each of its columns to such a map.
export function displayValue(field, row, locale, t, labels) {
  if (field.name === 'interval' && field.combined) return intervalText(row.interval_count, row.interval_unit, locale);
  if (field.name === 'counterpart' && field.combined) {
    const part = field.parts.find((candidate) => row[candidate.name] !== null && row[candidate.name] !== undefined);
    return part ? displayValue(part, row, locale, t, labels && labels.get(part.name)) : '';
  }
  const value = row[field.name];
  if (value === null || value === undefined || value === '') {
    return field.name === 'amount' && field.type === 'REAL' ? '—' : '';
  }
  switch (fieldKind(field)) {
    case 'reference': {
      const label = labels && labels.get(Number(value));
      if (label !== undefined) return label;
      // The lookups name every account the reader sees; one they leave out (a transfer's far
      // end) is not his to know by name or by number.
      return field.resource.startsWith('accounts/') ? t('account_not_shared') : `#${value}`;
    }
    case 'status':
      return t(`status.${value}`);
    case 'choice':
      return t(`${field.name}.${value}`);
    case 'date':
      return formatDate(value, locale);
    case 'money':
      return formatMoney(value, rowCurrency(row), locale);
    case 'real':
    case 'integer':
      return formatNumber(value, locale);
    default:
      return String(value);
  }
}

// The value a new record's input starts with: the column's default when it is a plain
// number or a quoted text ("1", "'month'"), else empty.
export function defaultInputValue(field) {
  const text = field.dflt_value;
  if (text === null || text === undefined) return '';
  const value = String(text).trim();
  if (/^-?\d+(\.\d+)?$/.test(value)) return value;
  const quoted = /^'((?:[^']|'')*)'$/.exec(value);
  return quoted ? quoted[1].replace(/''/g, "'") : '';
}

// The value an input starts with for a stored value. `notation` ({locale, digits}) says how
// numbers and days are written: an amount with its currency's decimals in the interface's
// notation, a day in the interface's order ("01.03.2026").
export function inputValue(field, value, notation = {}) {
  if (value === null || value === undefined) return '';
  const kind = fieldKind(field);
  if (kind === 'date') return localDayText(dateInputValue(value), notation.locale);
  if (kind === 'password') return '';
  if (kind === 'money') return formatAmount(value, notation);
  if (kind === 'real') {
    const rounded = Number(Number(value).toFixed(plainDigits));
    return Number.isFinite(rounded)
      ? new Intl.NumberFormat(notation.locale, {maximumFractionDigits: plainDigits}).format(rounded)
      : String(value);
  }
  return String(value);
}

// Reads an input's text into the JSON value the server expects for the column; numbers as
// `notation` ({locale, digits, currency}) says they are written, an amount perhaps with the
// sign or code of `currency`.
// Returns {value} or {error: code}; an empty text is {value: null}. An amount that cannot be
// read gives "amount_" and the reason of parseAmount (with the `sign` of another currency).
export function readInput(field, text, notation = {}) {
  const trimmed = typeof text === 'string' ? text.trim() : text;
  if (trimmed === '' || trimmed === null || trimmed === undefined) return {value: null};
  switch (fieldKind(field)) {
    case 'date': {
      const day = isoDayFromText(trimmed, notation.locale);
      const seconds = day === null ? null : secondsFromDateInput(day);
      return seconds === null ? {error: 'invalid_date'} : {value: seconds};
    }
    case 'reference':
    case 'status':
    case 'integer': {
      const number = Number(trimmed);
      return Number.isSafeInteger(number) ? {value: number} : {error: 'invalid_number'};
    }
    case 'money':
    case 'real': {
      const digits = fieldKind(field) === 'money' ? notation.digits : plainDigits;
      const currency = fieldKind(field) === 'money' ? notation.currency : null;
      const read = parseAmount(trimmed, {locale: notation.locale, digits, currency});
      return read.error ? {...read, error: `amount_${read.error}`} : read;
    }
    default:
      return {value: text};
  }
}
