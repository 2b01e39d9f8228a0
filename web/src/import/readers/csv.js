// Bank CSV files, read with PapaParse. The reader finds the delimiter (semicolon, comma or
// tab), skips the lines some banks put above the table (account, period, balances), tells
// a header from data, guesses the column mapping, and decides the number format of the
// amount columns and the date order of the date column once for the whole file. Every
// guess is reported so that the page can show it and the user can change it; reading
// again with the user's choices in `options` gives the rows the user means.
import Papa from 'papaparse';
import {balanceColumns, checkedMapping, guessMapping} from './columns.js';
import {dateFormats, detectDateFormat, parseDate, readColumnDate} from './dates.js';
import {detectNumberFormat, numberFormats, readColumnAmount, splitAmount} from './numbers.js';
import {ReaderError, choice, makeRow, readerKeys} from './rows.js';

export const delimiters = [';', ',', '\t'];

const outgoing = /^(s|soll|d|dr|db|dbit|debit|belastung|lastschrift|out|-)$/i;
const incoming = /^(h|haben|c|cr|crdt|credit|gutschrift|in|\+)$/i;

function blank(row) {
  return row.every((cell) => cell.trim() === '');
}

function parse(text, delimiter, preview = 0) {
  return Papa.parse(text, {delimiter, preview, skipEmptyLines: false}).data;
}

// The most common number of cells among rows with more than one, and how many rows have it.
function modalWidth(rows) {
  const counts = new Map();
  for (const row of rows) if (row.length > 1 && !blank(row)) counts.set(row.length, (counts.get(row.length) || 0) + 1);
  let best = {width: 0, rows: 0};
  for (const [width, count] of counts)
    if (count > best.rows || (count === best.rows && width > best.width)) best = {width, rows: count};
  return best;
}

// The delimiter that splits the most lines into the same number of cells; a tie goes to
// more cells, so that "31.01.2024;Rent;-12,50" splits at the semicolons and not at the
// decimal comma.
function findDelimiter(text) {
  let best = null;
  for (const delimiter of delimiters) {
    const found = modalWidth(parse(text, delimiter, 100));
    if (
      found.width > 1 &&
      (!best || found.rows > best.rows || (found.rows === best.rows && found.width > best.width))
    ) {
      best = {delimiter, ...found};
    }
  }
  if (!best) throw new ReaderError(readerKeys.noTable);
  return best.delimiter;
}

function isDate(text) {
  return dateFormats.some((format) => parseDate(text.trim(), format) !== null);
}

function hasDate(row) {
  return row.some(isDate);
}

function hasAmount(row) {
  return row.some((cell) => /\d/.test(cell) && splitAmount(cell) !== null);
}

// Where the table starts: {header: index of the header row or null, first: index of the
// first data row}. The table is found by its first row as wide as the table with a date
// and an amount; the header is the nearest row above it that is all words (no date, no
// number). Rows between the two belong to the table even when their values are broken,
// so that the user sees them with their reason instead of losing them.
function findTable(rows, width, headerChoice) {
  const wide = (row) => Math.abs(row.length - width) <= 1 && !blank(row);
  let found = rows.findIndex((row) => wide(row) && hasDate(row) && hasAmount(row));
  if (found < 0) found = rows.findIndex((row) => row.length === width && !blank(row));
  let first = found;
  let header = null;
  for (let index = found - 1; index >= 0 && wide(rows[index]); index -= 1) {
    if (!hasDate(rows[index]) && !hasAmount(rows[index])) {
      header = index;
      break;
    }
    first = index;
  }
  if (headerChoice === false && header !== null) return {header: null, first: header};
  if (headerChoice === true && header === null) return {header: first, first: first + 1};
  return {header, first};
}

function columnIndexes(count) {
  return Array.from({length: count}, (unused, index) => index);
}

function cell(row, index) {
  return index === null ? '' : (row[index] ?? '').trim();
}

// The number format of the amount columns. Semicolons separate cells where the comma is
// the decimal sign, and points in dates go with decimal commas: that is what an ambiguous
// column suggests. A running balance is written like the amounts beside it and usually
// has cents, so it decides when the amounts cannot.
function numberFormatOf(data, mapping, labels, delimiter) {
  const texts = (indexes) =>
    data.flatMap(({row}) => indexes.filter((index) => index !== null).map((index) => cell(row, index)));
  const amounts = texts([mapping.amount, mapping.debit, mapping.credit]);
  const dottedDates = texts([mapping.date]).some((value) => /^\d{1,2}\.\d{1,2}\./.test(value));
  const hint = delimiter === ';' || dottedDates ? 'comma' : 'point';
  const found = detectNumberFormat(amounts, hint);
  const balances = labels ? balanceColumns(labels) : [];
  if (!found.ambiguous || balances.length === 0) return found;
  const second = detectNumberFormat(texts(balances), hint);
  return second.ambiguous ? found : second;
}

// The date order of the date column; when its values read both ways, the other date
// columns (the value day beside the booking day) may tell.
function dateFormatOf(data, mapping, count, hint) {
  const texts = (index) => data.map(({row}) => cell(row, index));
  const dates = mapping.date === null ? [] : texts(mapping.date);
  const found = detectDateFormat(dates, hint);
  if (!found.ambiguous) return found;
  const others = columnIndexes(count)
    .filter((index) => index !== mapping.date)
    .map(texts)
    .filter((column) => column.some((text) => text !== '') && column.every((text) => text === '' || isDate(text)));
  const second = detectDateFormat([...dates, ...others.flat()], hint);
  return second.ambiguous ? found : second;
}

// Signed cents of a row from its amount columns, with the currency an amount cell named,
// or {error}.
function rowAmount(row, mapping, format, invert) {
  if (mapping.amount !== null) {
    const read = readColumnAmount(cell(row, mapping.amount), format);
    if (read.error) return read;
    let cents = read.cents;
    if (mapping.direction !== null) {
      const direction = cell(row, mapping.direction);
      if (outgoing.test(direction)) cents = -Math.abs(cents);
      else if (incoming.test(direction)) cents = Math.abs(cents);
      else return {error: {key: readerKeys.direction, values: {value: direction}}};
    } else if (invert) {
      cents = -cents;
    }
    return {cents, currency: read.currency};
  }
  const debitText = cell(row, mapping.debit);
  const creditText = cell(row, mapping.credit);
  if ((mapping.debit === null && mapping.credit === null) || (debitText === '' && creditText === '')) {
    return {error: {key: readerKeys.amount, values: {value: ''}}};
  }
  const debit = debitText === '' ? {cents: 0} : readColumnAmount(debitText, format);
  const credit = creditText === '' ? {cents: 0} : readColumnAmount(creditText, format);
  if (debit.error) return debit;
  if (credit.error) return credit;
  if (debit.cents !== 0 && credit.cents !== 0)
    return {error: {key: readerKeys.amountBoth, values: {value: `${debitText} / ${creditText}`}}};
  // Debits are money going out whichever sign the bank writes them with.
  return {
    cents: debit.cents !== 0 ? -Math.abs(debit.cents) : Math.abs(credit.cents),
    currency: debit.currency || credit.currency || null,
  };
}

function readRow(row, line, mapping, numberFormat, dateFormat, invert) {
  const dateText = cell(row, mapping.date);
  const date = mapping.date === null ? null : readColumnDate(dateText, dateFormat);
  const amount = rowAmount(row, mapping, numberFormat, invert);
  let failure = amount.error || null;
  if (date === undefined) failure = {key: readerKeys.dateFormat, values: {value: dateText}};
  else if (date === null) failure = {key: readerKeys.date, values: {value: dateText}};
  const currencyCell = cell(row, mapping.currency).toUpperCase();
  return makeRow({
    date: date ?? null,
    cents: amount.error ? null : amount.cents,
    name: cell(row, mapping.name),
    description: cell(row, mapping.description),
    sourceId: cell(row, mapping.source_id),
    currency: currencyCell || (amount.error ? null : amount.currency),
    category: cell(row, mapping.category),
    line,
    failure,
  });
}

// Reads a bank CSV. `options` holds the user's choices, each replacing a guess:
// {delimiter, header (boolean), mapping ({field: column index}), numberFormat ('comma' |
// 'point'), dateFormat ('ymd' | 'dmy' | 'mdy'), invert (true when positive amounts are
// money going out, as on some card statements)}.
//
// Returns {format: 'csv', delimiter, header, columns, mapping, invert, numberFormat,
// dateFormat, rows, notes}: `header` is the file line of the header or null, `columns`
// [{index, label, sample}] the table's columns with the header text (or null) and a
// value from the first data row, `numberFormat` and `dateFormat` {value, ambiguous,
// suggestion}. Throws ReaderError when the text holds no table.
export function readCsv(text, options = {}) {
  const delimiter = delimiters.includes(options.delimiter) ? options.delimiter : findDelimiter(text);
  const rows = parse(text, delimiter);
  const {width} = modalWidth(rows);
  if (width < 2) throw new ReaderError(readerKeys.noTable);
  const table = findTable(rows, width, options.header);
  if (table.first < 0) throw new ReaderError(readerKeys.noTable);
  const data = [];
  let skipped = 0;
  rows.forEach((row, index) => {
    if (index < table.first || blank(row)) return;
    if (row.length >= width - 1) data.push({row, line: index + 1});
    else skipped += 1;
  });
  const labels = table.header === null ? null : rows[table.header].map((label) => label.trim());
  const count = Math.max(width, labels ? labels.length : 0);
  const mapping = options.mapping
    ? checkedMapping(options.mapping, count)
    : guessMapping(
        labels,
        data.map((item) => item.row),
        count,
      );
  const numberFormat = choice(options.numberFormat, numberFormats, numberFormatOf(data, mapping, labels, delimiter));
  const dateHint = (numberFormat.value || numberFormat.suggestion) === 'comma' ? 'dmy' : 'mdy';
  const dateFormat = choice(options.dateFormat, dateFormats, dateFormatOf(data, mapping, count, dateHint));
  const invert = options.invert === true;
  const columns = Array.from({length: count}, (unused, index) => ({
    index,
    label: labels && labels[index] ? labels[index] : null,
    sample: data.length ? cell(data[0].row, index) : '',
  }));
  return {
    format: 'csv',
    delimiter,
    header: table.header === null ? null : table.header + 1,
    columns,
    mapping,
    invert,
    numberFormat,
    dateFormat,
    rows: data.map(({row, line}) => readRow(row, line, mapping, numberFormat.value, dateFormat.value, invert)),
    notes: skipped ? [{key: readerKeys.linesSkipped, values: {count: skipped}}] : [],
  };
}
