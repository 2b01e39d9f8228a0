// The row every reader produces, and the few rules about it that all formats share.
//
// A row is what the import page shows in its preview and sends to the server's preview, as
// an expense for money going out and as income for money coming in. Its members:
//   date         UTC seconds of the booking day (midnight), or null when unreadable
//   amount       the amount as a positive number, exact to the cent, or null
//   incoming     true for money coming in: imported as income, never as an expense
//   name         payee or counterparty (falls back to the description), or null
//   description  memo or remittance text, or null
//   source_id    the bank's own transaction identifier, or null
//   currency     the currency code the file states for the row, or null
//   category     the category the file names for the row (QIF "L", a CSV column), or null;
//                the page maps it to one of the ledger's, it never reaches the server
//   error        null, or the locale key of the reason the reader could not read the row
//   errorValues  the values for the placeholders of that text, or null
//   line         where the row starts in the file (CSV record number, QIF line), or null

// Reasons a reader gives, as locale keys: for rows, for the file as a whole, and notes.
export const readerKeys = {
  incoming: 'import_reader.incoming',
  date: 'import_reader.date',
  dateFormat: 'import_reader.date_format',
  amount: 'import_reader.amount',
  amountFormat: 'import_reader.amount_format',
  amountCents: 'import_reader.amount_cents',
  amountLimit: 'import_reader.amount_limit',
  amountZero: 'import_reader.amount_zero',
  amountBoth: 'import_reader.amount_both',
  direction: 'import_reader.direction',
  name: 'import_reader.name',
  pending: 'import_reader.pending',
  unknownFormat: 'import_reader.unknown_format',
  noStatement: 'import_reader.no_statement',
  camtKind: 'import_reader.camt_kind',
  noTable: 'import_reader.no_table',
  splitsIgnored: 'import_reader.splits_ignored',
  sectionSkipped: 'import_reader.section_skipped',
  linesSkipped: 'import_reader.lines_skipped',
};

// A file a reader cannot read at all. `key` is a locale key, `values` fill its placeholders.
export class ReaderError extends Error {
  constructor(key, values = null) {
    super(key);
    this.name = 'ReaderError';
    this.key = key;
    this.values = values;
  }
}

// A detected format ({value, ambiguous, suggestion}) or, when `option` is one of `allowed`,
// the user's choice in its place.
export function choice(option, allowed, detected) {
  return allowed.includes(option) ? {value: option, ambiguous: false, suggestion: option} : detected;
}

// Spaces, tabs and line breaks folded to single spaces; empty text becomes null. Bank
// files pad their fields and break remittance text into fixed-width lines.
export function cleanText(value) {
  if (value === null || value === undefined) return null;
  const text = String(value).replace(/\s+/g, ' ').trim();
  return text === '' ? null : text;
}

// Builds a row from what a reader found. `cents` is a signed integer: below zero is money
// going out. `failure` is {key, values} when the reader could not read the row.
export function makeRow({
  date = null,
  cents = null,
  name = null,
  description = null,
  sourceId = null,
  currency = null,
  category = null,
  line = null,
  failure = null,
}) {
  let title = cleanText(name);
  let memo = cleanText(description);
  if (title === null && memo !== null) {
    // A row without a payee is named by its memo so that it can still be imported.
    title = memo;
    memo = null;
  }
  let error = failure;
  if (!error && cents === 0) error = {key: readerKeys.amountZero};
  if (!error && title === null) error = {key: readerKeys.name};
  return {
    date,
    amount: cents === null ? null : Math.abs(cents) / 100,
    incoming: cents !== null && cents > 0,
    name: title,
    description: memo,
    source_id: cleanText(sourceId),
    currency: cleanText(currency),
    category: cleanText(category),
    error: error ? error.key : null,
    errorValues: error && error.values ? error.values : null,
    line,
  };
}

// The members the server's preview takes, for an expense and for income alike.
export function importRow(row) {
  return {
    name: row.name,
    description: row.description,
    date: row.date,
    amount: row.amount,
    source_id: row.source_id,
    currency: row.currency,
    error: row.error,
  };
}
