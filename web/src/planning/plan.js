// Planning a recurring expense or income ahead: one planned entry per coming occurrence, made
// with ordinary record requests. An occurrence that is already planned (same name, account, day
// and amount) is left alone, so running the same plan twice, or again after a failure
// midway, never plans a day twice.
import {api} from '../core/api.js';
import {dateInputValue, secondsFromDateInput} from '../core/format.js';
import {readAll} from '../core/read-all.js';
import {recordType} from '../records/catalogue.js';
import {occurrences} from './occurrences.js';

// Every row of a record type's listing ("planned-expenses") with `query`.
export function listAll(path, query = {}, readonly = null) {
  return readAll(`/api/v1/${path}`, query, {readonly});
}

// What the recurring entries of each type plan: the planned type they create and the texts
// that name them. Whether such a planned entry carries a currency of its own (income takes its
// account's) is the catalogue's to say.
export const planKinds = {
  'recurring-expenses': {
    planned: 'planned-expenses',
    hint: 'planning.plan_hint',
    created: 'planning.created',
    see: 'planning.see_planned',
  },
  'recurring-income': {
    planned: 'planned-income',
    hint: 'planning.plan_hint_income',
    created: 'planning.created_income',
    see: 'planning.see_planned_income',
  },
};
const defaultKind = planKinds['recurring-expenses'];

// The key that makes two planned entries the same occurrence.
function occurrenceKey(name, account, day, amount) {
  return JSON.stringify([
    String(name),
    Number(account),
    day,
    amount === null || amount === undefined ? null : Number(amount),
  ]);
}

// What a plan for `recurring` (a recurring expense row) would create: the days from `from`
// on, the next `count` of them or all up to `until`. Returns {days, more} as occurrences().
export function plannedDays(recurring, {from, count, until}) {
  return occurrences({
    anchor: dateInputValue(recurring.date),
    count: recurring.interval_count,
    unit: recurring.interval_unit,
    from,
    until: until || null,
    limit: until ? undefined : count,
  });
}

// Plans the days of `days` (ISO days) for `recurring`, of the plan kind `kind`. `accountCurrency`
// is the id of the account's currency (a planned entry that carries its own gets it). Stops at the first
// refusal. Resolves to {created: [rows], skipped: [days], failed: {day, error} or null,
// notTried: [days]}.
export async function planDays(recurring, days, accountCurrency, kind = defaultKind) {
  const result = {created: [], skipped: [], failed: null, notTried: []};
  if (!days.length) return result;
  const known = new Set();
  const existing = await listAll(kind.planned, {
    id_account: String(recurring.id_account),
    from: String(secondsFromDateInput(days[0])),
    to: String(secondsFromDateInput(days[days.length - 1]) + 86399),
  });
  for (const row of existing) known.add(occurrenceKey(row.name, row.id_account, dateInputValue(row.date), row.amount));
  for (let index = 0; index < days.length; index += 1) {
    const day = days[index];
    if (known.has(occurrenceKey(recurring.name, recurring.id_account, day, recurring.amount))) {
      result.skipped.push(day);
      continue;
    }
    const body = {
      id_account: recurring.id_account,
      name: recurring.name,
      amount: recurring.amount ?? null,
      date: secondsFromDateInput(day),
      status: 0,
    };
    if (recordType(kind.planned)?.ownCurrency) body.id_currency = accountCurrency;
    if (recurring.id_category) body.id_category = recurring.id_category;
    if (recurring.description) body.description = recurring.description;
    try {
      result.created.push(await api(`/api/v1/${kind.planned}`, {method: 'POST', body}));
    } catch (error) {
      result.failed = {day, error};
      result.notTried = days.slice(index + 1);
      break;
    }
  }
  return result;
}

// The currency id of each current account, read once per plan.
export async function accountCurrencies() {
  const rows = await listAll('accounts/current');
  return new Map(rows.map((row) => [Number(row.id), row.id_currency]));
}

// Plans one recurring entry of the plan kind `kind`. Resolves to planDays' result plus `more`
// (the limit cut the days short) and `days` (all days asked for).
export async function planRecurring(recurring, options, currencies, kind = defaultKind) {
  const {days, more} = plannedDays(recurring, options);
  const currencyMap = currencies || (await accountCurrencies());
  const currency = currencyMap.get(Number(recurring.id_account));
  const result =
    currency === undefined
      ? {created: [], skipped: [], failed: {day: days[0] || '', error: {code: 'not_found'}}, notTried: days.slice(1)}
      : await planDays(recurring, days, currency, kind);
  return {...result, days, more};
}
