// What a refused change says when the database's rules blocked it ("constraint"): what
// blocks it, in words, and where to look, instead of a general conflict.
import {h} from '../core/dom.js';
import {errorText, hasText, t} from '../core/i18n.js';

// Record types other records refer to: what a refused delete of one says, and the list
// where the records that still use it are (`query` narrows it to the deleted record).
const stillUsed = {
  'accounts/current': {key: 'current_accounts', href: '/expenses', query: 'id_account'},
  'expense-categories': {key: 'categories', href: '/expenses', query: 'id_category'},
  currencies: {key: 'currencies', href: '/accounts/current'},
  banks: {key: 'banks', href: '/accounts/current'},
  countries: {key: 'countries', href: '/banks'},
  users: {key: 'users', href: '/accounts/current'},
};

// The column a refused create or change is about, and its text: a value that must be unique
// or lie in a range.
export const constraintFields = {
  users: {field: 'username', key: 'constraint_write.users'},
  currencies: {field: 'iso', key: 'constraint_write.currencies'},
  'recurring-expenses': {field: 'interval_count', key: 'constraint_write.recurring_expenses'},
  'recurring-income': {field: 'interval_count', key: 'constraint_write.recurring_expenses'},
};

// The message of a failed delete of record `id` of `type`: text and, where it helps, a link.
export function deleteRefusal(error, type, id) {
  const used = stillUsed[type.path];
  if (!error || error.code !== 'constraint' || !used || !hasText(`constraint_delete.${used.key}`))
    return errorText(error);
  const href = used.query ? `${used.href}?${used.query}=${encodeURIComponent(id)}` : used.href;
  return [t(`constraint_delete.${used.key}`), ' ', h('a', {href}, t(`constraint_link.${used.key}`))];
}

// The text of a failed create or change of `type`.
export function writeRefusal(error, type) {
  const known = constraintFields[type.path];
  if (error && error.code === 'constraint' && known && hasText(known.key)) return t(known.key);
  return errorText(error);
}
