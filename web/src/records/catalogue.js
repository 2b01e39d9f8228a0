// The record types of the server's catalogue (core/catalogue.js), in menu order, with the
// locale keys of their names; `dated` types list newest first unless the user sorts
// otherwise, `history` types have a balance history, `changes` types a history of changes,
// `lookups` types are offered as the choices of a reference field, and `references` names the
// type each reference column refers to; `ownCurrency` types' rows carry a currency of their own
// ("id_currency"), the others' money is in the currency of their current account. The server
// stays the authority on access; this only names and routes.
import {catalogue} from '../core/catalogue.js';

let readFrom = null;
let types = [];

// [{path, labelKey, history, dated, lookups, changes, ownCurrency, references, longest}], the
// same objects for as
// long as the catalogue stays the same; `longest` gives the bytes (UTF-8) each text column
// takes.
export function recordTypes() {
  const answer = catalogue();
  if (answer !== readFrom) {
    types = answer.records.map((type) => ({
      path: type.path,
      labelKey: type.label_key,
      history: type.history,
      dated: type.dated,
      lookups: type.lookups,
      changes: type.changes,
      ownCurrency: Boolean(type.own_currency),
      references: type.references || {},
      longest: type.longest || {},
    }));
    readFrom = answer;
  }
  return types;
}

export function recordType(path) {
  return recordTypes().find((type) => type.path === path) || null;
}

// Splits a workspace route into its record type, id and history and register flags:
// "accounts/current/5/history" → {type, id: 5, history: true, register: false}. Null for
// other routes.
export function parseRecordRoute(route) {
  for (const type of recordTypes()) {
    if (route === type.path) return {type, id: 0, history: false, register: false};
    if (!route.startsWith(`${type.path}/`)) continue;
    const rest = route.slice(type.path.length + 1).split('/');
    const id = Number(rest[0]);
    if (!Number.isInteger(id) || id < 1) return null;
    if (rest.length === 1) return {type, id, history: false, register: false};
    if (rest.length === 2 && rest[1] === 'history' && type.history) return {type, id, history: true, register: false};
    if (rest.length === 2 && rest[1] === 'register' && type.history) return {type, id, history: false, register: true};
    return null;
  }
  return null;
}
