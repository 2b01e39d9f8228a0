// The locale keys the import page builds from values (a format, an encoding, a mapping
// field, a server code), gathered here so that the locale check can list them all.

// What the page calls each file format the readers tell apart.
export const formatKeys = {
  csv: 'import.format_csv',
  ofx: 'import.format_ofx',
  qfx: 'import.format_qfx',
  qif: 'import.format_qif',
  camt053: 'import.format_camt053',
};

export const encodingKeys = {
  'utf-8': 'import.encoding_utf8',
  'windows-1252': 'import.encoding_windows1252',
  'utf-16le': 'import.encoding_utf16le',
  'utf-16be': 'import.encoding_utf16be',
};

export const delimiterKeys = {
  ';': 'import.delimiter_semicolon',
  ',': 'import.delimiter_comma',
  '\t': 'import.delimiter_tab',
};

export const numberFormatKeys = {
  comma: 'import.number_comma',
  point: 'import.number_point',
};

export const dateFormatKeys = {
  ymd: 'import.date_ymd',
  dmy: 'import.date_dmy',
  mdy: 'import.date_mdy',
};

// The label of each field a CSV column can be mapped to.
export const fieldKeys = {
  date: 'import.field_date',
  amount: 'import.field_amount',
  debit: 'import.field_debit',
  credit: 'import.field_credit',
  direction: 'import.field_direction',
  name: 'import.field_name',
  description: 'import.field_description',
  source_id: 'import.field_source_id',
  currency: 'import.field_currency',
  category: 'import.field_category',
};

// Why the server refused a preview or a commit, in words; a code without its own sentence
// here reads as the general text of errors.<code>. "too_large" is the page's own name for
// a body the server would not read.
export const refusalKeys = {
  expense_target: 'import.refusal_expense_target',
  invalid_input: 'import.refusal_invalid_input',
  invalid_reference: 'import.refusal_invalid_reference',
  posting_currency_mismatch: 'import.refusal_posting_currency_mismatch',
  opening_balance_required: 'import.refusal_opening_balance_required',
  import_limit: 'import.refusal_import_limit',
  preview_needed: 'import.refusal_preview_needed',
  invalid_expense: 'import.refusal_invalid_expense',
  invalid_balance: 'import.refusal_invalid_balance',
  forbidden: 'import.refusal_forbidden',
  too_large: 'import.refusal_too_large',
};

// The reasons the server gives for a single row that cannot be imported.
export const rowErrorKeys = {
  invalid_expense: 'import.row_invalid_expense',
  currency_mismatch: 'import.row_currency_mismatch',
  invalid_input: 'import.row_invalid_input',
};

export function allImportKeys() {
  return [
    formatKeys,
    encodingKeys,
    delimiterKeys,
    numberFormatKeys,
    dateFormatKeys,
    fieldKeys,
    refusalKeys,
    rowErrorKeys,
  ].flatMap((keys) => Object.values(keys));
}
