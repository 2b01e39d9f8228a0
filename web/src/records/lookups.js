// Labels of referenced records ("Giro (EUR)" instead of 3), from /api/v1/lookups/, loaded
// once per page and type, every page of them. Reference data is named in the interface's
// language: currencies and countries from their codes, roles by the locale's texts. The
// currencies, which hardly ever change, are kept for the tab: the pages drawn in place after
// the first one use them as they are, until a change made here (forgetLookup) or a reload.
import {compareCurrencies, currencyLabel} from '../core/currency.js';
import {errorText} from '../core/i18n.js';
import {showMessage} from '../core/messages.js';
import {countryLabel, roleName} from '../core/names.js';
import {pageLocale} from '../core/page.js';
import {readAll} from '../core/read-all.js';
import {isAdministrator} from '../core/roles.js';
import {pageNumber} from '../workspace/navigation.js';
import {recordType} from './catalogue.js';

const cache = new Map(); // resource -> {page, entries (a promise)}
const kept = new Set(['currencies']);

function cached(resource) {
  const entry = cache.get(resource);
  if (entry && (kept.has(resource) || entry.page === pageNumber())) return entry.entries;
  return null;
}

// Currencies come from their listing, which carries the ISO code: they are named in the
// interface's language and ordered by code, as on the setup and settings pages.
async function currencyEntries() {
  const locale = pageLocale();
  // Kept for the tab, so read for it rather than for the page that asked first.
  const rows = await readAll('/api/v1/currencies', {}, {signal: null});
  const entries = rows.map((row) => ({
    id: row.id,
    iso: row.iso || '',
    label: currencyLabel(row.iso, row.name, locale),
  }));
  return entries.sort((a, b) => compareCurrencies(a, b, locale));
}

// Countries come from their listing too, for the code; their names in this language are
// ordered as this language orders them.
async function countryEntries() {
  const locale = pageLocale();
  const collator = new Intl.Collator(locale, {sensitivity: 'base'});
  const rows = await readAll('/api/v1/countries');
  const entries = rows.map((row) => ({id: row.id, iso: row.iso || '', label: countryLabel(row.iso, row.name, locale)}));
  return entries.sort((a, b) => collator.compare(a.label, b.label) || a.id - b.id);
}

// Roles are ordered by what they may do, the administrator first, in every language.
async function roleEntries() {
  const rows = await readAll('/api/v1/lookups/roles');
  return rows.map((row) => ({id: row.id, label: roleName(row.id, row.label)})).sort((a, b) => a.id - b.id);
}

const namedEntries = {currencies: currencyEntries, countries: countryEntries, roles: roleEntries};

// Resolves to an array of {id, label} (empty when the type cannot be looked up by this user);
// currencies and countries carry their code as `iso` as well.
export function lookup(resource, role) {
  const type = recordType(resource);
  if (!type || !type.lookups || (resource === 'roles' && !isAdministrator(role))) return Promise.resolve([]);
  const found = cached(resource);
  if (found) return found;
  const read = namedEntries[resource] ? namedEntries[resource]() : readAll(`/api/v1/lookups/${resource}`);
  const entry = {page: pageNumber()};
  // A failed read shows no labels on this page, says why, and is tried again on the next one.
  entry.entries = read.catch((error) => {
    if (kept.has(resource) && cache.get(resource) === entry) cache.delete(resource);
    showMessage(errorText(error), 'error');
    return [];
  });
  cache.set(resource, entry);
  return entry.entries;
}

// A map id → label for a type.
export async function lookupLabels(resource, role) {
  const entries = await lookup(resource, role);
  return new Map(entries.map((entry) => [Number(entry.id), entry.label]));
}

// Forgets a type's labels after one of its records changed.
export function forgetLookup(resource) {
  cache.delete(resource);
}
