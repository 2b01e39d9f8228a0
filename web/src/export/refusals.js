// What each refusal of the export endpoints means on the export page: the server's error
// code (core/error.h) and the locale key of the page's own sentence for it. Codes not listed
// here read as the general error texts.
export const refusalKeys = {
  invalid_input: 'export.refusal_invalid_input',
  export_format: 'export.refusal_format',
  export_transaction_dataset: 'export.refusal_transaction_dataset',
  export_fixed_columns: 'export.refusal_fixed_columns',
  export_no_transactions: 'export.refusal_no_transactions',
  export_single_scope: 'export.refusal_single_scope',
  export_incomplete_transactions: 'export.refusal_incomplete_transactions',
  currency_missing: 'export.refusal_currency_missing',
  narrow_filters: 'export.refusal_narrow_filters',
  spreadsheet_number: 'export.refusal_spreadsheet_number',
  spreadsheet_text: 'export.refusal_spreadsheet_text',
  not_found: 'export.refusal_not_found',
  forbidden: 'export.refusal_forbidden',
};
