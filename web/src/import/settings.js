// How a file is read, shown and changeable: the text encoding of every file, and for a CSV
// table its separator, header row, column mapping, number format and date order (a QIF
// register has the last two as well). What the readers guessed is preselected; where the
// file cannot tell (an amount or a date that reads two ways), the panel asks and nothing is
// checked with the ledger until the user answered.
import {formatAmount} from '../core/amount.js';
import {h, uniqueId} from '../core/dom.js';
import {field} from '../core/field.js';
import {formatDate} from '../core/format.js';
import {t} from '../core/i18n.js';
import {dateFormats, delimiters, encodings, mappingFields, numberFormats, readerKeys} from './readers/index.js';
import {parseDate} from './readers/dates.js';
import {parseAmount} from './readers/numbers.js';
import {dateFormatKeys, delimiterKeys, encodingKeys, fieldKeys, numberFormatKeys} from './texts.js';

// What is still missing before the rows can be checked: a list of texts, empty when the
// reading is complete.
export function missingChoices(result) {
  const missing = [];
  if (result.numberFormat && result.numberFormat.value === null) missing.push(t('import.choose_number_format'));
  if (result.dateFormat && result.dateFormat.value === null) missing.push(t('import.choose_date_format'));
  if (result.format === 'csv') {
    const {mapping} = result;
    if (mapping.date === null) missing.push(t('import.mapping_date_missing'));
    if (mapping.amount === null && mapping.debit === null && mapping.credit === null)
      missing.push(t('import.mapping_amount_missing'));
    if (mapping.name === null && mapping.description === null) missing.push(t('import.mapping_name_missing'));
  }
  return missing;
}

// A choice of how the file is read; an undecided one is asked by its hint, not an error line.
function selectField(label, control, hint) {
  control.id = uniqueId('import-setting');
  return field({label, control, hint: hint || null, error: false}).wrapper;
}

function choiceSelect(values, keys, current, {ask = false} = {}) {
  const select = h('select', {});
  if (ask) select.appendChild(h('option', {value: ''}, t('choose')));
  for (const value of values) select.appendChild(h('option', {value}, t(keys[value])));
  select.value = current ?? '';
  if (ask) select.setAttribute('aria-invalid', 'true');
  return select;
}

// The question for an undecided number format, with a value of the file read both ways.
// A row whose reading failed with `key` alone: an undecided date hides an undecided amount
// in the same row, so the file is read once more with the other choice taken as suggested.
function exampleRow(result, key, reread, other) {
  const row = result.rows.find((candidate) => candidate.error === key);
  if (row || !reread || !result[other]) return row;
  const probe = reread({[other]: result[other].value || result[other].suggestion});
  return probe.rows.find((candidate) => candidate.error === key);
}

function numberQuestion(result, locale, reread) {
  const row = exampleRow(result, readerKeys.amountFormat, reread, 'dateFormat');
  if (!row || !row.errorValues) return t('import.ask_number_plain');
  const value = row.errorValues.value;
  const read = (format) => {
    const amount = parseAmount(value, format);
    return amount.error ? '?' : formatAmount(amount.cents / 100, {locale});
  };
  return t('import.ask_number', {value, comma: read('comma'), point: read('point')});
}

function dateQuestion(result, locale, reread) {
  const row = exampleRow(result, readerKeys.dateFormat, reread, 'numberFormat');
  if (!row || !row.errorValues) return t('import.ask_date_plain');
  const value = row.errorValues.value;
  const read = (format) => formatDate(parseDate(value, format), locale) || '?';
  return t('import.ask_date', {value, day_first: read('dmy'), month_first: read('mdy')});
}

function columnOptions(result, current) {
  const select = h('select', {}, h('option', {value: ''}, t('import.column_none')));
  for (const column of result.columns) {
    const name = column.label
      ? t('import.column_named', {number: column.index + 1, label: column.label})
      : t('import.column_unnamed', {number: column.index + 1});
    select.appendChild(h('option', {value: String(column.index)}, column.sample ? `${name} · ${column.sample}` : name));
  }
  select.value = current === null || current === undefined ? '' : String(current);
  return select;
}

// The panel for a reader's `result`. `chosen` holds the options the user (or a remembered
// preset) set; `onChange(change)` receives {option: value} for one changed setting, with
// `mapping` always a whole mapping; `reread(change)` reads the file with a changed choice,
// for the examples of a question. The panel is unfolded when it asks something or `open`.
export function settingsPanel(result, chosen, {locale, onChange, reread = null, open = false}) {
  const detected = (name) => (chosen[name] === undefined ? t('import.detected') : null);
  const controls = [];
  const questions = [];

  const encoding = choiceSelect(encodings, encodingKeys, result.encoding);
  encoding.addEventListener('change', () => onChange({encoding: encoding.value}));
  controls.push(selectField(t('import.encoding'), encoding, detected('encoding')));

  if (result.format === 'csv') {
    const delimiter = choiceSelect(delimiters, delimiterKeys, result.delimiter);
    delimiter.addEventListener('change', () => onChange({delimiter: delimiter.value}));
    controls.push(selectField(t('import.delimiter'), delimiter, detected('delimiter')));
  }

  if (result.numberFormat) {
    const ask = result.numberFormat.value === null;
    const select = choiceSelect(numberFormats, numberFormatKeys, result.numberFormat.value, {ask});
    select.addEventListener('change', () => {
      if (select.value) onChange({numberFormat: select.value});
    });
    controls.push(selectField(t('import.number_format'), select, ask ? null : detected('numberFormat')));
    if (ask) questions.push(numberQuestion(result, locale, reread));
  }
  if (result.dateFormat) {
    const ask = result.dateFormat.value === null;
    const select = choiceSelect(dateFormats, dateFormatKeys, result.dateFormat.value, {ask});
    select.addEventListener('change', () => {
      if (select.value) onChange({dateFormat: select.value});
    });
    controls.push(selectField(t('import.date_format'), select, ask ? null : detected('dateFormat')));
    if (ask) questions.push(dateQuestion(result, locale, reread));
  }

  const parts = [
    questions.length
      ? h(
          'div',
          {class: 'import-question', role: 'alert'},
          questions.map((text) => h('p', {}, text)),
        )
      : null,
    h('div', {class: 'field-grid'}, controls),
  ];

  if (result.format === 'csv') {
    const headerId = uniqueId('import-header');
    const header = h('input', {type: 'checkbox', id: headerId, checked: result.header !== null});
    header.addEventListener('change', () => onChange({header: header.checked}));
    parts.push(h('div', {class: 'check-field'}, header, h('label', {for: headerId}, t('import.header'))));

    const columns = mappingFields.map((field) => {
      const select = columnOptions(result, result.mapping[field]);
      select.dataset.field = field;
      select.addEventListener('change', () => {
        const mapping = {...result.mapping};
        // A column holds one field: taking it for this field frees it elsewhere.
        const value = select.value === '' ? null : Number(select.value);
        for (const other of mappingFields) if (value !== null && mapping[other] === value) mapping[other] = null;
        mapping[field] = value;
        onChange({mapping});
      });
      return selectField(t(fieldKeys[field]), select, null);
    });
    parts.push(
      h(
        'fieldset',
        {class: 'import-columns'},
        h('legend', {}, t('import.columns')),
        h('p', {class: 'field-hint'}, t('import.columns_hint')),
        h('div', {class: 'field-grid'}, columns),
      ),
    );

    if (result.mapping.amount !== null && result.mapping.direction === null) {
      const invertId = uniqueId('import-invert');
      const invert = h('input', {type: 'checkbox', id: invertId, checked: result.invert === true});
      invert.addEventListener('change', () => onChange({invert: invert.checked}));
      parts.push(h('div', {class: 'check-field'}, invert, h('label', {for: invertId}, t('import.invert'))));
    }
  }
  // Folded while nothing needs the user, with what was found written on the fold.
  const found = [t(encodingKeys[result.encoding])];
  if (result.format === 'csv') found.push(t(delimiterKeys[result.delimiter]));
  if (result.numberFormat && result.numberFormat.value) found.push(t(numberFormatKeys[result.numberFormat.value]));
  if (result.dateFormat && result.dateFormat.value) found.push(t(dateFormatKeys[result.dateFormat.value]));
  const attention = questions.length > 0 || missingChoices(result).length > 0;
  return h(
    'details',
    {class: 'import-settings', open: attention || open},
    h(
      'summary',
      {},
      h('span', {class: 'import-settings-title'}, t('import.settings')),
      ' ',
      h('span', {class: 'import-settings-found'}, found.join(' · ')),
    ),
    h('p', {class: 'field-hint'}, t('import.settings_hint')),
    parts,
  );
}
