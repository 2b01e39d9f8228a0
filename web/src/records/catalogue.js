// The record types the server knows, in menu order, with the locale keys of their names;
// `dated` types list newest first unless the user sorts otherwise.
// The server stays the authority on access; this only names and routes.
export const recordTypes = [
  {path: 'accounts/current', labelKey: 'current_accounts', history: true},
  {path: 'accounts/savings', labelKey: 'savings_accounts', history: true},
  {path: 'accounts/credit', labelKey: 'credit_accounts'},
  {path: 'income', labelKey: 'income', dated: true},
  {path: 'planned-income', labelKey: 'planned_income', dated: true},
  {path: 'expenses', labelKey: 'expenses', dated: true},
  {path: 'planned-expenses', labelKey: 'planned_expenses', dated: true},
  {path: 'recurring-expenses', labelKey: 'recurring_expenses', dated: true},
  {path: 'expense-categories', labelKey: 'categories'},
  {path: 'debts', labelKey: 'debts', dated: true},
  {path: 'taxes', labelKey: 'taxes', dated: true},
  {path: 'banks', labelKey: 'banks'},
  {path: 'countries', labelKey: 'countries'},
  {path: 'currencies', labelKey: 'currencies'},
  {path: 'users', labelKey: 'users'},
  {path: 'roles', labelKey: 'roles'},
];

// Record types whose labels the lookup endpoint offers.
export const lookupTypes = new Set([
  'accounts/current', 'accounts/savings', 'accounts/credit', 'banks', 'countries', 'currencies',
  'expense-categories', 'users', 'roles',
]);

export function recordType(path) {
  return recordTypes.find((type) => type.path === path) || null;
}

// Splits a workspace route into its record type, id and history flag:
// "accounts/current/5/history" → {type, id: 5, history: true}. Null for other routes.
export function parseRecordRoute(route) {
  for (const type of recordTypes) {
    if (route === type.path) return {type, id: 0, history: false};
    if (!route.startsWith(`${type.path}/`)) continue;
    const rest = route.slice(type.path.length + 1).split('/');
    const id = Number(rest[0]);
    if (!Number.isInteger(id) || id < 1) return null;
    if (rest.length === 1) return {type, id, history: false};
    if (rest.length === 2 && rest[1] === 'history' && type.history) return {type, id, history: true};
    return null;
  }
  return null;
}
